#pragma once
// Pixel rows reduced to 64 grey samples, so frames compare quickly.

#include <array>
#include <cstdint>
#include <vector>

#include "core/image.hpp"

namespace kivo::scroll {

using RowSignature = std::array<std::uint8_t, 64>;

// One signature per pixel row: greys sampled across the left 94% of the row
// (scroll bars on the right edge move on their own).
std::vector<RowSignature> row_signatures(const RgbaImage& picture);

// Sum of absolute differences of the 64 samples.
unsigned signature_distance(const RowSignature& a, const RowSignature& b);
inline bool rows_match(const RowSignature& a, const RowSignature& b) { return signature_distance(a, b) < 64; }
// The overlap search's test; gives up as soon as the sum reaches 256, since most
// candidate pairs are far apart.
bool sample_hit(const RowSignature& a, const RowSignature& b);
// More than a flat colour: worth matching.
bool is_textured(const RowSignature& signature);

}  // namespace kivo::scroll
