#pragma once
// The padlock on the keep-ratio toggle of the picture size controls.

#include <imgui.h>

#include <array>

namespace kivo::border {

// The shackle's 15 points for a glyph centred on `centre` (in points).
std::array<ImVec2, 15> ratio_lock_shackle(ImVec2 centre, bool locked);

// A 12 x 9.5 body with a shackle above it, closed when `locked`.
void draw_ratio_lock_icon(ImDrawList* painter, ImVec2 centre, bool locked, ImU32 colour);

}  // namespace kivo::border
