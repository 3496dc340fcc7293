#pragma once
// Single-page TIFF through libtiff: 8-bit RGBA with straight (unassociated)
// alpha, LZW with the horizontal predictor, which every TIFF reader knows.

#include <cstdint>
#include <vector>

#include "core/error.hpp"
#include "core/image.hpp"

namespace kivo {

// Fails for an empty picture or a file that would exceed 4 GiB.
Result<std::vector<std::uint8_t>> encode_tiff(const RgbaImage& image);

}  // namespace kivo
