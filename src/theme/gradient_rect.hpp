#pragma once
// The brand gradient, left to right, in a rounded rectangle.

#include <imgui.h>

#include <cstdint>

namespace kivo::shell {
class Gui;
}

namespace kivo::theme {

// Paints the "kivo-gradient" texture stretched over [min, max] with all four
// corners rounded by `radius` and multiplied by `tint`; without that texture
// the rectangle is filled with the accent colour instead.
void paint_gradient_rect(shell::Gui& gui, ImDrawList* painter, ImVec2 min, ImVec2 max, std::uint8_t radius,
                         ImU32 tint);

}  // namespace kivo::theme
