#pragma once
// Pixels of cairo's ARGB32 surfaces: premultiplied, native-endian 0xAARRGGBB.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kivo {

// Byte positions of R, G, B and A inside a native-endian ARGB32 pixel.
inline constexpr int kR = std::endian::native == std::endian::little ? 2 : 1;
inline constexpr int kG = std::endian::native == std::endian::little ? 1 : 2;
inline constexpr int kB = std::endian::native == std::endian::little ? 0 : 3;
inline constexpr int kA = std::endian::native == std::endian::little ? 3 : 0;

// One premultiplied ARGB32 pixel `s` as straight RGBA in `d`; a clear pixel
// becomes (0, 0, 0, 0).
void unpremultiply_argb32(const std::uint8_t* s, std::uint8_t* d);
// `n` pixels in a row; opaque ones, the usual case, are only reordered.
// True when every one of them is opaque, which costs nothing more to learn here.
bool unpremultiply_argb32_row(const std::uint8_t* s, std::uint8_t* d, std::size_t n);

// Runs of opaque pixels are checked and reordered this many at a time, as
// whole words the compiler turns into vector code.
inline constexpr std::size_t kOpaqueRun = 16;

namespace argb32_detail {
// Four pixels as one vector of words; written out so that the work stays in
// vector registers whatever the compiler's view of the loop around it.
using Quad = std::uint32_t __attribute__((vector_size(16)));
inline constexpr std::size_t kQuads = kOpaqueRun / 4;
}  // namespace argb32_detail

// Whether the kOpaqueRun pixels from `s` all have 255 in byte `alpha_byte`
// of their four. Inline, since it runs once for every 64 bytes of a picture:
// out of line, the call and its mask built in memory cost more than the check.
inline bool opaque_run(const std::uint8_t* s, int alpha_byte) {
    using argb32_detail::Quad;
    const std::uint32_t mask = std::endian::native == std::endian::little ? 0xFFu << (8 * alpha_byte)
                                                                          : 0xFF000000u >> (8 * alpha_byte);
    Quad all = Quad{} + mask;
    for (std::size_t i = 0; i < argb32_detail::kQuads; ++i) {
        Quad q;
        std::memcpy(&q, s + i * 16, 16);
        all &= q;
    }
    return (all[0] & all[1] & all[2] & all[3]) == mask;
}

// Swaps bytes 0 and 2 of kOpaqueRun pixels: on a little-endian machine, RGBA
// bytes to ARGB32 words and back for opaque pixels. `s` may be `d`.
inline void swap_red_blue_run(const std::uint8_t* s, std::uint8_t* d) {
    using argb32_detail::Quad;
    for (std::size_t i = 0; i < argb32_detail::kQuads; ++i) {
        Quad q;
        std::memcpy(&q, s + i * 16, 16);
        q = (q & 0xFF00FF00u) | (q >> 16 & 0xFFu) | (q & 0xFFu) << 16;
        std::memcpy(d + i * 16, &q, 16);
    }
}

}  // namespace kivo
