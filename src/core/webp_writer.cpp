/*
 * Encodes an RGBA picture as a WebP file in memory. After the input check, a config and a picture
 * are filled in for libwebp, whose encoder pushes its bytes into a memory writer; these are then
 * copied into the returned vector. Guards free what libwebp allocated, on the failing returns as
 * well as on success.
 */
#include "core/webp_writer.hpp"

#include <algorithm>
#include <memory>

#include <webp/encode.h>

#include "core/encoder_input.hpp"

namespace kivo {
namespace {

const char* encoder_error_text(WebPEncodingError code) {
    switch (code) {
        case VP8_ENC_ERROR_OUT_OF_MEMORY:
        case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY: return "out of memory";
        case VP8_ENC_ERROR_BAD_DIMENSION: return "the picture's size is not allowed";
        case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
        case VP8_ENC_ERROR_PARTITION_OVERFLOW: return "the picture is too detailed for lossy WebP";
        case VP8_ENC_ERROR_FILE_TOO_BIG: return "the file would exceed 4 GiB";
        default: return "the encoder failed";
    }
}

struct PictureCleanup {
    void operator()(WebPPicture* picture) const { WebPPictureFree(picture); }
};
struct WriterCleanup {
    void operator()(WebPMemoryWriter* writer) const { WebPMemoryWriterClear(writer); }
};

}  // namespace

Result<std::vector<std::uint8_t>> encode_webp(const RgbaImage& image, WebpOptions options) {
    // The side limit also keeps the int casts and the row stride below in range: 16383 * 4 = 65532
    // bytes.
    if (auto input = check_encoder_input(image, "WebP", WEBP_MAX_DIMENSION); !input) return fail(std::move(input.error()));

    WebPConfig config;
    if (!WebPConfigInit(&config)) return fail("encoding the WebP picture: the library version does not match");
    config.lossless = options.lossless ? 1 : 0;
    config.quality = std::clamp(options.quality, 0.0f, 100.0f);
    // Without exact, libwebp may change the colour under fully transparent pixels to compress
    // better.
    config.exact = options.lossless ? 1 : 0;
    if (!WebPValidateConfig(&config)) return fail("encoding the WebP picture: the settings are not valid");

    WebPPicture picture;
    if (!WebPPictureInit(&picture)) return fail("encoding the WebP picture: the library version does not match");
    std::unique_ptr<WebPPicture, PictureCleanup> picture_guard(&picture);
    // Must be set before the import, which fills either the ARGB buffer or the YUV planes
    // depending on it.
    picture.use_argb = options.lossless ? 1 : 0;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    if (!WebPPictureImportRGBA(&picture, image.pixels.data(), static_cast<int>(image.width) * 4))
        return fail("encoding the WebP picture: out of memory");

    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    std::unique_ptr<WebPMemoryWriter, WriterCleanup> writer_guard(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    if (!WebPEncode(&config, &picture))
        return fail("encoding the WebP picture: {}", encoder_error_text(picture.error_code));
    // The vector is built before the guards run, so the copy is complete when the writer's memory
    // is freed.
    return std::vector<std::uint8_t>(writer.mem, writer.mem + writer.size);
}

}  // namespace kivo
