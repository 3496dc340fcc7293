#pragma once
// Markers over a step's picture and their small previews in the marker
// chooser, painted on an ImGui draw list. Sizes are in points.

#include <imgui.h>

#include <cstdint>
#include <optional>

#include "guide/guide_style.hpp"

namespace kivo::shell {
class Gui;
}

namespace kivo::guide::editor {

// The marker's base radius: 12, 16 or 22.4 points.
float marker_radius(MarkerSize size);

// Paints the style's marker at `point`. `picture_min`..`picture_max` is the
// area a spotlight darkens; `number` is the step number the number marker
// shows; `pulse_phase` (0..1) adds the expanding ring, none draws it still.
// The fonts come from `gui` (the "icons" hand and the "bold" number).
void draw_marker(ImDrawList* list, shell::Gui& gui, ImVec2 picture_min, ImVec2 picture_max, ImVec2 point,
                 const Style& style, std::uint32_t number, std::optional<float> pulse_phase = std::nullopt);

// Darkens the part of the rectangle outside the circle of `radius` round
// `centre`, and nothing outside the rectangle.
void draw_marker_circle(ImDrawList* list, ImVec2 rect_min, ImVec2 rect_max, ImVec2 centre, float radius);

// The arrow pointer with its tip on `tip`, `size` tall in its own units, with
// a white rim.
void draw_pointer_glyph(ImDrawList* list, ImVec2 tip, float size, ImU32 colour);

// The chooser's picture of `kind` in `colour`, in the 30-point square round `centre`.
void draw_marker_preview(ImDrawList* list, shell::Gui& gui, ImVec2 centre, MarkerKind kind, Rgb8 colour);

}  // namespace kivo::guide::editor
