/*
 * Sets up an editor's starting state and keeps its tool settings, selection and marks in step.
 * Settings flow both ways: a new mark takes them from the editor, and selecting a mark loads its
 * own back. Tool colours are premultiplied and mark colours straight, so they are converted on
 * each crossing. Highlight has its own colour and width, swapped with the spare pair on entering
 * and leaving the tool.
 */
#include "editor/editor.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "editor/render/pixel_effects.hpp"
#include "editor/render/render_picture.hpp"

namespace kivo::editor {

using Tag = model::Kind::Tag;
using model::Kind;

model::Effects plain_effects() { return {0.0f, {0x28, 0x28, 0x28, 255}, false}; }

Editor::Editor(std::filesystem::path path_, RgbaImage picture_, std::optional<model::Project> project,
               bool original_kept, std::shared_ptr<Clipboard> clipboard_)
    : path(std::move(path_)),
      picture(std::make_shared<const RgbaImage>(std::move(picture_))),
      clipboard(std::move(clipboard_)) {
    if (project) {
        annotations = std::move(project->annotations);
        effects = project->effects;
        next_step = project->next_step;
    } else {
        effects = plain_effects();
        next_step = 0;
    }
    // A project that stored 0 also starts at 1, so next_step - 1 in remember_last_step can't wrap.
    next_step = std::max(next_step, 1u);
    base_changed = !original_kept;
    // Strokes and text start at a size that reads well on this picture.
    const float s = std::clamp(float(std::max(picture->width, picture->height)) / 250.0f, 3.0f, 10.0f);
    // The longer side sets the scale: 1000 pixels give width 4, text 28 and stamp 56. The clamp
    // takes hold below 750 and above 2500.
    width = s;
    text_size = std::round(7.0f * s);
    stamp_size = std::round(14.0f * s);
    last_edit = clock().now();
}

// Must run before tool is changed, since it tests the current tool; afterwards the highlighter's
// colour and width would stay in use.
void Editor::swap_back_from_highlight() {
    if (tool != Tool::Highlight) return;
    std::swap(color, spare_color);
    std::swap(width, spare_width);
}

void Editor::set_tool(Tool next) {
    commit_edit();
    if ((next == Tool::Highlight) != (tool == Tool::Highlight)) {
        std::swap(color, spare_color);
        std::swap(width, spare_width);
    }
    tool = next;
    if (next == Tool::Marquee) return;
    area.reset();
    if (next == Tool::Select) return;
    if (!selected_in_range()) return;
    const Tag tag = annotations[*selected].kind.tag();
    // A drawing tool keeps the selection only when tool_for_kind maps the mark to it; an image is
    // deselected by all of them.
    if (tag == Tag::Image || tool_for_kind(tag) != next) selected.reset();
}

std::optional<Annotation> Editor::new_annotation_for_tool(P p) const {
    std::optional<Kind> kind;
    switch (tool) {
        case Tool::Arrow: kind = Kind{Kind::Arrow{p, p}}; break;
        case Tool::Line: kind = Kind{Kind::Line{p, p}}; break;
        case Tool::Shape: kind = ellipse ? Kind{Kind::Ellipse{p, p}} : Kind{Kind::Rect{p, p}}; break;
        case Tool::Spotlight: kind = Kind{Kind::Spotlight{p, p}}; break;
        case Tool::Blur: kind = Kind{Kind::Blur{p, p, blur_style, blur_strength}}; break;
        case Tool::Magnify: kind = Kind{Kind::Magnify{p, p, magnify_zoom}}; break;
        case Tool::Pen: kind = Kind{Kind::Pen{{p}}}; break;
        case Tool::Highlight: kind = Kind{Kind::Highlight{{p}}}; break;
        default: return std::nullopt;  // placed by a click or not a mark at all
    }
    return Annotation{std::move(*kind), to_straight(color), width, filled, 0.0f};
}

void Editor::set_color(Premultiplied c, bool push_every_time) {
    color = c;
    if (!selected_in_range()) return;
    // With push_every_time false, a colour drag takes one snapshot, before its first change to the
    // mark, so one undo brings back the colour from before the drag.
    if (push_every_time || !gesture_undo_pushed) {
        push_undo();
        gesture_undo_pushed = true;
    }
    Annotation& mark = annotations[*selected];
    mark.color = to_straight(c);
    if (render::is_pixel_effect(mark)) effects_stale = true;
}

// An index out of range is still stored, but loads no settings. Blur, spotlight and image marks
// return early and leave the tool colour as it was.
void Editor::select_element(std::optional<std::size_t> selection) {
    selected = selection;
    if (!selected_in_range()) return;
    const Annotation& mark = annotations[*selection];
    const Kind& k = mark.kind;
    switch (k.tag()) {
        case Tag::Rect:
        case Tag::Ellipse:
            width = mark.width;
            filled = mark.filled;
            ellipse = k.tag() == Tag::Ellipse;
            break;
        case Tag::Text:
            text_size = k.get<Kind::Text>()->size;
            text_background = k.get<Kind::Text>()->background;
            break;
        // Reverses the size x 0.75 that gives a step its radius: 15.75 comes back as text size 21.
        case Tag::Step: text_size = std::round(k.get<Kind::Step>()->radius / 0.75f); break;
        case Tag::Blur:
            blur_style = k.get<Kind::Blur>()->style;
            blur_strength = k.get<Kind::Blur>()->strength;
            return;  // a blur's colour means nothing
        case Tag::Spotlight:
        case Tag::Image: return;
        case Tag::Magnify:
            magnify_zoom = k.get<Kind::Magnify>()->zoom;
            width = mark.width;
            break;
        case Tag::Stamp:
            stamp_size = k.get<Kind::Stamp>()->size;
            stamp = k.get<Kind::Stamp>()->stamp;
            break;
        case Tag::Fill: fill_tolerance = k.get<Kind::Fill>()->tolerance; break;
        case Tag::Arrow:
        case Tag::Line:
        case Tag::Pen:
        case Tag::Highlight: width = mark.width; break;
    }
    color = to_premultiplied(mark.color);
}

namespace {

std::mutex g_last_step_mutex;
std::optional<LastStep> g_last_step;

}  // namespace

std::optional<LastStep> last_step_memory() {
    std::lock_guard lock(g_last_step_mutex);
    return g_last_step;
}

void set_last_step_memory(std::optional<LastStep> value) {
    std::lock_guard lock(g_last_step_mutex);
    g_last_step = std::move(value);
}

void Editor::remember_last_step() const {
    // A picture without steps leaves the memory as it is, so another picture's number survives.
    const bool has_step =
        std::ranges::any_of(annotations, [](const Annotation& a) { return a.kind.tag() == Tag::Step; });
    if (has_step) set_last_step_memory(LastStep{path, next_step - 1});
}

void Editor::toggle_eyedropper() {
    commit_edit();
    if (eyedropper) {
        eyedropper.reset();
        return;
    }
    // The eyedropper reads this frozen rendering, marks included but without border or shadow;
    // later edits don't show in it.
    eyedropper = std::make_shared<const RgbaImage>(render::render_picture(*picture, annotations, plain_effects()));
}

std::optional<AreaRect> Editor::area_rect() const {
    if (!area) return std::nullopt;
    const float w = float(picture->width), h = float(picture->height);
    const auto& [a, b] = *area;
    // The corners come in drag order, hence min and max. Edges are rounded, not the size: 10.4 to
    // 12.6 becomes 10 to 13, so 3 wide.
    const float x0 = std::round(std::clamp(std::min(a.x, b.x), 0.0f, w));
    const float x1 = std::round(std::clamp(std::max(a.x, b.x), 0.0f, w));
    const float y0 = std::round(std::clamp(std::min(a.y, b.y), 0.0f, h));
    const float y1 = std::round(std::clamp(std::max(a.y, b.y), 0.0f, h));
    if (!(x1 - x0 >= 2.0f && y1 - y0 >= 2.0f)) return std::nullopt;
    return AreaRect{std::uint32_t(x0), std::uint32_t(y0), std::uint32_t(x1 - x0), std::uint32_t(y1 - y0)};
}

// Both edges count as inside: with x 10 and width 3, 10 and 13 both hit. While area_dragging is
// set, nothing does.
bool Editor::area_contains(P p) const {
    if (area_dragging) return false;
    const auto r = area_rect();
    if (!r) return false;
    return float(r->x) <= p.x && p.x <= float(r->x + r->w) && float(r->y) <= p.y && p.y <= float(r->y + r->h);
}

}  // namespace kivo::editor
