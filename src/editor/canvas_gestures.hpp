#pragma once
// What the pointer does on the canvas, without the toolkit: one frame of
// pointer input in picture points goes through the phases of a canvas frame
// (drag start, drag, drag end, double click, click, secondary click) and
// becomes edits of the editor. The canvas in editor/ui reads the toolkit,
// calls this, and paints.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/color.hpp"
#include "editor/editor.hpp"
#include "editor/model/geometry.hpp"

namespace kivo::editor {

// Tolerances in screen points; divided by the zoom they stay one size on screen.
inline constexpr float kHitPoints = 4.0f;
inline constexpr float kGrabPoints = 10.0f;
inline constexpr float kRotateOffsetPoints = 24.0f;
inline constexpr float kMarginPoints = 4.0f;
// Pictures up to this many pixels refresh their pixel effects during a drag.
inline constexpr std::uint64_t kLiveEffectsPixels = 8000000;

// One frame of pointer input, in picture points.
struct CanvasInput {
    float zoom = 1.0f;
    bool shift = false;
    bool alt = false;
    std::optional<P> hover;       // the pointer, while it is over the canvas
    std::optional<P> drag_start;  // a drag began: where the button went down
    std::optional<P> dragged;     // the pointer while a drag goes on
    bool drag_stopped = false;
    std::optional<P> click;  // a primary click
    bool double_click = false;
    bool secondary_click = false;
    std::optional<P> secondary_at;
};

// The pointer shape the canvas wants; handles may override it while painted.
enum class CanvasPointer : std::uint8_t {
    Default, Move, Cross, Hand, Text, Hidden, ResizeNS, ResizeEW, ResizeNWSE, ResizeNESW, Grab, Grabbing,
};

// The topmost mark within the hit tolerance of `p`.
std::optional<std::size_t> topmost_hit(const Editor& e, P p, float zoom);
bool has_corner_handles(model::Kind::Tag tag);
bool has_rotation_handle(model::Kind::Tag tag);
// The middle of the turned top edge and the rotation handle 24 points out from
// it; none when the mark has no handle or is being typed into.
std::optional<std::array<P, 2>> rotation_handle(const Editor& e, std::size_t index, float zoom);
// The selection outline's corners: the mark's, 4 points out, unturned while typed into.
std::array<P, 4> selection_corners(const Editor& e, std::size_t index, float zoom);

// The eight picture handles: corners and edge middles, in handle order.
std::array<P, 8> picture_handles(float w, float h);
// Crop and Marquee drag rectangles of their own: the picture handles are hidden for them.
bool picture_handles_shown(Tool tool);
CanvasPointer picture_handle_pointer(int handle);

// The canvas after an edge drag to `current`: how many pixels go from the left
// and top (negative: added) and where the right and bottom edges end up.
struct EdgeBounds {
    std::int64_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const EdgeBounds&) const = default;
};
EdgeBounds edge_bounds(int handle, P current, std::uint32_t width, std::uint32_t height);

// A crop drag's rectangle rounded and clamped to the picture; none under 4 x 4.
std::optional<AreaRect> crop_rect(P start, P current, std::uint32_t width, std::uint32_t height);

// A rotation in (-pi, pi], in 15-degree steps with `snap`, exactly 0 near 0.
float wrap_rotation(float r, bool snap);
// Thins a finished highlighter stroke; a nearly level two-point stroke is made level.
std::vector<P> simplify_highlight(const std::vector<P>& points, float width);

// Keeps what is being drawn or typed as if the button had been let go: a
// capture that starts mid-stroke hides the window, and the release never comes.
void finish_drawing(Editor& e);

// Phases 2 to 8 of a canvas frame. Returns true when a secondary click asks
// for the context menu.
bool canvas_gestures(Editor& e, const CanvasInput& in);
// The pointer over the canvas at `p` by tool (before handles have their say).
CanvasPointer canvas_pointer(const Editor& e, P p, float zoom);

// The eyedropper's pixel under `q`, opaque; none outside the snapshot.
struct Sample {
    std::uint32_t column = 0, row = 0;
    Rgba8 color{};
};
std::optional<Sample> eyedropper_sample(const RgbaImage& snapshot, P q);
// "#RRGGBB".
std::string hex_color(const Rgba8& color);

}  // namespace kivo::editor

namespace kivo::editor {

// The canvas's context menu, as the items it shows for the editor's state.
enum class MenuAction : std::uint8_t { FlattenImage, CutArea, CopyArea, DeleteArea, FlattenAll, Delete, Separator };
struct MenuItem {
    MenuAction action = MenuAction::Separator;
    bool enabled = true;
};
std::vector<MenuItem> canvas_menu_items(const Editor& e);
// What a click on an item does.
void apply_menu_action(Editor& e, MenuAction action);

}  // namespace kivo::editor
