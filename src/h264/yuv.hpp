#pragma once
// RGBA to NV12 and 4:2:0 back to RGBA with the BT.709 limited-range
// coefficients in 16-bit fixed point. The forward direction runs for every
// recorded frame and works on 32 pixels at a time with AVX2 where the
// processor has it, else 16 with SSE2, giving exactly the bytes of the
// per-pixel formulas below, which the tests hold it to.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/color.hpp"

namespace kivo::h264 {

// Y = ((11966 R + 40254 G + 4064 B + 32768) >> 16) + 16, always 16..235.
inline std::uint8_t luma_of(int r, int g, int b) {
    return std::uint8_t(((11966 * r + 40254 * g + 4064 * b + 32768) >> 16) + 16);
}
// From the sums of a 2 x 2 block's channels (0..1020): the shift by 18
// divides by 65536 and averages the four pixels at once; always 16..240.
inline std::uint8_t cb_of(int sr, int sg, int sb) {
    return std::uint8_t(((-6596 * sr - 22188 * sg + 28784 * sb + 131072) >> 18) + 128);
}
inline std::uint8_t cr_of(int sr, int sg, int sb) {
    return std::uint8_t(((28784 * sr - 26145 * sg - 2639 * sb + 131072) >> 18) + 128);
}

// Fills `nv12` (width * height * 3 / 2 bytes: the luma plane, then rows of
// interleaved Cb, Cr) from straight RGBA rows; alpha is ignored. Width and
// height must be even.
void rgba_to_nv12(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                  std::span<std::uint8_t> nv12);

// The same with 16 pixels a step whatever the processor has: the path of
// processors without AVX2, which the tests hold to the same bytes.
void rgba_to_nv12_16(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                     std::span<std::uint8_t> nv12);

// One decoded picture in 4:2:0 planes; chroma is subsampled both ways (or,
// for yuv444_to_rgba, not at all).
struct Yuv420Planes {
    const std::uint8_t* y = nullptr;
    const std::uint8_t* cb = nullptr;
    const std::uint8_t* cr = nullptr;
    std::ptrdiff_t y_stride = 0;
    std::ptrdiff_t c_stride = 0;
};

// The inverse of the conversion above, clamped to 0..255.
inline Rgb8 rgb_of(int y, int cb, int cr) {
    const int ly = 76309 * (y - 16), u = cb - 128, v = cr - 128;
    auto clamp = [](int x) { return std::uint8_t(x < 0 ? 0 : x > 255 ? 255 : x); };
    return {clamp((ly + 117489 * v + 32768) >> 16), clamp((ly - 13975 * u - 34925 * v + 32768) >> 16),
            clamp((ly + 138439 * u + 32768) >> 16)};
}

// Writes the top-left width x height pixels of the planes as opaque RGBA
// into `rgba` (width * height * 4 bytes). Pixels 2k and 2k + 1 of rows 2i
// and 2i + 1 share one chroma pair.
void yuv420_to_rgba(const Yuv420Planes& planes, std::uint32_t width, std::uint32_t height,
                    std::span<std::uint8_t> rgba);
// The same where every pixel has a chroma pair of its own.
void yuv444_to_rgba(const Yuv420Planes& planes, std::uint32_t width, std::uint32_t height,
                    std::span<std::uint8_t> rgba);

}  // namespace kivo::h264
