#pragma once
// Encoding the page's pictures: PNG, or JPEG where it is clearly smaller.

#include <cstdint>
#include <optional>

#include "guide/export/export_cache.hpp"

namespace kivo::guide::page_export {

// The JPEG quality of a guide quality; none for lossless (PNG only).
std::optional<std::uint8_t> jpeg_quality(GuideQuality quality);

// PNG; with a JPEG quality also a JPEG of the colours alone, taken when its
// size × 1.15 is below the PNG's.
Result<EncodedImage> image_data_url(const RgbaImage& picture, std::optional<std::uint8_t> jpeg);

// The whole picture's encoding, made once per picture and quality.
Result<EncodedRef> encode_layer(ExportCache& cache, const Shot& shot, DecodedList& decoded,
                                std::optional<std::uint8_t> jpeg);

}  // namespace kivo::guide::page_export
