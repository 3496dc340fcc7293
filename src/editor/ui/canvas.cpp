/*
 * Runs one frame of the editor's canvas. show_canvas settles the zoom and opens the scroll area;
 * canvas_interaction then lays out one invisible button over it, turns the pointer into either
 * eyedropper or gesture input, and paints everything into the window's draw list from back to
 * front. A Mapping of screen origin and zoom, built once per frame, ties pointer positions and
 * painting to the same picture coordinates. The drag state that must outlive a frame is kept in
 * CanvasTextures.
 */
#include "editor/ui/canvas.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <imgui.h>

#include "editor/canvas_gestures.hpp"
#include "editor/render/pixel_effects.hpp"
#include "editor/ui/canvas_layer.hpp"
#include "editor/ui/canvas_overlays.hpp"
#include "editor/ui/canvas_textures.hpp"
#include "editor/ui/text_editing.hpp"
#include "loupe/loupe.hpp"
#include "shell/input.hpp"
#include "theme/popups.hpp"

namespace kivo::editor {

namespace {

constexpr const char* kMenuId = "##canvas-menu";
constexpr ImU32 kBackground = IM_COL32(14, 16, 20, 255);
constexpr ImU32 kGridDot = IM_COL32(30, 34, 42, 255);
constexpr float kGridStep = 22.0f;

// Shapes without a case of their own fall back to the default arrow, so a new CanvasPointer value
// needs an entry here to show.
shell::PointerShape shell_shape(CanvasPointer p) {
    using S = shell::PointerShape;
    switch (p) {
        case CanvasPointer::Move: return S::Move;
        case CanvasPointer::Cross: return S::Crosshair;
        case CanvasPointer::Hand: return S::Hand;
        case CanvasPointer::Text: return S::Text;
        case CanvasPointer::Hidden: return S::Hidden;
        case CanvasPointer::ResizeNS: return S::ResizeNS;
        case CanvasPointer::ResizeEW: return S::ResizeEW;
        case CanvasPointer::ResizeNWSE: return S::ResizeNWSE;
        case CanvasPointer::ResizeNESW: return S::ResizeNESW;
        case CanvasPointer::Grab: return S::Grab;
        case CanvasPointer::Grabbing: return S::Grabbing;
        default: return S::Default;
    }
}

// The toolkit's pointer events of this frame on the canvas item, in picture points.
CanvasInput read_pointer(CanvasTextures& t, const Editor& e, const Mapping& map, bool hovered) {
    const ImGuiIO& io = ImGui::GetIO();
    // Undoes the view: with the picture's left edge at 100 and a zoom of 2, screen x 150 is
    // picture x 25. Positions beside the picture come out negative or past its size and are not
    // clamped here.
    const auto to_picture = [&](ImVec2 s) { return P{(s.x - map.offset.x) / map.zoom, (s.y - map.offset.y) / map.zoom}; };
    CanvasInput in;
    in.zoom = e.zoom;
    in.shift = io.KeyShift;
    in.alt = io.KeyAlt;
    const bool pointer_valid = ImGui::IsMousePosValid();
    if (hovered && pointer_valid) in.hover = to_picture(io.MousePos);
    const bool active = ImGui::IsItemActive();
    // While a text is typed into, the text input holds the pointer: a press on the canvas ends the typing.
    if (e.editing && !active && hovered && pointer_valid && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        in.click = to_picture(io.MousePos);
        // The press has already been reported as a click, so its release must not count as a
        // second one. Until it is cleared, the flag also keeps this press from starting a drag.
        t.skip_release = true;
        return in;
    }
    if (active && !t.dragging && ImGui::IsMouseDown(ImGuiMouseButton_Left) &&
        ImGui::IsMouseDragging(ImGuiMouseButton_Left) && !t.skip_release) {
        t.dragging = true;
        // The drag starts where the button went down, not where the pointer is once the drag
        // threshold is passed, so the first few points of movement are not lost.
        in.drag_start = to_picture(io.MouseClickedPos[ImGuiMouseButton_Left]);
    }
    if (t.dragging && pointer_valid) in.dragged = to_picture(io.MousePos);
    // The frame of the release still reports the last position in dragged, together with
    // drag_stopped. The else keeps the release of a drag from being taken for a click as well.
    if (t.dragging && !ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
        in.drag_stopped = true;
        t.dragging = false;
    } else if (ImGui::IsMouseReleased(ImGuiMouseButton_Left) && ImGui::IsItemDeactivated()) {
        if (!t.skip_release && hovered && pointer_valid) in.click = to_picture(io.MousePos);
        t.skip_release = false;
    }
    // A double click is reported on its second press, while a single click is reported on release.
    // The whole sequence is therefore a click, then a click with double_click set, and nothing for
    // the last release.
    if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) && pointer_valid) {
        in.click = to_picture(io.MousePos);
        in.double_click = true;
        t.skip_release = true;  // the release that follows is not a click of its own
    }
    if (hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) {
        in.secondary_click = true;
        if (pointer_valid) in.secondary_at = to_picture(io.MousePos);
    }
    return in;
}

