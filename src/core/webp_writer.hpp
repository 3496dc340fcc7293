#pragma once
// Still WebP pictures through libwebp, alpha kept.

#include <cstdint>
#include <vector>

#include "core/error.hpp"
#include "core/image.hpp"

namespace kivo {

struct WebpOptions {
    // Lossless keeps every pixel, the colour under fully transparent ones too.
    bool lossless = true;
    // 0..100 (clamped). Lossy: the picture quality. Lossless: the effort spent
    // on a smaller file; the pixels are exact either way.
    float quality = 75.0f;
};

// Fails for an empty picture or a side above 16383 pixels.
Result<std::vector<std::uint8_t>> encode_webp(const RgbaImage& image, WebpOptions options = {});

}  // namespace kivo
