/*
 * Decodes the first frame of a GIF held in memory onto an RGBA canvas. decode_gif opens a giflib
 * handle over a MemoryReader and walks the records in stream order: an extension updates the
 * transparent index, and the first image descriptor hands over to read_first_frame, whose result
 * ends the walk. The library reads strictly forwards, so a record has to be consumed whole before
 * the next type is asked for. Sizes are checked against max_bytes before the canvas is allocated.
 */
#include "core/decode_limit.hpp"
#include "core/gif_lib_support.hpp"
#include "core/image_codecs.hpp"

namespace kivo {
namespace {

using gif_lib::MemoryReader;
using gif_lib::read_from_memory;
using gif_lib::row_order;
using GifHandle = gif_lib::Handle;

std::unexpected<Error> gif_error(int code) { return fail("decoding the GIF picture: {}", gif_lib::error_text(code)); }

// The transparent colour index of the graphic control extension, or -1.
int read_extension(GifFileType* gif, int* transparent) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) != GIF_OK) return GIF_ERROR;
    // Byte 0 is the block's length, so the control fields sit at 1 to 4. A later control block
    // replaces an earlier one, going back to -1 when its flag bit is clear.
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) *transparent = (block[1] & 1) ? block[4] : -1;
    // Drains the remaining sub-blocks of whatever extension this is; otherwise the next record
    // type would be read from the middle of it.
    while (block) {
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) return GIF_ERROR;
    }
    return GIF_OK;
}

Result<RgbaImage> read_first_frame(GifFileType* gif, int transparent, std::uint64_t max_bytes) {
    if (DGifGetImageDesc(gif) != GIF_OK) return gif_error(gif->Error);
    const GifImageDesc& frame = gif->Image;
    const ColorMapObject* palette = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (!palette) return fail("decoding the GIF picture: it has no colour table");
    // A frame reaching past the logical screen widens the canvas rather than being cut.
    std::uint64_t width = std::max<std::uint64_t>(gif->SWidth, std::uint64_t(frame.Left) + frame.Width);
    std::uint64_t height = std::max<std::uint64_t>(gif->SHeight, std::uint64_t(frame.Top) + frame.Height);
    // The frame may have widened the canvas since the caller's check: a screen 100 wide with a
    // frame 20 wide at left 90 gives 110.
    if (auto size = check_decoded_size(width, height, max_bytes); !size) return fail(size.error().context("decoding the GIF picture"));
    RgbaImage image = RgbaImage::filled(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    std::vector<GifPixelType> line(static_cast<std::size_t>(std::max(frame.Width, 0)));
    for (int y : row_order(frame.Height, frame.Interlace)) {
        if (DGifGetLine(gif, line.data(), frame.Width) != GIF_OK) return gif_error(gif->Error);
        for (int x = 0; x < frame.Width; ++x) {
            int index = line[static_cast<std::size_t>(x)];
            // Skipped pixels stay as the canvas was filled. The second test also keeps the table
            // access below in bounds.
            if (index == transparent || index >= palette->ColorCount) continue;
            const GifColorType& c = palette->Colors[index];
            std::uint8_t* p = image.at(static_cast<std::uint32_t>(frame.Left + x), static_cast<std::uint32_t>(frame.Top + y));
            p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue, p[3] = 255;
        }
    }
    return image;
}

}  // namespace

Result<RgbaImage> decode_gif(std::span<const std::uint8_t> bytes, std::uint64_t max_bytes) {
    // giflib keeps a pointer to the reader, so it is declared before the handle and outlives it.
    MemoryReader reader{bytes};
    int error = 0;
    GifHandle gif(DGifOpen(&reader, read_from_memory, &error));
    if (!gif) return gif_error(error);
    // Some writers leave the logical screen at 0 x 0; the frame decides then.
    if (gif->SWidth > 0 && gif->SHeight > 0)
        if (auto size = check_decoded_size(gif->SWidth, gif->SHeight, max_bytes); !size) return fail(size.error().context("decoding the GIF picture"));
    int transparent = -1;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) != GIF_OK) return gif_error(gif->Error);
        switch (record) {
            case IMAGE_DESC_RECORD_TYPE: return read_first_frame(gif.get(), transparent, max_bytes);
            case EXTENSION_RECORD_TYPE:
                if (read_extension(gif.get(), &transparent) != GIF_OK) return gif_error(gif->Error);
                break;
            case TERMINATE_RECORD_TYPE: return fail("decoding the GIF picture: it holds no frame");
            default: return fail("decoding the GIF picture: the data is damaged");
        }
    }
}

}  // namespace kivo
