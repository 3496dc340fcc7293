#pragma once
// A one-off high-quality resize of a still picture: Lanczos with a = 3,
// separable (rows of the vertical pass first), the kernel widened when
// shrinking, the four straight channels filtered alike.

#include <cstdint>

#include "core/image.hpp"

namespace kivo::resize {

RgbaImage resize_lanczos3(const RgbaImage& picture, std::uint32_t width, std::uint32_t height);

}  // namespace kivo::resize
