/*
 * Encodes one RGBA picture as a single-frame GIF in memory. encode_gif checks the input, reduces
 * it to a palette and indices, and opens a giflib encoder whose output is appended to a vector.
 * write_frame then sends the screen, the optional transparency, the image descriptor and the rows
 * in the order the format needs. The handle is closed before either result is looked at, so it is
 * released on failure too.
 */
#include "core/gif_writer.hpp"

#include <gif_lib.h>

#include <memory>

#include "core/encoder_input.hpp"
#include "core/gif_colour_map.hpp"
#include "core/gif_palette.hpp"

namespace kivo {
namespace {

constexpr std::uint32_t kMaxGifSide = 65535;

int write_to_vector(GifFileType* gif, const GifByteType* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    // Returning the full size tells giflib that the bytes were all taken.
    out->insert(out->end(), data, data + size);
    return size;
}

std::unexpected<Error> gif_error(int code) {
    const char* text = GifErrorString(code);
    return fail("encoding the GIF picture: {}", text ? text : "the encoder failed");
}

// Closing writes the trailer, so its failure is the encoder's failure too.
Result<void> finish_file(GifFileType* gif) {
    int error = 0;
    if (EGifCloseFile(gif, &error) != GIF_OK) return gif_error(error);
    return {};
}

Result<void> write_frame(GifFileType* gif, const RgbaImage& image, const IndexedPicture& picture,
                         const ColorMapObject* map) {
    // Graphic control extensions belong to GIF89a, and the version goes out with the screen
    // descriptor, so it is chosen first.
    EGifSetGifVersion(gif, true);
    const int width = int(image.width), height = int(image.height);
    if (EGifPutScreenDesc(gif, width, height, 8, 0, map) != GIF_OK) return gif_error(gif->Error);
    if (picture.transparent >= 0) {
        GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, picture.transparent};
        GifByteType extension[4];
        const std::size_t length = EGifGCBToExtension(&control, extension);
        if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) != GIF_OK)
            return gif_error(gif->Error);
    }
    // The null map makes the frame use the global table written above.
    if (EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) != GIF_OK) return gif_error(gif->Error);
    std::vector<GifPixelType> row(image.width);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const auto* start = picture.indices.data() + std::size_t(y) * image.width;
        // giflib takes a mutable line and may mask its pixels, so it gets a copy and the picture
        // stays unchanged.
        row.assign(start, start + image.width);
        if (EGifPutLine(gif, row.data(), width) != GIF_OK) return gif_error(gif->Error);
    }
    return {};
}

}  // namespace

Result<std::vector<std::uint8_t>> encode_gif(const RgbaImage& image) {
    if (auto input = check_encoder_input(image, "GIF", kMaxGifSide); !input) return fail(std::move(input.error()));

    const IndexedPicture picture = index_colours(image);
    GifColourMap map = make_colour_map(picture.palette);
    if (!map) return fail("encoding the GIF picture: out of memory");
    std::vector<std::uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, write_to_vector, &error);
    if (!gif) return gif_error(error);
    auto written = write_frame(gif, image, picture, map.get());
    auto closed = finish_file(gif);  // frees `gif` whatever the outcome
    // The frame's error goes first, as closing after it may fail merely as a consequence.
    if (!written) return fail(std::move(written.error()));
    if (!closed) return fail(std::move(closed.error()));
    return out;
}

}  // namespace kivo
