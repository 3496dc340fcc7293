#pragma once
// Cutting a rectangle out of a picture, or out of the picture with marks drawn.

#include <cstdint>
#include <span>

#include "core/image.hpp"
#include "editor/model/annotation.hpp"

namespace kivo::editor {

// The pixels x <= px < x + w, y <= py < y + h, cut to the picture.
RgbaImage crop_picture(const RgbaImage& picture, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h);

// As crop_picture, of the picture with `marks` drawn on it without effects.
// The whole render goes into the kept storage: only the piece is new memory.
RgbaImage crop_rendered(const RgbaImage& picture, std::span<const model::Annotation> marks, std::uint32_t x,
                        std::uint32_t y, std::uint32_t w, std::uint32_t h);

}  // namespace kivo::editor