// The eyedropper takes the whole pointer while it runs. Returns whether it ended in this frame.
bool run_eyedropper(Editor& e, const Mapping& map, bool hovered, ImDrawList* foreground, shell::Fonts& fonts) {
    const SharedPicture snapshot = *e.eyedropper;
    std::optional<Sample> sample;
    const ImGuiIO& io = ImGui::GetIO();
    if (hovered && ImGui::IsMousePosValid())
        sample = eyedropper_sample(*snapshot, P{(io.MousePos.x - map.offset.x) / map.zoom,
                                                (io.MousePos.y - map.offset.y) / map.zoom});
    shell::set_pointer_shape(sample ? shell::PointerShape::Hidden : shell::PointerShape::Crosshair);
    // A click, not the end of a drag.
    const float threshold = io.MouseDragThreshold;
    // ImGui keeps the farthest distance from the press squared, hence the squared threshold: with
    // a threshold of 6, a pointer that strayed 5 points gives 25 < 36 and still clicks. A pointer
    // that strayed farther and came back does not.
    const bool clicked = ImGui::IsMouseReleased(ImGuiMouseButton_Left) && ImGui::IsItemDeactivated() &&
                         io.MouseDragMaxDistanceSqr[ImGuiMouseButton_Left] < threshold * threshold;
    // A click where there is no sample is ignored, and the eyedropper stays on.
    if (sample && clicked) {
        e.set_color(sample->color, true);
        e.eyedropper.reset();
        return true;
    }
    if (sample) {
        loupe::draw(foreground, *snapshot, io.MousePos, std::int32_t(sample->column), std::int32_t(sample->row),
                    hex_color(sample->color), fonts.font(shell::Fonts::kProportional, 12.0f));
    }
    return false;
}

void paint_backdrop(ImDrawList* list, ImVec2 region_min, ImVec2 region_max, ImVec2 pic_min, ImVec2 pic_max) {
    list->AddRectFilled(region_min, region_max, kBackground);
    // Only the visible part of the region gets dots, so a picture zoomed far beyond the window
    // costs no more of them. Rounding up to a multiple of the step ties the grid to the screen: a
    // clip edge at 50 starts it at 66, and scrolling the picture does not move it.
    const ImVec2 clip_min{std::max(region_min.x, list->GetClipRectMin().x), std::max(region_min.y, list->GetClipRectMin().y)};
    const ImVec2 clip_max{std::min(region_max.x, list->GetClipRectMax().x), std::min(region_max.y, list->GetClipRectMax().y)};
    for (float y = std::ceil(clip_min.y / kGridStep) * kGridStep; y <= clip_max.y; y += kGridStep)
        for (float x = std::ceil(clip_min.x / kGridStep) * kGridStep; x <= clip_max.x; x += kGridStep)
            list->AddRectFilled({x - 1, y - 1}, {x + 1, y + 1}, kGridDot, 1.0f);
    // The picture's shadow: 10 points down, blurred over about 30 points.
    // The opaque picture covers its middle: only the strips around the
    // picture are filled, which spares a software renderer six layers of the
    // picture's whole area each time the picture is drawn again.
    const float radius = std::round(std::min(4.0f, std::min(pic_max.x - pic_min.x, pic_max.y - pic_min.y) / 2));
    constexpr int kLayers = 6;
    // The widest layer grows by 15 and all layers sit 10 lower, so the shadow reaches at most 25
    // points from the picture, below it. A larger growth or shift needs a larger reach, or the
    // strips cut the shadow off.
    const float reach = 15.0f + 10;
    // The top and bottom strips take the corners and the side strips only the picture's height.
    // The strips must not overlap, as the translucent layers would be painted twice there and show
    // as darker patches.
    const std::array<std::array<ImVec2, 2>, 4> strips{{
        {ImVec2{pic_min.x - reach, pic_min.y - reach}, ImVec2{pic_max.x + reach, pic_min.y}},
        {ImVec2{pic_min.x - reach, pic_max.y}, ImVec2{pic_max.x + reach, pic_max.y + reach}},
        {ImVec2{pic_min.x - reach, pic_min.y}, ImVec2{pic_min.x, pic_max.y}},
        {ImVec2{pic_max.x, pic_min.y}, ImVec2{pic_max.x + reach, pic_max.y}},
    }};
    for (const auto& [lo, hi] : strips) {
        list->PushClipRect(lo, hi, true);
        // Six rounded rectangles grow by 15 down to 2.5 points, each with an alpha of 25. The
        // outer rim is covered by one layer and the area nearest the picture by up to six, which
        // makes the soft falloff.
        for (int i = kLayers; i >= 1; --i) {
            const float grow = 15.0f * float(i) / kLayers;
            list->AddRectFilled({pic_min.x - grow, pic_min.y + 10 - grow}, {pic_max.x + grow, pic_max.y + 10 + grow},
                                IM_COL32(0, 0, 0, 150 / kLayers), radius + grow);
        }
        list->PopClipRect();
    }
}

