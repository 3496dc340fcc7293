/*
 * Finds the filled area run by run from an explicit stack, so a large area cannot exhaust the call
 * stack. A popped pixel is widened left and right to a full run, marked in the mask, and the rows
 * above and below then supply new starting pixels. The mask is both the result and the record of
 * visited pixels.
 */
#include "editor/render/flood_fill.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace kivo::editor::render {

std::size_t FillMask::count() const {
    // Bits past the last pixel stay zero, so whole words can be counted.
    std::size_t n = 0;
    for (std::uint64_t word : bits) n += std::size_t(std::popcount(word));
    return n;
}

namespace {

struct Filler {
    const RgbaImage& picture;
    FillMask& mask;
    std::uint8_t target[4];
    int tolerance;

    bool matches(std::uint32_t x, std::uint32_t y) const {
        const std::uint8_t* p = picture.at(x, y);
        for (int c = 0; c < 4; ++c)
            if (std::abs(int(p[c]) - int(target[c])) > tolerance) return false;
        return true;
    }
    bool open(std::uint32_t x, std::uint32_t y) const { return !mask.taken(x, y) && matches(x, y); }
    // With a width of 100, pixel (5, 2) is bit 205: word 3, bit 13.
    void take(std::uint32_t x, std::uint32_t y) {
        const std::size_t i = std::size_t(y) * mask.width + x;
        mask.bits[i >> 6] |= std::uint64_t(1) << (i & 63);
    }
};

}  // namespace

std::optional<FillMask> flood_fill_mask(const RgbaImage& picture, float seed_x, float seed_y, float tolerance) {
    const float fx = std::floor(seed_x), fy = std::floor(seed_y);
    // Written so that a seed that is not a number is refused too.
    if (!(fx >= 0.0f && fy >= 0.0f && fx < float(picture.width) && fy < float(picture.height))) return std::nullopt;
    const auto sx = std::uint32_t(fx), sy = std::uint32_t(fy);
    if (sx >= picture.width || sy >= picture.height) return std::nullopt;

    FillMask mask;
    mask.width = picture.width;
    mask.height = picture.height;
    mask.bits.assign((std::size_t(picture.width) * picture.height + 63) / 64, 0);
    mask.min_x = sx;
    mask.max_x = sx + 1;
    mask.min_y = sy;
    mask.max_y = sy + 1;

    const float t = std::isnan(tolerance) ? 0.0f : std::clamp(tolerance, 0.0f, 255.0f);
    Filler f{picture, mask, {}, int(t)};
    // Compared with the seed, not with neighbours, so a gradient cannot creep: from 100 with
    // tolerance 10, 110 is taken and 111 stops the run.
    std::copy_n(picture.at(sx, sy), 4, f.target);

    std::vector<std::pair<std::uint32_t, std::uint32_t>> stack{{sx, sy}};
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        // Rows above and below can push the same run twice; the later entry is dropped here.
        if (!f.open(x, y)) continue;
        std::uint32_t l = x, r = x;
        while (l > 0 && f.open(l - 1, y)) --l;
        while (r + 1 < picture.width && f.open(r + 1, y)) ++r;
        for (std::uint32_t i = l; i <= r; ++i) f.take(i, y);
        mask.min_x = std::min(mask.min_x, l);
        mask.max_x = std::max(mask.max_x, r + 1);
        mask.min_y = std::min(mask.min_y, y);
        mask.max_y = std::max(mask.max_y, y + 1);
        // One start per open stretch is enough, as popping widens it, even beyond l and r. Open
        // pixels 2, 3, 5 and 6 push only 2 and 5.
        auto push_runs = [&](std::uint32_t row) {
            bool in_run = false;
            for (std::uint32_t i = l; i <= r; ++i) {
                const bool ok = f.open(i, row);
                if (ok && !in_run) stack.emplace_back(i, row);
                in_run = ok;
            }
        };
        if (y > 0) push_runs(y - 1);
        if (y + 1 < picture.height) push_runs(y + 1);
    }
    return mask;
}

}  // namespace kivo::editor::render
