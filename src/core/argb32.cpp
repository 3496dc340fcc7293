#include "core/argb32.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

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

// Runs over every pixel of a rendered picture: built for the wider vector
// units too where the processor has them, as are the compositor's other
// whole-picture loops.
__attribute__((target_clones("avx2", "default")))
bool unpremultiply_argb32_row(const std::uint8_t* s, std::uint8_t* d, std::size_t n) {
    std::uint8_t all = 255;
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + kOpaqueRun <= n; i += kOpaqueRun, s += kOpaqueRun * 4, d += kOpaqueRun * 4) {
            if (opaque_run(s, kA)) {
                swap_red_blue_run(s, d);
                continue;
            }
            for (std::size_t k = 0; k < kOpaqueRun; ++k) {
                all &= s[k * 4 + kA];
                unpremultiply_argb32(s + k * 4, d + k * 4);
            }
        }
    }
    for (; i < n; ++i, s += 4, d += 4) {
        all &= s[kA];
        unpremultiply_argb32(s, d);
    }
    return all == 255;
}

}  // namespace kivo
