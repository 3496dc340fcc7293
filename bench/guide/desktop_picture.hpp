#pragma once
// A desktop-like picture for the guide benchmarks: a coloured side panel and
// a white page with rows of "text", which compresses as a real screen does.

#include <cstdint>
#include <random>

#include "core/image.hpp"

namespace kivo::bench {

inline RgbaImage desktop_picture(std::uint32_t width, std::uint32_t height) {
    RgbaImage p = RgbaImage::filled(width, height, 0xff2a2420u);
    std::mt19937 noise(1);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* px = p.at(x, y);
            if (x > 300 && y > 60) {
                px[0] = px[1] = px[2] = 245;
                if ((y / 18) % 2 == 0 && (y % 18) < 11 && (x / 7) % 9 != 0 && (noise() & 3)) px[0] = px[1] = px[2] = 40;
            } else {
                px[0] = std::uint8_t(x / 8), px[1] = std::uint8_t(y / 5), px[2] = 120;
            }
        }
    return p;
}

}  // namespace kivo::bench
