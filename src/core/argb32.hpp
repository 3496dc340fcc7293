#pragma once
// Pixels of cairo's ARGB32 surfaces: premultiplied, native-endian 0xAARRGGBB.

#include <bit>
#include <cstddef>
#include <cstdint>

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
void unpremultiply_argb32_row(const std::uint8_t* s, std::uint8_t* d, std::size_t n);

// Runs of opaque pixels are checked and reordered this many at a time, as
// whole words the compiler turns into vector code.
inline constexpr std::size_t kOpaqueRun = 16;
// Whether the kOpaqueRun pixels from `s` all have 255 in byte `alpha_byte` of their four.
bool opaque_run(const std::uint8_t* s, int alpha_byte);
// Swaps bytes 0 and 2 of kOpaqueRun pixels: on a little-endian machine, RGBA
// bytes to ARGB32 words and back for opaque pixels.
void swap_red_blue_run(const std::uint8_t* s, std::uint8_t* d);

}  // namespace kivo
