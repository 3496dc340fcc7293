/*
 * Reads one frame's keyboard input and sends it either to the picture being marked up or to the
 * guide's own commands. An open picture edit decides which: while there is one, the guide's keys
 * are not read at all, so Ctrl+Z or Delete acts on the picture and not on the steps.
 */
#include "guide/editor/ui/guide_keys.hpp"

#include <utility>

#include <imgui.h>

#include "editor/keys.hpp"
#include "editor/ui/editor_keys.hpp"
#include "guide/editor/ui/step_view.hpp"
#include "shell/input.hpp"

namespace kivo::guide::editor {

using shell::Key;

namespace {

bool take(Key key) { return shell::take_key_press(key, true); }

PanelOutcome picture_edit_keys(shell::Gui& gui, GuideEditor& editor, const PasteRoute& paste) {
    const bool ctrl = shell::modifiers().ctrl;
    // Taken before the picture editor reads its keys, so the press that keeps the edit does not
    // reach it too. Without Ctrl the test stops early and S or Enter stays in the input.
    const bool keep = ctrl && (shell::take_key_press(Key::S) || shell::take_key_press(Key::Enter));
    PanelOutcome out;
    ::kivo::editor::Editor& picture = *editor.picture_edit->editor;
    auto keys = ::kivo::editor::hold_keys_while_busy(picture, ::kivo::editor::read_editor_keys());
    if (!picture.held_keys.empty() && !picture.holds_keys()) gui.request_repaint();
    if (auto said = ::kivo::editor::handle_keys_and_clipboard(picture, keys, gui.context().waker())) out = PanelOutcome::said(std::move(*said));
    // The clipboard may be slow to answer: the picture editor never reads it within a frame.
    if (std::exchange(picture.paste_requested, false)) paste();
    // Keeping comes last, so this frame's keys have already acted on the picture. A result of None
    // leaves a notice from those keys in place.
    if (keep) {
        PanelOutcome kept = finish_picture_edit_outcome(editor, true);
        if (!std::holds_alternative<PanelOutcome::None>(kept.v)) out = std::move(kept);
    }
    return out;
}

}  // namespace

GuideKeys read_guide_keys() {
    const shell::Modifiers mods = shell::modifiers();
    GuideKeys keys;
    keys.save = mods.ctrl && shell::take_key_press(Key::S);
    // Keys typed into the caption or the title are the text's, not the guide's.
    if (ImGui::GetIO().WantTextInput) return keys;
    // Redo is tested first because undo's own condition also holds while Shift is down. The
    // modifiers come before take, so a plain Z is not used up.
    keys.redo = mods.ctrl && mods.shift && take(Key::Z);
    keys.undo = !keys.redo && mods.ctrl && take(Key::Z);
    if (mods.alt) {
        keys.move_up = take(Key::Up);
        keys.move_down = take(Key::Down);
    } else {
        keys.previous = take(Key::Up) || take(Key::Left);
        keys.next = take(Key::Down) || take(Key::Right);
    }
    keys.erase = take(Key::Delete) || take(Key::Backspace);
    return keys;
}

PanelOutcome handle_guide_keys(shell::Gui& gui, GuideEditor& editor, const PasteRoute& paste) {
    if (editor.picture_edit) return picture_edit_keys(gui, editor, paste);
    return apply_guide_keys(editor, read_guide_keys());
}

}  // namespace kivo::guide::editor
