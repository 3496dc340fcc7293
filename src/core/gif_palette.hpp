#pragma once
// Reduces an RGBA picture to the at most 256 colours of one GIF frame.
// Pixels with alpha below 128 become one transparent entry; the others keep
// their colour exactly when the picture has few enough colours, else they are
// grouped by median cut. The result depends on the pixels alone.

#include <array>
#include <cstdint>
#include <vector>

#include "core/color.hpp"
#include "core/image.hpp"

namespace kivo {

struct IndexedPicture {
    std::vector<Rgb8> palette;  // 1 to 256 entries
    int transparent = -1;                              // palette index, or -1 when every pixel is opaque
    std::vector<std::uint8_t> indices;                 // width * height, rows top to bottom
};

inline constexpr std::uint8_t kGifAlphaThreshold = 128;

IndexedPicture index_colours(const RgbaImage& image);

}  // namespace kivo
