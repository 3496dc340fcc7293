#pragma once
// A still GIF of one frame through giflib. The picture is reduced to at most
// 256 colours (see gif_palette.hpp); alpha below 128 becomes the transparent
// index, higher alpha is drawn opaque.

#include <cstdint>
#include <vector>

#include "core/error.hpp"
#include "core/image.hpp"

namespace kivo {

// Fails for an empty picture or a side above 65535 pixels.
Result<std::vector<std::uint8_t>> encode_gif(const RgbaImage& image);

}  // namespace kivo
