#pragma once
// Decoders for pictures that come from outside (opened, pasted, dropped,
// embedded). Each checks the declared dimensions against `max_bytes` before
// it decodes anything.

#include <cstdint>
#include <span>

#include "core/image.hpp"

namespace kivo {

// Chooses the decoder by the first bytes: PNG, JPEG, WebP, TIFF, GIF or BMP.
Result<RgbaImage> decode_image(std::span<const std::uint8_t> bytes,
                               std::uint64_t max_bytes = kMaxDecodedBytes);

Result<RgbaImage> decode_jpeg(std::span<const std::uint8_t> bytes,
                              std::uint64_t max_bytes = kMaxDecodedBytes);
Result<RgbaImage> decode_webp(std::span<const std::uint8_t> bytes,
                              std::uint64_t max_bytes = kMaxDecodedBytes);
// The first page.
Result<RgbaImage> decode_tiff(std::span<const std::uint8_t> bytes,
                              std::uint64_t max_bytes = kMaxDecodedBytes);
// The first frame, on a canvas of the logical screen's size.
Result<RgbaImage> decode_gif(std::span<const std::uint8_t> bytes,
                             std::uint64_t max_bytes = kMaxDecodedBytes);
// Uncompressed 1, 4, 8, 16, 24 and 32 bits a pixel, and bit-field masks.
Result<RgbaImage> decode_bmp(std::span<const std::uint8_t> bytes,
                             std::uint64_t max_bytes = kMaxDecodedBytes);

}  // namespace kivo
