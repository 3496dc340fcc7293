#pragma once
// Baseline JPEG through libjpeg-turbo.
//
// JPEG holds no alpha, so a picture with transparency is laid on white first:
// each colour becomes round(c * a + (1 - a) * 255) with a = alpha / 255, the
// same flattening the editor does before it saves a JPEG. An opaque picture is
// written as it is.

#include <cstdint>
#include <vector>

#include "core/error.hpp"
#include "core/image.hpp"

namespace kivo {

// Screenshots carry text and hard edges; at 90 they stay crisp while the
// file is still a fraction of the PNG.
inline constexpr int kDefaultJpegQuality = 90;

// `quality` is libjpeg's 1..100 (clamped). Fails for an empty picture or a
// side above 65500 pixels.
Result<std::vector<std::uint8_t>> encode_jpeg(const RgbaImage& image, int quality = kDefaultJpegQuality);

}  // namespace kivo
