/*
 * Copies a rectangle of a picture into tightly packed RGBA rows, clearing the colour of fully
 * transparent pixels. The rows are split into bands that run_parts hands out by index, and as no
 * two bands share an output row they need no locking.
 */
#include "editor/texture_bands.hpp"

#include <algorithm>
#include <cstring>
#include <thread>

#include "core/work_pool.hpp"

namespace kivo::editor {

std::uint32_t band_rows(std::uint32_t rows, std::uint32_t processors) {
    // Rounds the share up so that n bands cover all rows, then applies the floor. 1000 rows on 4
    // processors give 250 per band; 300 rows on 8 give 38, raised to 128.
    const std::uint32_t n = std::clamp(processors, 1u, kMaxBandThreads);
    return std::max((rows + n - 1) / n, kMinBandRows);
}

void color_band(const RgbaImage& picture, std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t first,
                std::uint32_t rows, std::uint8_t* out) {
    const std::size_t row_bytes = std::size_t(w) * 4;
    for (std::uint32_t i = 0; i < rows; ++i) {
        std::uint8_t* dst = out + std::size_t(i) * row_bytes;
        std::memcpy(dst, picture.at(x0, y0 + first + i), row_bytes);
        for (std::size_t k = 0; k < row_bytes; k += 4)
            if (dst[k + 3] == 0) std::memset(dst + k, 0, 3);
    }
}

void to_color_image(const RgbaImage& picture, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
                    std::uint32_t processors, RgbaImage& out) {
    out.width = w;
    out.height = h;
    out.pixels.resize(std::size_t(w) * h * 4);  // every byte is written below
    if (w == 0 || h == 0) return;
    const std::uint32_t band = band_rows(h, processors);
    // The band count is rounded up and the last band is cut short: 300 rows in bands of 128 make
    // three, of 128, 128 and 44 rows.
    run_parts((h + band - 1) / band, [&](std::uint32_t i) {
        const std::uint32_t first = i * band;
        color_band(picture, x, y, w, first, std::min(band, h - first), out.pixels.data() + std::size_t(first) * w * 4);
    });
}

RgbaImage to_color_image(const RgbaImage& picture, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
                         std::uint32_t processors) {
    RgbaImage out;
    to_color_image(picture, x, y, w, h, processors, out);
    return out;
}

RgbaImage to_color_image(const RgbaImage& picture, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
    return to_color_image(picture, x, y, w, h, std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace kivo::editor
