#pragma once
// Texture tiles of the canvas from a rectangle of the picture. The toolkit
// blends straight colours, so the pixels stay straight; a fully transparent
// pixel becomes (0, 0, 0, 0) so that filtering at its edge picks up no stray
// colour. Large rectangles are converted in bands on the kept work pool.

#include <cstdint>

#include "core/image.hpp"

namespace kivo::editor {

inline constexpr std::uint32_t kMaxBandThreads = 8;
inline constexpr std::uint32_t kMinBandRows = 128;

// Rows per band for `rows` rows on `processors` processors; a result of at
// least `rows` means one band on the calling thread.
std::uint32_t band_rows(std::uint32_t rows, std::uint32_t processors);

// Converts `rows` rows of the rectangle starting at rectangle row `first`.
void color_band(const RgbaImage& picture, std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t first,
                std::uint32_t rows, std::uint8_t* out);

// The rectangle (x, y, w, h), which lies inside the picture, as texture pixels.
RgbaImage to_color_image(const RgbaImage& picture, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h);
// The same in as many bands as `processors` processors would take (for tests and benchmarks).
RgbaImage to_color_image(const RgbaImage& picture, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
                         std::uint32_t processors);
// The same into `out`, whose storage is kept when it has the room; every
// byte of it is written.
void to_color_image(const RgbaImage& picture, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
                    std::uint32_t processors, RgbaImage& out);

}  // namespace kivo::editor
