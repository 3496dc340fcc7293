#pragma once
// The round magnifier that follows the pointer while a colour is picked: 15 x
// 15 picture pixels at 8 points each, clipped to a disc of 60 points, the
// centre pixel framed, and a label pill. It only paints and keeps no state.

#include <cstdint>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "core/bgrx_image.hpp"

namespace kivo::loupe {

inline constexpr float kRadius = 60.0f;
inline constexpr float kCell = 8.0f;
inline constexpr int kReach = 7;  // cells each side of the centre

// One cell as it is painted: its polygon (the square, or its part inside the
// disc) and its opaque colour.
struct Cell {
    std::vector<ImVec2> polygon;
    std::uint8_t r = 0, g = 0, b = 0;
};

// The cells for pixel (px, py) of `picture` around centre `c`; cells wholly
// outside the disc are left out. The picture is read in its own order (an
// RGBA picture or a frozen frame as the server sent it).
std::vector<Cell> cells(PixelView picture, ImVec2 c, std::int32_t px, std::int32_t py);

// Paints the loupe; `font` is the proportional font for the label (the
// current font when null).
void draw(ImDrawList* painter, PixelView picture, ImVec2 c, std::int32_t px, std::int32_t py,
          std::string_view label, ImFont* font = nullptr);

}  // namespace kivo::loupe
