#pragma once
// The status row's view controls and the one-line hint of the current tool.

#include <string>
#include <string_view>

#include "editor/editor.hpp"

namespace kivo::editor {

inline constexpr float kZoomStep = 1.25f;
inline constexpr float kMinZoom = 0.02f;
inline constexpr float kMaxZoom = 16.0f;

void zoom_out(Editor& e);
void zoom_in(Editor& e);
// One picture pixel on one screen pixel; `pixels_per_point` is the display's.
void actual_size(Editor& e, float pixels_per_point);
// "150%" for zoom 1 at 1.5 pixels per point.
std::string zoom_percent(float zoom, float pixels_per_point);
// What the current tool does with the mouse, or what the running picture change is doing.
std::string_view tool_hint(const Editor& e);

}  // namespace kivo::editor
