#pragma once
// Separable Gaussian blur: kernel radius ceil(2 sigma), weights
// exp(-i^2 / (2 sigma^2)) normalised to 1, samples beyond an edge taken from
// the nearest edge pixel.

#include <cstdint>
#include <vector>

#include "core/image.hpp"

namespace kivo::editor::render {

std::vector<float> gaussian_kernel(float sigma);

// All four channels alike, rounded to the nearest byte at the end.
void gaussian_blur_rgba(RgbaImage& picture, float sigma);
// The same over one rectangle of the picture, in place, as if it were cut
// out: pixels outside it take no part.
void gaussian_blur_rgba_area(RgbaImage& picture, std::uint32_t x0, std::uint32_t y0, std::uint32_t width,
                             std::uint32_t height, float sigma);

// One byte per pixel; each pass is clamped to 0..255 and truncated, as the
// drop shadow needs.
void gaussian_blur_mask(std::vector<std::uint8_t>& mask, std::uint32_t width, std::uint32_t height, float sigma);

}  // namespace kivo::editor::render
