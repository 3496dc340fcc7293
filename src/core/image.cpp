/*
 * Builds a picture of one colour by sizing the pixel buffer and repeating a four-byte pattern over
 * it.
 */
#include "core/image.hpp"

namespace kivo {

RgbaImage RgbaImage::filled(std::uint32_t w, std::uint32_t h, std::uint32_t rgba_le) {
    RgbaImage image{w, h, {}};
    image.pixels.resize(std::size_t(w) * h * 4);
    if (rgba_le == 0) return image;  // the new bytes are zero already
    // The low byte comes first, so 0xFF0000FF gives the bytes FF 00 00 FF, opaque red.
    const std::uint8_t pixel[4] = {
        static_cast<std::uint8_t>(rgba_le), static_cast<std::uint8_t>(rgba_le >> 8),
        static_cast<std::uint8_t>(rgba_le >> 16), static_cast<std::uint8_t>(rgba_le >> 24)};
    for (std::size_t i = 0; i < image.pixels.size(); i += 4)
        std::copy(pixel, pixel + 4, image.pixels.begin() + static_cast<std::ptrdiff_t>(i));
    return image;
}

}  // namespace kivo
