/*
 * Draws the interactive figures over the picture in screen coordinates, taking positions in the
 * picture through the frame's mapping and reading the editor without changing it. Each painter
 * returns at once when the state it shows is absent. Handles light up when the pointer is within
 * reach or while they are being dragged, and then ask for a pointer shape. That request lives in
 * the shared frame, where a later one replaces an earlier one, so the order of the painters
 * decides which shape stays.
 */
#include "editor/ui/canvas_overlays.hpp"

#include <cmath>
#include <string>
#include <numbers>

#include "editor/render/pixel_effects.hpp"
#include "editor/ui/canvas_controls.hpp"
#include "editor/ui/menu_controls.hpp"

namespace kivo::editor {

using Tag = model::Kind::Tag;

namespace {

constexpr ImU32 kHandleShadow = IM_COL32(0, 0, 0, 35);
constexpr ImU32 kShade = IM_COL32(0, 0, 0, 140);

float screen_dist(ImVec2 a, ImVec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// False while the pointer is off the canvas. The distance is measured on screen, so the reach
// stays the same at every zoom.
bool near(const OverlayFrame& f, ImVec2 s) { return f.pointer && screen_dist(*f.pointer, s) <= kGrabPoints; }

void ask_shape(OverlayFrame& f, CanvasPointer shape) {
    f.shape = shape;
    f.shape_set = true;
}

std::array<ImVec2, 4> on_screen(const OverlayFrame& f, const std::array<P, 4>& c) {
    return {f.map(c[0]), f.map(c[1]), f.map(c[2]), f.map(c[3])};
}

// The corners go round from the top-left, as a closed outline needs; swapping two would make its
// sides cross.
std::array<ImVec2, 4> rect_corners(ImVec2 lo, ImVec2 hi) { return {lo, ImVec2{hi.x, lo.y}, hi, ImVec2{lo.x, hi.y}}; }

// The displayed picture outside [lo, hi], shaded in four bands.
void shade_outside(const OverlayFrame& f, ImVec2 lo, ImVec2 hi) {
    ImDrawList* list = f.painter.list;
    const ImVec2 a = f.picture_min, b = f.picture_max;
    // The top and bottom bands take the full width and the side bands only the height between
    // them: an overlap would look darker, since the shade is see-through. With a picture of 0 to
    // 100 both ways, lo (20, 30) and hi (120, 80), the bands are y 0 to 30, y 80 to 100 and x 0 to
    // 20 between them; the right edge clamps to 100, so no band is drawn there.
    const float top = std::clamp(lo.y, a.y, b.y), bottom = std::clamp(hi.y, a.y, b.y);
    if (top > a.y) list->AddRectFilled(a, {b.x, top}, kShade);
    if (bottom < b.y) list->AddRectFilled({a.x, bottom}, b, kShade);
    const float left = std::clamp(lo.x, a.x, b.x), right = std::clamp(hi.x, a.x, b.x);
    if (left > a.x && bottom > top) list->AddRectFilled({a.x, top}, {left, bottom}, kShade);
    if (right < b.x && bottom > top) list->AddRectFilled({right, top}, {b.x, bottom}, kShade);
}

bool any_gesture(const Editor& e) {
    return e.pending_mark || e.move_drag || e.resize_drag || e.rotate_drag || e.area_dragging || e.canvas_drag;
}

// Within reach of the selected mark's corner handles or rotation handle.
bool near_selection_handles(const OverlayFrame& f, const Editor& e) {
    if (!e.selected_in_range() || !f.pointer) return false;
    const float zoom = f.map.zoom;
    // Point 0 of the handle is the foot of its stem and point 1 the knob, which alone can be
    // grabbed.
    if (const auto h = rotation_handle(e, *e.selected, zoom); h && near(f, f.map((*h)[1]))) return true;
    if (!has_corner_handles(e.annotations[*e.selected].kind.tag())) return false;
    for (P c : selection_corners(e, *e.selected, zoom))
        if (near(f, f.map(c))) return true;
    return false;
}

void paint_corner_handles(OverlayFrame& f, const Editor& e, std::size_t index) {
    ImDrawList* list = f.painter.list;
    const auto corners = selection_corners(e, index, f.map.zoom);
    // During a resize the other corners stay unlit as the pointer passes them, while the dragged
    // one stays lit even if the pointer leaves it.
    const bool tracking = f.pointer && !e.resize_drag;
    for (int k = 0; k < 4; ++k) {
        const ImVec2 s = f.map(corners[std::size_t(k)]);
        const bool dragged = e.resize_drag && e.resize_drag->index == index && e.resize_drag->corner == k;
        const bool hot = dragged || (tracking && near(f, s));
        const float half = hot ? 5.5f : 4.5f;
        list->AddRectFilled({s.x - half - 1, s.y - half - 0.5f}, {s.x + half + 1, s.y + half + 1.5f}, kHandleShadow, 3.0f);
        list->AddRectFilled({s.x - half, s.y - half}, {s.x + half, s.y + half}, hot ? kAccent : kWhite, 2.0f);
        // Inset by half its thickness, so the border stays within the filled box.
        list->AddRect({s.x - half + 0.75f, s.y - half + 0.75f}, {s.x + half - 0.75f, s.y + half - 0.75f},
                      hot ? kWhite : kAccent, 2.0f, 0, 1.5f);
        // Corners 0 and 2 lie diagonally opposite and share one shape; 1 and 3 share the other.
        if (hot) ask_shape(f, k == 0 || k == 2 ? CanvasPointer::ResizeNWSE : CanvasPointer::ResizeNESW);
    }
}

void paint_rotation_handle(OverlayFrame& f, const Editor& e, std::size_t index) {
    const auto handle = rotation_handle(e, index, f.map.zoom);
    if (!handle) return;
    ImDrawList* list = f.painter.list;
    const ImVec2 m = f.map((*handle)[0]), h = f.map((*handle)[1]);
    const bool rotating = e.rotate_drag && e.rotate_drag->index == index;
    const bool active = rotating || near(f, h);
    list->AddLine(m, h, kAccent, 1.5f);
    list->AddCircleFilled({h.x, h.y + 0.5f}, active ? 11.0f : 10.0f, kHandleShadow, 32);
    if (active) {
        list->AddCircleFilled(h, 10.0f, kAccent, 32);
        list->AddCircle(h, 10.0f, kWhite, 32, 1.5f);
        turn_arrow_icon(list, h, 5.2f, kWhite, true);
        ask_shape(f, rotating ? CanvasPointer::Grabbing : CanvasPointer::Grab);
    } else {
        list->AddCircleFilled(h, 9.0f, kWhite, 32);
        list->AddCircle(h, 9.0f, kAccent, 32, 1.5f);
        turn_arrow_icon(list, h, 4.68f, kAccent, true);
    }
    // The angle is shown only while turning. The drag may leave the canvas, where the frame has no
    // pointer, so ImGui's mouse position stands in if it is valid.
    if (!rotating || (!f.pointer && !ImGui::IsMousePosValid())) return;
    const ImVec2 at = f.pointer ? *f.pointer : ImGui::GetIO().MousePos;
    // Radians to whole degrees: 0.7854 gives 45. The clamp keeps huge values within int's range,
    // outside which the cast is undefined; 2147483520 is the largest float below 2^31.
    const float degrees = std::clamp(std::round(e.annotations[index].rotation * 57.29578f), -2147483648.0f, 2147483520.0f);
    paint_label(list, *f.painter.fonts, {at.x + 16, at.y + 14}, std::to_string(int(degrees)) + "°");
}

}  // namespace

void paint_eraser_ring(OverlayFrame& f, const Editor& e) {
    if (e.tool != Tool::Eraser || !f.pointer) return;
    // The width scales with the zoom but the 4 points of margin do not: width 4 at zoom 2 gives 4
    // * 1.5 * 2 + 4 = 16. Widths under 2 count as 2.
    const float r = std::max(e.width, 2.0f) * 1.5f * f.map.zoom + 4.0f;
    // The wider dark ring shows on both sides of the white one, so the ring stands out on light
    // and dark pictures alike.
    f.painter.list->AddCircle(*f.pointer, r, IM_COL32(0, 0, 0, 140), 48, 3.0f);
    f.painter.list->AddCircle(*f.pointer, r, kWhite, 48, 1.5f);
}

void paint_pending_mark(OverlayFrame& f, const Editor& e, const LayerTextures& layers) {
    if (!e.pending_mark) return;
    const Annotation& mark = *e.pending_mark;
    if (!render::is_pixel_effect(mark)) {
        paint_annotation(f.painter, mark, f.map, false, layers);
        return;
    }
    // A pixel effect is cut off at the picture's edge; its outline comes after the pop, so that
    // this clip does not cut the dashes.
    f.painter.list->PushClipRect(f.picture_min, f.picture_max, true);
    paint_annotation(f.painter, mark, f.map, false, layers);
    f.painter.list->PopClipRect();
    const model::Box b = model::turned_box(mark);
    paint_dashed_quad(f.painter.list, rect_corners(f.map(P{b.min_x, b.min_y}), f.map(P{b.max_x, b.max_y})));
}

void paint_selection(OverlayFrame& f, const Editor& e) {
    if (!e.selected_in_range()) return;
    const std::size_t index = *e.selected;
    paint_dashed_quad(f.painter.list, on_screen(f, selection_corners(e, index, f.map.zoom)));
    if (has_corner_handles(e.annotations[index].kind.tag())) paint_corner_handles(f, e, index);
    // Painted after the corners, so where both are within reach the rotation handle's pointer
    // shape wins.
    paint_rotation_handle(f, e, index);
}

void paint_area(OverlayFrame& f, const Editor& e) {
    const auto r = e.area_rect();
    if (!r) return;
    const ImVec2 lo = f.map(P{float(r->x), float(r->y)}), hi = f.map(P{float(r->x + r->w), float(r->y + r->h)});
    paint_dashed_quad(f.painter.list, rect_corners(lo, hi));
    if (!e.area_dragging) return;
    const std::string text = std::to_string(r->w) + " × " + std::to_string(r->h);
    const ImVec2 size = label_text_size(*f.painter.fonts, text);
    // Placed from the right, so a longer text grows leftwards: with the corner at x 300 and a text
    // 60 wide, the label starts at 226.
    paint_label(f.painter.list, *f.painter.fonts, {hi.x - size.x - 14, hi.y + 8}, text);
}

void paint_picture_handles(OverlayFrame& f, const Editor& e) {
    if (e.canvas_drag || !picture_handles_shown(e.tool)) return;
    // No handle lights up during a gesture, nor where a handle of the selected mark is within
    // reach, so the mark's handle keeps its pointer shape.
    const bool may_be_hot = !any_gesture(e) && !near_selection_handles(f, e);
    const auto handles = picture_handles(float(e.picture->width), float(e.picture->height));
    for (int k = 0; k < 8; ++k) {
        const ImVec2 s = f.map(handles[std::size_t(k)]);
        const bool hot = may_be_hot && near(f, s);
        const float half = hot ? 5.0f : 3.5f;
        f.painter.list->AddRectFilled({s.x - half - 1, s.y - half - 1}, {s.x + half + 1, s.y + half + 1},
                                      IM_COL32(0, 0, 0, 90), 2.0f);
        f.painter.list->AddRectFilled({s.x - half, s.y - half}, {s.x + half, s.y + half},
                                      hot ? kAccent : IM_COL32(225, 225, 225, 255), 2.0f);
        if (hot) ask_shape(f, picture_handle_pointer(k));
    }
}

void paint_edge_preview(OverlayFrame& f, const Editor& e) {
    if (!e.canvas_drag) return;
    const EdgeBounds b = edge_bounds(e.canvas_drag->handle, e.canvas_drag->current, e.picture->width, e.picture->height);
    const ImVec2 lo = f.map(P{float(b.left), float(b.top)}), hi = f.map(P{float(b.right), float(b.bottom)});
    // Only the part to be cut off is shaded; where the new bounds reach beyond the picture, the
    // dashed outline alone shows them.
    shade_outside(f, lo, hi);
    paint_dashed_quad(f.painter.list, rect_corners(lo, hi));
    const std::string text = std::to_string(b.right - b.left) + " × " + std::to_string(b.bottom - b.top);
    const ImVec2 size = label_text_size(*f.painter.fonts, text);
    paint_label(f.painter.list, *f.painter.fonts, {(lo.x + hi.x - size.x) / 2, (lo.y + hi.y - size.y) / 2}, text);
    // Asked for without a distance test, so the shape holds for the whole drag wherever the
    // pointer goes.
    ask_shape(f, picture_handle_pointer(e.canvas_drag->handle));
}

void paint_crop_preview(OverlayFrame& f, const Editor& e) {
    if (!e.crop) return;
    const ImVec2 a = f.map((*e.crop)[0]), b = f.map((*e.crop)[1]);
    // The two crop points may come in either order, so they are sorted on each axis: (300, 200)
    // and (100, 250) give lo (100, 200) and hi (300, 250).
    const ImVec2 lo{std::min(a.x, b.x), std::min(a.y, b.y)}, hi{std::max(a.x, b.x), std::max(a.y, b.y)};
    shade_outside(f, lo, hi);
    // Pushed outwards by half its thickness, so the frame covers less of the area being kept.
    f.painter.list->AddRect({lo.x - 0.75f, lo.y - 0.75f}, {hi.x + 0.75f, hi.y + 0.75f}, kWhite, 0.0f, 0, 1.5f);
}

}  // namespace kivo::editor
