#pragma once
// The RGBA picture passed between subsystems: 8-bit straight alpha, rows top
// to bottom, 4 bytes a pixel, no padding.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/error.hpp"

namespace kivo {

// The most decoded pixel data any decode of outside data may produce.
inline constexpr std::uint64_t kMaxDecodedBytes = 536870912;  // 512 MiB

struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4

    static RgbaImage filled(std::uint32_t w, std::uint32_t h, std::uint32_t rgba_le = 0);
    bool empty() const { return width == 0 || height == 0; }
    std::uint8_t* at(std::uint32_t x, std::uint32_t y) { return &pixels[(std::size_t(y) * width + x) * 4]; }
    const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const {
        return &pixels[(std::size_t(y) * width + x) * 4];
    }
    bool operator==(const RgbaImage&) const = default;
};

// PNG: written by us over libdeflate (opaque pictures as RGB), read through
// libpng. `level` is the compression level 0..9, as zlib counts it.
Result<std::vector<std::uint8_t>> encode_png(const RgbaImage& image, int level = 6);
// Refuses a picture whose pixel data would exceed `max_bytes` before decoding.
Result<RgbaImage> decode_png(std::span<const std::uint8_t> bytes,
                             std::uint64_t max_bytes = kMaxDecodedBytes);

struct PictureSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
// The width and height from a PNG's header, without decoding its pixels.
Result<PictureSize> png_size(std::span<const std::uint8_t> bytes);

}  // namespace kivo
