/*
 * Converts between the X server's pixel order and RGBA, and builds frames that own their memory.
 * One swap of the first and third byte serves both directions: copy_to_rgba runs it row by row
 * over a rectangle, from_rgba once over a whole picture.
 */
#include "core/bgrx_image.hpp"

namespace kivo {

// Runs over every pixel of every recorded frame: built for the wider vector
// units too where the processor has them.
__attribute__((target_clones("avx2", "default")))
void bgrx_to_rgba(const std::uint32_t* __restrict src, std::uint32_t* __restrict dst, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t p = src[i];
        // Red and blue trade places, green stays and the fourth byte becomes 255: 0x00112233 gives
        // 0xff332211.
        dst[i] = ((p >> 16) & 0xffu) | (p & 0xff00u) | ((p & 0xffu) << 16) | 0xff000000u;
    }
}

void copy_to_rgba(const BgrxImage& frame, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
                  RgbaImage& out) {
    out.width = w;
    out.height = h;
    out.pixels.resize(std::size_t(w) * h * 4);  // keeps the capacity it has
    auto* const pixels = reinterpret_cast<std::uint32_t*>(out.pixels.data());
    // Source rows are found by the frame's stride, which may include padding, while output rows
    // follow each other directly.
    for (std::uint32_t row = 0; row < h; ++row)
        bgrx_to_rgba(reinterpret_cast<const std::uint32_t*>(frame.row(y + row)) + x, pixels + std::size_t(row) * w, w);
}

RgbaImage copy_to_rgba(const BgrxImage& frame, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
    RgbaImage out;
    copy_to_rgba(frame, x, y, w, h, out);
    return out;
}

BgrxImage BgrxImage::packed(std::uint32_t width, std::uint32_t height, std::unique_ptr<std::uint32_t[]> pixels) {
    BgrxImage frame;
    frame.width = width;
    frame.height = height;
    frame.stride = std::size_t(width) * 4;
    // Released first: should the shared owner fail to start, it frees them itself.
    const std::uint32_t* const owned = pixels.release();
    frame.bytes = std::shared_ptr<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(owned),
                                                      [](const std::uint8_t* p) {
                                                          // Cast back because the array was allocated as
                                                          // 32-bit values and delete[] must see that type.
                                                          delete[] reinterpret_cast<const std::uint32_t*>(p);
                                                      });
    return frame;
}

BgrxImage BgrxImage::from_rgba(const RgbaImage& picture) {
    const std::size_t count = std::size_t(picture.width) * picture.height;
    // Left uninitialised, since the conversion below writes every pixel.
    auto pixels = std::make_unique_for_overwrite<std::uint32_t[]>(count);
    // Reads width * height pixels, so the picture's buffer must hold that many.
    bgrx_to_rgba(reinterpret_cast<const std::uint32_t*>(picture.pixels.data()), pixels.get(), count);
    return packed(picture.width, picture.height, std::move(pixels));
}

}  // namespace kivo
