#pragma once
// Cutting a rectangle out of a picture.

#include <cstdint>

#include "core/image.hpp"

namespace kivo::editor {

// The pixels x <= px < x + w, y <= py < y + h, cut to the picture.
RgbaImage crop_picture(const RgbaImage& picture, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h);

}  // namespace kivo::editor