// The picture and the part of it inside the list's clip rectangle, in picture pixels.
StrokeView stroke_view(const ImDrawList* list, const Mapping& map, float width, float height) {
    // The clip rectangle is that of the list at the time of the call, so this belongs inside the
    // scroll area. With an offset of 100, a zoom of 2 and a width of 400, a clip from 50 to 700
    // gives picture x 0 to 300; a picture scrolled out of view gives an empty part.
    const ImVec2 lo = list->GetClipRectMin(), hi = list->GetClipRectMax();
    const auto picture_x = [&](float x) { return std::clamp((x - map.offset.x) / map.zoom, 0.0f, width); };
    const auto picture_y = [&](float y) { return std::clamp((y - map.offset.y) / map.zoom, 0.0f, height); };
    return {map.zoom, {0, 0, width, height}, {picture_x(lo.x), picture_y(lo.y), picture_x(hi.x), picture_y(hi.y)}};
}

}  // namespace

void show_canvas(shell::Gui& gui, Editor& e) {
    // The textures are refreshed first, and without any tile there is nothing to lay out, so the
    // frame ends early.
    refresh_tiles(gui.textures(), e);
    refresh_layers(gui.textures(), e);
    if (canvas_textures(e).tiles.empty()) return;
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const ImVec2 panel_min = ImGui::GetCursorScreenPos();
    const float w = float(e.picture->width), h = float(e.picture->height);
    const ImGuiIO& io = ImGui::GetIO();
    if (e.fit) {
        const float pixels_per_point = std::max(io.DisplayFramebufferScale.x, 1.0f);
        // Leaves 32 points free on each side and enlarges a small picture to at most two
        // framebuffer pixels per picture pixel. A 2000 x 1000 picture in 1064 x 864 points gets
        // min(0.5, 0.8) = 0.5. The lower bound also catches a panel under 64 points, where the
        // quotient is zero or negative.
        e.zoom = std::max(std::min({(avail.x - 64) / w, (avail.y - 64) / h, 2.0f / pixels_per_point}), kMinZoom);
    }
    const bool over = ImGui::IsMouseHoveringRect(panel_min, {panel_min.x + avail.x, panel_min.y + avail.y}) &&
                      ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    if (over && io.KeyCtrl && io.MouseWheel != 0.0f) {
        // Each notch multiplies the zoom, so two notches up give 1.21 times and two down undo
        // them, short of the limits. Fit has to be switched off, or the next frame would compute
        // the zoom anew.
        e.zoom = std::clamp(e.zoom * std::pow(kZoomPerNotch, io.MouseWheel), kMinZoom, kMaxZoom);
        e.fit = false;
    }
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    // While Ctrl is held the wheel zooms, so the child window must not scroll by the same notch.
    const ImGuiWindowFlags flags = ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoBackground |
                                   (io.KeyCtrl ? ImGuiWindowFlags_NoScrollWithMouse : 0);
    ImGui::BeginChild("##editor-canvas", avail, false, flags);
    canvas_interaction(gui, e, w, h);
    ImGui::EndChild();
    ImGui::PopStyleVar();
}

