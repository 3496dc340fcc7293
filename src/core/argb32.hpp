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

}  // namespace kivo
