#pragma once
// Writing a PNG of a picture that is converted only to be written: each row
// converted as the encoder reaches it, so that no converted copy of the whole
// picture is made. Apart from image.hpp, which nearly every file includes.

#include <cstdint>
#include <functional>
#include <vector>

#include "core/error.hpp"
#include "core/image.hpp"

namespace kivo {

// What the encoder does to each row before it writes it: `n` RGBA pixels
// from `in` into `out`, each pixel's alpha kept.
using RowConversion = std::function<void(const std::uint8_t* in, std::uint8_t* out, std::uint32_t n)>;

// encode_png() of the picture with every row converted by `convert` first.
Result<std::vector<std::uint8_t>> encode_png(const RgbaImage& image, const RowConversion& convert, int level = 6);

}  // namespace kivo
