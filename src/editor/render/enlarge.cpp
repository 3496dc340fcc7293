#include "editor/render/enlarge.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/bands.hpp"
#include "core/fatal.hpp"

namespace kivo::editor::render {

namespace {

// Weights are in 256ths: a row pass result (value x 256) fits 16 bits, the
// column pass's sum of two of them times a weight fits 32.
constexpr std::uint32_t kOne = 256;

using Tap = LinearEnlargement::Tap;

std::vector<Tap> axis_taps(std::uint32_t in, std::uint32_t out) {
    std::vector<Tap> taps(out);
    const double scale = double(in) / double(out);
    for (std::uint32_t i = 0; i < out; ++i) {
        const double pos = std::clamp((double(i) + 0.5) * scale - 0.5, 0.0, double(in - 1));
        const auto first = std::uint32_t(pos);
        const auto next = std::uint32_t(std::lround((pos - first) * kOne));
        // A weight of a whole 256 is the next input alone.
        taps[i] = next == kOne ? Tap{first + 1, first + 1, 0} : Tap{first, std::min(first + 1, in - 1), next};
    }
    return taps;
}

// Row `j` of the small picture widened to the output width, each channel times 256.
__attribute__((target_clones("avx2", "default")))
void widen_row(const std::uint8_t* in, const std::vector<Tap>& taps, std::uint16_t* out) {
    // A pixel's four channels at once, in one vector word of four lanes.
    using Bytes4 = std::uint8_t __attribute__((vector_size(4)));
    using Lanes4 = std::uint16_t __attribute__((vector_size(8)));
    // Held here: the stores, byte copies as far as the compiler knows, could
    // otherwise be writing over the vector's own size and data pointer.
    const Tap* const tap = taps.data();
    const std::size_t n = taps.size();
    for (std::size_t x = 0; x < n; ++x) {
        Bytes4 a, b;
        std::memcpy(&a, in + std::size_t(tap[x].first) * 4, 4);
        std::memcpy(&b, in + std::size_t(tap[x].second) * 4, 4);
        const auto wb = std::uint16_t(tap[x].next), wa = std::uint16_t(kOne - wb);
        const Lanes4 v = __builtin_convertvector(a, Lanes4) * wa + __builtin_convertvector(b, Lanes4) * wb;
        std::memcpy(out + x * 4, &v, 8);
    }
}

// The high half of a 16 x 16-bit product, which vector units do in one step.
inline std::uint16_t high(std::uint16_t v, std::uint16_t k) { return std::uint16_t((std::uint32_t(v) * k) >> 16); }

// Two widened rows mixed into one row of bytes, rounded to nearest. With
// both weights below 256 each product's high half is the value times its
// weight over 256, short by less than one part in 65536 of a level.
__attribute__((target_clones("avx2", "default")))
void mix_rows(const std::uint16_t* top, const std::uint16_t* bottom, std::uint32_t next, std::uint8_t* out,
              std::size_t n) {
    if (next == 0) {
        for (std::size_t i = 0; i < n; ++i) out[i] = std::uint8_t((top[i] + 128u) >> 8);
        return;
    }
    const auto ka = std::uint16_t((kOne - next) << 8), kb = std::uint16_t(next << 8);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = std::uint8_t(std::uint16_t(high(top[i], ka) + high(bottom[i], kb) + 128u) >> 8);
}

}  // namespace

LinearEnlargement::LinearEnlargement(const RgbaImage& small, std::uint32_t width, std::uint32_t height)
    : small_(small), across_(axis_taps(small.width, width)), down_(axis_taps(small.height, height)) {
    KIVO_CHECK(small.width <= width && small.height <= height, "linear enlargement shrinks");
}

LinearEnlargement::Rows::Rows(const LinearEnlargement& of)
    : of_(of), widened_(2 * of.across_.size() * 4), held_{of.small_.height, of.small_.height} {}

const std::uint16_t* LinearEnlargement::Rows::widened(std::uint32_t j) {
    std::uint16_t* slot = &widened_[(j & 1) * of_.across_.size() * 4];
    if (held_[j & 1] != j) {
        widen_row(of_.small_.at(0, j), of_.across_, slot);
        held_[j & 1] = j;
    }
    return slot;
}

void LinearEnlargement::Rows::row(std::uint32_t y, std::uint8_t* out) {
    const Tap& t = of_.down_[y];
    const std::uint16_t* top = widened(t.first);
    const std::uint16_t* bottom = widened(t.second);
    mix_rows(top, bottom, t.next, out, of_.across_.size() * 4);
}

void enlarge_linear(const RgbaImage& small, RgbaImage& picture, PixelRegion r) {
    if (r.empty() || small.empty()) return;
    const std::uint32_t w = r.x1 - r.x0, h = r.y1 - r.y0;
    const LinearEnlargement enlargement(small, w, h);
    for_row_bands(w, h, [&](std::uint32_t y0, std::uint32_t y1) {
        LinearEnlargement::Rows rows(enlargement);
        for (std::uint32_t y = y0; y < y1; ++y) rows.row(y, picture.at(r.x0, r.y0 + y));
    });
}

}  // namespace kivo::editor::render
