#include "editor/texture_bands.hpp"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

namespace kivo::editor {

std::uint32_t band_rows(std::uint32_t rows, std::uint32_t processors) {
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

RgbaImage to_color_image(const RgbaImage& picture, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
                         std::uint32_t processors) {
    RgbaImage out{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
    if (w == 0 || h == 0) return out;
    const std::uint32_t band = band_rows(h, processors);
    if (band >= h) {
        color_band(picture, x, y, w, 0, h, out.pixels.data());
        return out;
    }
    std::vector<std::thread> threads;
    for (std::uint32_t first = 0; first < h; first += band) {
        const std::uint32_t rows = std::min(band, h - first);
        std::uint8_t* dst = out.pixels.data() + std::size_t(first) * w * 4;
        try {
            threads.emplace_back([&picture, x, y, w, first, rows, dst] { color_band(picture, x, y, w, first, rows, dst); });
        } catch (const std::system_error&) {
            // No thread to be had: this band is done here instead.
            color_band(picture, x, y, w, first, rows, dst);
        }
    }
    for (std::thread& t : threads) t.join();
    return out;
}

RgbaImage to_color_image(const RgbaImage& picture, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
    return to_color_image(picture, x, y, w, h, std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace kivo::editor
