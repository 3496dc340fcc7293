/*
 * Checks a picture before encoding, cheapest fault first, and words the error for the format named
 * by the caller.
 */
#include "core/encoder_input.hpp"

namespace kivo {

Result<void> check_encoder_input(const RgbaImage& image, std::string_view format, std::uint32_t max_side) {
    if (image.empty()) return fail("cannot encode an empty picture as {}", format);
    // Encoders index by width and height; a 2 x 3 picture must hold exactly 24 bytes.
    if (image.pixels.size() != std::size_t(image.width) * image.height * 4)
        return fail("cannot encode a picture whose pixel buffer does not match {} x {}", image.width,
                    image.height);
    if (image.width > max_side || image.height > max_side)
        return fail("cannot encode a {} x {} picture as {}: a side may be at most {} pixels", image.width,
                    image.height, format, max_side);
    return {};
}

}  // namespace kivo
