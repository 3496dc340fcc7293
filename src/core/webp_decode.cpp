/*
 * Reads a WebP picture's size from its header, or decodes a still picture into tightly packed
 * RGBA. Decoding checks the header, the size limit and the animation flag in turn before it
 * allocates the pixels, so a header claiming a huge picture costs no memory.
 */
#include <webp/decode.h>

#include "core/decode_limit.hpp"
#include "core/image_codecs.hpp"

namespace kivo {

std::optional<PictureSize> webp_size(std::span<const std::uint8_t> bytes) {
    WebPBitstreamFeatures features{};
    if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK) return std::nullopt;
    // Checked while still signed, since the casts below would turn a negative size into a huge
    // one.
    if (features.width <= 0 || features.height <= 0) return std::nullopt;
    return PictureSize{static_cast<std::uint32_t>(features.width), static_cast<std::uint32_t>(features.height)};
}

Result<RgbaImage> decode_webp(std::span<const std::uint8_t> bytes, std::uint64_t max_bytes) {
    WebPBitstreamFeatures features{};
    if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK)
        return fail("decoding the WebP picture: the header is damaged");
    if (auto size = check_decoded_size(static_cast<std::uint64_t>(features.width),
                                       static_cast<std::uint64_t>(features.height), max_bytes);
        !size)
        return fail(size.error().context("decoding the WebP picture"));
    if (features.has_animation) return fail("decoding the WebP picture: animated WebP is not supported");
    RgbaImage image{static_cast<std::uint32_t>(features.width), static_cast<std::uint32_t>(features.height), {}};
    image.pixels.resize(std::size_t(image.width) * image.height * 4);
    // Decodes straight into the image's own buffer, with rows of width * 4 bytes and no padding.
    // Null means failure, and the partly filled image is dropped.
    if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), image.pixels.data(), image.pixels.size(),
                            static_cast<int>(image.width) * 4))
        return fail("decoding the WebP picture: the data is damaged");
    return image;
}

}  // namespace kivo
