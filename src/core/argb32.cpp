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

namespace {

// Four pixels as one vector of words; written out so that the work stays in
// vector registers whatever the compiler's view of the loop around it.
using Quad = std::uint32_t __attribute__((vector_size(16)));
constexpr std::size_t kQuads = kOpaqueRun / 4;

}  // namespace

bool opaque_run(const std::uint8_t* s, int alpha_byte) {
    std::uint8_t mask_bytes[4] = {0, 0, 0, 0};
    mask_bytes[alpha_byte] = 0xFF;
    std::uint32_t mask;
    std::memcpy(&mask, mask_bytes, 4);
    Quad all = Quad{} + mask;
    for (std::size_t i = 0; i < kQuads; ++i) {
        Quad q;
        std::memcpy(&q, s + i * 16, 16);
        all &= q;
    }
    return (all[0] & all[1] & all[2] & all[3]) == mask;
}

void swap_red_blue_run(const std::uint8_t* s, std::uint8_t* d) {
    for (std::size_t i = 0; i < kQuads; ++i) {
        Quad q;
        std::memcpy(&q, s + i * 16, 16);
        q = (q & 0xFF00FF00u) | (q >> 16 & 0xFFu) | (q & 0xFFu) << 16;
        std::memcpy(d + i * 16, &q, 16);
    }
}

void unpremultiply_argb32_row(const std::uint8_t* s, std::uint8_t* d, std::size_t n) {
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + kOpaqueRun <= n; i += kOpaqueRun, s += kOpaqueRun * 4, d += kOpaqueRun * 4) {
            if (opaque_run(s, kA)) {
                swap_red_blue_run(s, d);
                continue;
            }
            for (std::size_t k = 0; k < kOpaqueRun; ++k) unpremultiply_argb32(s + k * 4, d + k * 4);
        }
    }
    for (; i < n; ++i, s += 4, d += 4) unpremultiply_argb32(s, d);
}

}  // namespace kivo
