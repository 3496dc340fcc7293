#pragma once
// A 4K picture with something for the codecs to do: gradients and text-like
// stripes, the same in every app bench that saves or opens one.

#include <cstdint>

#include "core/image.hpp"

namespace kivo::bench {

inline RgbaImage stripes_4k() {
    RgbaImage p = RgbaImage::filled(3840, 2160, 0xFFF0F0F0);
    for (std::uint32_t y = 0; y < p.height; ++y)
        for (std::uint32_t x = 0; x < p.width; ++x) {
            std::uint8_t* px = p.at(x, y);
            px[0] = std::uint8_t(x / 15);
            px[1] = std::uint8_t(y / 9);
            if ((y / 12) % 3 == 0 && (x * 7 + y) % 11 < 4) px[2] = 20;
        }
    return p;
}

}  // namespace kivo::bench
