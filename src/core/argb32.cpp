#include "core/argb32.hpp"

#include <algorithm>
#include <cmath>

namespace kivo {

void unpremultiply_argb32(const std::uint8_t* s, std::uint8_t* d) {
    const std::uint8_t a = s[kA];
    if (a == 255) {
        d[0] = s[kR], d[1] = s[kG], d[2] = s[kB];
    } else if (a == 0) {
        d[0] = d[1] = d[2] = 0;
    } else {
        const double f = double(a) / 255.0;
        const auto un = [f](std::uint8_t c) {
            return std::uint8_t(std::floor(std::min(255.0, std::max(0.0, double(c) / f + 0.5))));
        };
        d[0] = un(s[kR]), d[1] = un(s[kG]), d[2] = un(s[kB]);
    }
    d[3] = a;
}

void unpremultiply_argb32_row(const std::uint8_t* s, std::uint8_t* d, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i, s += 4, d += 4) {
        if (s[kA] == 255)
            d[0] = s[kR], d[1] = s[kG], d[2] = s[kB], d[3] = 255;
        else
            unpremultiply_argb32(s, d);
    }
}

}  // namespace kivo