void canvas_interaction(shell::Gui& gui, Editor& e, float width, float height) {
    CanvasTextures& t = canvas_textures(e);
    // Layout: the region is at least the displayed picture; a smaller picture is centred in it.
    const ImVec2 displayed{width * e.zoom, height * e.zoom};
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const ImVec2 region{std::max(displayed.x, avail.x), std::max(displayed.y, avail.y)};
    const ImVec2 top_left = ImGui::GetCursorScreenPos();
    // The button covers the whole region, so presses beside the picture arrive too. Its size is
    // kept at 1 or more because ImGui asserts on a zero size. The item queries here, in
    // read_pointer and in run_eyedropper refer to the last submitted item, so no other widget may
    // come between them and this button.
    ImGui::InvisibleButton("##canvas", {std::max(region.x, 1.0f), std::max(region.y, 1.0f)},
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    // A picture 200 points wide in a region of 1000 starts 400 points in; one that fills the
    // region starts at its corner, and scrolling moves it.
    const ImVec2 origin{displayed.x < region.x ? top_left.x + (region.x - displayed.x) / 2 : top_left.x,
                        displayed.y < region.y ? top_left.y + (region.y - displayed.y) / 2 : top_left.y};
    e.canvas_origin = {origin.x, origin.y};
    const Mapping map{origin, e.zoom};
    const ImVec2 pic_min = origin, pic_max{origin.x + displayed.x, origin.y + displayed.y};
    const std::optional<ImVec2> pointer =
        hovered && ImGui::IsMousePosValid() ? std::optional(ImGui::GetIO().MousePos) : std::nullopt;

    ImDrawList* list = ImGui::GetWindowDrawList();
    Painter painter{list, &gui.fonts()};

    // Phases: the eyedropper takes everything while it runs; otherwise the gestures.
    bool eyedropper_ended = false;
    // Taken before the eyedropper runs, which may reset itself: the click that picks a colour then
    // does not also reach the gestures or the menu in this frame.
    const bool eyedropper_on = e.eyedropper.has_value();
    if (eyedropper_on) {
        eyedropper_ended = run_eyedropper(e, map, hovered, ImGui::GetForegroundDrawList(), gui.fonts());
        // read_pointer does not run during the eyedropper, so a drag left open here would be
        // carried on afterwards from a stale state.
        t.dragging = false;
        if (!eyedropper_ended) gui.request_repaint();
    } else {
        const CanvasInput in = read_pointer(t, e, map, hovered);
        if (canvas_gestures(e, in)) ImGui::OpenPopup(kMenuId);
    }
    if (!eyedropper_on && theme::begin_popup(kMenuId)) {
        canvas_menu(e);
        ImGui::EndPopup();
    }
    OverlayFrame frame{painter, map, pic_min, pic_max, pointer};
    // Tests e.eyedropper again because it may have changed since eyedropper_on was taken.
    if ((!eyedropper_on || eyedropper_ended) && pointer && !e.eyedropper)
        frame.shape = canvas_pointer(e, P{(pointer->x - origin.x) / e.zoom, (pointer->y - origin.y) / e.zoom}, e.zoom);

    // Painting.
    if (refresh_strokes(gui.textures(), t.strokes, e, stroke_view(list, map, width, height)))
        t.below.current = t.above.current = false;
    // These results arrive without any input event, so frames are requested until the work is
    // done.
    if (e.effects_stale || tiles_busy(e) || tiles_filling(e) || layers_filling(e) || strokes_busy(t.strokes))
        gui.request_repaint();
    paint_backdrop(list, top_left, {top_left.x + region.x, top_left.y + region.y}, pic_min, pic_max);
    // From here the order of calls is the stacking order, as later shapes in a draw list cover
    // earlier ones. The live mark goes between the still part and the marks above it, so it keeps
    // its place in the stack while it is edited.
    paint_still_part(gui, e, list, map, pic_min, pic_max);
    const std::size_t live = first_live_mark(e);
    paint_marks(painter, e, map, pic_min, pic_max, live, live + 1);
    paint_marks_above(gui, e, list, map, pic_min, pic_max);
    paint_eraser_ring(frame, e);
    paint_pending_mark(frame, e, t.layers);
    if (!e.eyedropper) {
        paint_selection(frame, e);
        paint_area(frame, e);
        if (!e.editing) {
            paint_picture_handles(frame, e);
            paint_edge_preview(frame, e);
            paint_crop_preview(frame, e);
        }
    }
    // Set after the overlays, which share the frame and can still change its shape. While the
    // eyedropper is on, the shape it chose stands.
    if (!e.eyedropper && (pointer || frame.shape_set)) shell::set_pointer_shape(shell_shape(frame.shape));
    edit_text_on_canvas(e, painter, map);
}

}  // namespace kivo::editor
