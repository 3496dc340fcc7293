/*
 * Builds the chain of halved pictures by averaging, each level read from the one made just before
 * it. The first pass reads the caller's pixels with their own stride; later passes read tightly
 * packed rows of width * 4 bytes.
 */
#include "shell/smaller_copies.hpp"

#include <algorithm>
#include <bit>

namespace kivo::shell {

namespace {

// Half of `above` (rows `stride` bytes apart), each side rounded down, at least 1.
RgbaImage half_of(const std::uint8_t* above, std::uint32_t width, std::uint32_t height, std::size_t stride) {
    RgbaImage half;
    half.width = std::max(width / 2, 1u);
    half.height = std::max(height / 2, 1u);
    half.pixels.resize(std::size_t(half.width) * half.height * 4);
    for (std::uint32_t y = 0; y < half.height; ++y) {
        const std::uint8_t* top = above + std::size_t(2 * y) * stride;
        // The clamp matters only when a side is 1: a 4 × 1 picture has row 0 as both top and
        // bottom, so the mean still takes four samples.
        const std::uint8_t* bottom = above + std::size_t(std::min(2 * y + 1, height - 1)) * stride;
        std::uint8_t* out = half.at(0, y);
        for (std::uint32_t x = 0; x < half.width; ++x) {
            const std::size_t left = std::size_t(2 * x) * 4, right = std::size_t(std::min(2 * x + 1, width - 1)) * 4;
            // Adding 2 before the division rounds to nearest: samples 1, 2, 2 and 2 sum to 7, and
            // (7 + 2) / 4 gives 2.
            for (std::size_t c = 0; c < 4; ++c)
                out[std::size_t(x) * 4 + c] =
                    std::uint8_t((top[left + c] + top[right + c] + bottom[left + c] + bottom[right + c] + 2) / 4);
        }
    }
    return half;
}

}  // namespace

std::vector<RgbaImage> smaller_copies(PixelView image) {
    std::vector<RgbaImage> levels;
    if (!image.data || image.empty()) return levels;
    // One level per halving of the longer side: 640 has a bit width of 10, so 9 levels, from 320
    // down to 1.
    levels.reserve(std::size_t(std::bit_width(std::max(image.width, image.height)) - 1));
    const std::uint8_t* above = image.data;
    std::uint32_t width = image.width, height = image.height;
    std::size_t stride = image.stride;
    while (width > 1 || height > 1) {
        levels.push_back(half_of(above, width, height, stride));
        const RgbaImage& made = levels.back();
        above = made.pixels.data();
        width = made.width;
        height = made.height;
        stride = std::size_t(width) * 4;
    }
    return levels;
}

}  // namespace kivo::shell
