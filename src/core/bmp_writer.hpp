#pragma once
// Uncompressed Windows bitmaps from RGBA pictures.

#include <cstdint>
#include <vector>

#include "core/error.hpp"
#include "core/image.hpp"

namespace kivo {

enum class BmpPixels {
    Rgb24,   // alpha dropped
    Rgba32,  // alpha kept, with bit-field masks in a version 4 header
};

// Fails for an empty picture or one whose file would exceed 4 GiB.
Result<std::vector<std::uint8_t>> encode_bmp(const RgbaImage& image, BmpPixels pixels);

}  // namespace kivo
