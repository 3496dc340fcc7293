#include "editor/keys.hpp"

#include <utility>

#include "editor/render/pixel_effects.hpp"

namespace kivo::editor {

using Tag = model::Kind::Tag;

namespace {

std::optional<Notice> cut(Editor& e, bool has_selection, bool has_area, const Waker& wake) {
    if (has_selection) {
        const std::size_t index = *e.selected;
        (void)e.copy_selection(index, wake);
        e.selected.reset();
        e.remove_mark(index);
        return Notice::done("Element cut — paste to place it");
    }
    if (has_area) return e.cut_area();
    return std::nullopt;
}

std::optional<Notice> copy(Editor& e, bool has_selection, bool has_area, const Waker& wake) {
    if (has_selection) return e.copy_selection(*e.selected, wake);
    if (!has_area) return e.copy_picture();
    return e.copy_area();
}

// Ctrl+V: the copied mark when no read of the clipboard is needed;
// otherwise the host reads it on a worker, as its owner may answer late or
// never, and the pictures (or the mark) land when they arrive. While a
// mark's copy is still at work, what it leaves on the clipboard is not known:
// the paste waits for it.
std::optional<Notice> paste(Editor& e) {
    if (e.copying_element()) {
        e.paste_after_copy = true;
        return std::nullopt;
    }
    if (e.paste_element()) return Notice::done("Element pasted");
    e.paste_requested = true;
    return std::nullopt;
}

void select_all(Editor& e) {
    e.commit_edit();
    e.swap_back_from_highlight();
    e.tool = Tool::Marquee;
    e.selected.reset();
    e.area = {P{0.0f, 0.0f}, P{float(e.picture->width), float(e.picture->height)}};
}

void erase(Editor& e) {
    if (e.selected || !e.area_rect()) {
        const auto index = std::exchange(e.selected, std::nullopt);
        if (index && *index < e.annotations.size()) e.remove_mark(*index);
        return;
    }
    e.delete_area();
}

// Escape ends what is in progress; true when it only turned the eyedropper off.
bool escape(Editor& e) {
    if (e.eyedropper) {
        e.eyedropper.reset();
        return true;
    }
    e.pending_mark.reset();
    e.crop.reset();
    e.area.reset();
    e.area_dragging = false;
    e.canvas_drag.reset();
    e.selected.reset();
    return false;
}

void choose_ellipses(Editor& e) {
    e.commit_edit();
    e.swap_back_from_highlight();
    e.area.reset();
    e.tool = Tool::Shape;
    if (e.selected_in_range()) {
        const Tag tag = e.annotations[*e.selected].kind.tag();
        if (tag != Tag::Rect && tag != Tag::Ellipse) e.selected.reset();
    }
    if (!e.ellipse) {
        e.ellipse = true;
        e.selected.reset();
    }
}

void tool_keys(Editor& e, const EditorKeys& keys) {
    for (std::size_t t = 0; t < kToolCount; ++t) {
        if (!keys.tools[t]) continue;
        e.set_tool(Tool(t));
        if (Tool(t) == Tool::Shape && e.ellipse) {
            e.ellipse = false;
            e.selected.reset();
        }
    }
    if (keys.ellipse) choose_ellipses(e);
    if (keys.fit) e.fit = true;
}

}  // namespace

std::optional<Notice> handle_keys_and_clipboard(Editor& e, const EditorKeys& keys, const Waker& wake) {
    std::optional<Notice> made;
    // A mark's copy that is done hands over what it learnt, and a paste that
    // waited for it goes ahead.
    if (!e.copying_element() && std::exchange(e.paste_after_copy, false)) made = paste(e);
    if (!e.editing && !keys.typing) {
        const bool has_selection = e.selected_in_range();
        const bool has_area = e.area_rect().has_value();
        if (keys.cut) {
            made = cut(e, has_selection, has_area, wake);
        } else if (keys.copy) {
            made = copy(e, has_selection, has_area, wake);
        }
        if (keys.paste)
            if (auto pasted = paste(e)) made = std::move(pasted);
        if (keys.redo) {
            e.redo();
        } else if (keys.undo) {
            e.undo();
        }
        if (keys.save) e.save_requested = true;
        if (keys.select_all) select_all(e);
        if (keys.erase) erase(e);
        if (keys.eyedropper) e.toggle_eyedropper();
        const bool only_eyedropper = keys.escape && escape(e);
        if (!only_eyedropper) tool_keys(e, keys);
    }
    if (!keys.pointer_held) e.gesture_undo_pushed = false;
    std::optional<Notice> left = std::exchange(e.notice, std::nullopt);
    return made ? made : left;
}

EditorKeys hold_keys_while_busy(Editor& e, const EditorKeys& keys) {
    EditorKeys state{.typing = keys.typing, .pointer_held = keys.pointer_held};
    EditorKeys actions = keys;
    actions.typing = actions.pointer_held = false;
    if (e.holds_keys()) {
        // A save waits for the result by itself, and fitting changes nothing.
        EditorKeys now = state;
        now.save = std::exchange(actions.save, false);
        now.fit = std::exchange(actions.fit, false);
        if (actions != EditorKeys{}) e.held_keys.push_back(actions);
        return now;
    }
    if (e.held_keys.empty()) return keys;
    if (actions != EditorKeys{}) e.held_keys.push_back(actions);
    EditorKeys next = e.held_keys.front();
    e.held_keys.erase(e.held_keys.begin());
    next.typing = state.typing;
    next.pointer_held = state.pointer_held;
    return next;
}

}  // namespace kivo::editor
