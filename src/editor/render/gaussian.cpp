#include "editor/render/gaussian.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>

#include "core/work_pool.hpp"

namespace kivo::editor::render {

std::vector<float> gaussian_kernel(float sigma) {
    const int r = int(std::ceil(2.0f * sigma));
    std::vector<float> w(std::size_t(2 * r + 1));
    float sum = 0.0f;
    for (int i = -r; i <= r; ++i) {
        w[std::size_t(i + r)] = std::exp(-float(i * i) / (2.0f * sigma * sigma));
        sum += w[std::size_t(i + r)];
    }
    for (float& v : w) v /= sum;
    return w;
}

namespace {

// Blurs below this many multiply-adds (pixels x channels x taps) run on the
// calling thread alone. The strong blur's shrunken copy of a 4K picture is
// only some 60,000 pixels, but at fifteen taps a side it is well above.
constexpr std::uint64_t kParallelWork = 1 << 21;

struct Plane {
    std::uint8_t* data;
    std::size_t stride;  // bytes from one row to the next
    std::uint32_t width, height;
    std::size_t step;  // interleaved channels per pixel
    std::size_t row_bytes() const { return std::size_t(width) * step; }
};

// Blurs output rows [y0, y1) of the plane in place: rows first, then columns
// of the row results. Only a ring of 2r + 1 row results is kept, so the
// working memory is a few rows whatever the picture's size. Source rows
// outside [y0, y1) come from `halo` (copies taken before any band wrote),
// since neighbouring bands overwrite them. `row_finish` and `col_finish` turn
// each pass's sums into the values stored.
// A band's working rows. Every value is written before it is read, so a
// band's buffers are reused from one blur to the next as they stand.
struct BandScratch {
    std::vector<float> padded, ring, acc;
    std::vector<std::uint8_t> halo;
};

// The calling thread keeps its bands' buffers for its next blur: a 4K blur
// of strength 100 works in some 70 MB, which faulted in afresh every time
// costs more than the blur. Let go when they grow past this.
constexpr std::size_t kMaxKeptScratchBytes = std::size_t(256) << 20;
thread_local std::vector<BandScratch> kept_scratch;

std::size_t scratch_bytes(const std::vector<BandScratch>& bands) {
    std::size_t n = 0;
    for (const BandScratch& b : bands)
        n += (b.padded.capacity() + b.ring.capacity() + b.acc.capacity()) * sizeof(float) + b.halo.capacity();
    return n;
}

template <typename RowFinish, typename ColFinish>
void blur_band(const Plane& p, const std::vector<float>& w, std::uint32_t y0, std::uint32_t y1,
               const std::vector<std::uint8_t>& halo, std::uint32_t halo_first, RowFinish row_finish,
               ColFinish col_finish, BandScratch& scratch) {
    const std::size_t r = w.size() / 2, taps = w.size();
    const std::size_t row = p.row_bytes(), step = p.step;
    std::vector<float>& padded = scratch.padded;
    std::vector<float>& ring = scratch.ring;
    std::vector<float>& acc = scratch.acc;
    padded.resize((std::size_t(p.width) + 2 * r) * step);
    ring.resize(taps * row);
    acc.resize(row);
    const auto source = [&](std::uint32_t j) -> const std::uint8_t* {
        if (j >= y0 && j < y1) return p.data + std::size_t(j) * p.stride;
        return halo.data() + std::size_t(j - halo_first) * row;
    };
    const auto compute_row = [&](std::uint32_t j) {
        const std::uint8_t* src = source(j);
        for (std::size_t i = 0; i < r; ++i)
            for (std::size_t c = 0; c < step; ++c) {
                padded[i * step + c] = src[c];
                padded[(p.width + r + i) * step + c] = src[(p.width - 1) * step + c];
            }
        for (std::size_t i = 0; i < row; ++i) padded[r * step + i] = src[i];
        float* out = &ring[(j % taps) * row];
        std::fill_n(out, row, 0.0f);
        for (std::size_t k = 0; k < taps; ++k) {
            const float wk = w[k];
            const float* in = padded.data() + k * step;
            for (std::size_t i = 0; i < row; ++i) out[i] += wk * in[i];
        }
        for (std::size_t i = 0; i < row; ++i) out[i] = row_finish(out[i]);
    };
    const auto clamp_row = [&](std::int64_t j) {
        return std::uint32_t(std::clamp<std::int64_t>(j, 0, std::int64_t(p.height) - 1));
    };
    std::uint32_t next = clamp_row(std::int64_t(y0) - std::int64_t(r));
    for (std::uint32_t y = y0; y < y1; ++y) {
        const std::uint32_t last = clamp_row(std::int64_t(y) + std::int64_t(r));
        while (next <= last) compute_row(next++);
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (std::size_t k = 0; k < taps; ++k) {
            const std::uint32_t sy = clamp_row(std::int64_t(y) + std::int64_t(k) - std::int64_t(r));
            const float* in = &ring[(sy % taps) * row];
            const float wk = w[k];
            for (std::size_t i = 0; i < row; ++i) acc[i] += wk * in[i];
        }
        std::uint8_t* out = p.data + std::size_t(y) * p.stride;
        for (std::size_t i = 0; i < row; ++i) out[i] = col_finish(acc[i]);
    }
}

// Splits a large plane into bands of rows, one per processor of the work
// pool; a small one is blurred on the calling thread.
template <typename RowFinish, typename ColFinish>
void blur_bytes(const Plane& p, float sigma, RowFinish row_finish, ColFinish col_finish) {
    const std::vector<float> w = gaussian_kernel(sigma);
    const auto r = std::uint32_t(w.size() / 2);
    const std::uint32_t cores = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    std::uint32_t bands = std::uint64_t(p.width) * p.height * p.step * w.size() >= kParallelWork ? cores : 1;
    // A band works out r rows above and below its own again: at least 4r rows keep that under half.
    bands = std::max(1u, std::min(bands, p.height / std::max(16u, 4 * r)));

    // Each band's halo: the r rows above and below it, copied before anyone writes.
    struct Band {
        std::uint32_t y0, y1, halo_first;
        BandScratch* scratch;
        std::vector<std::uint8_t>& halo() const { return scratch->halo; }
    };
    if (kept_scratch.size() < bands) kept_scratch.resize(bands);
    std::vector<Band> plan(bands);
    const std::size_t row = p.row_bytes();
    for (std::uint32_t i = 0; i < bands; ++i) {
        Band& b = plan[i];
        b.scratch = &kept_scratch[i];
        b.y0 = std::uint32_t(std::uint64_t(p.height) * i / bands);
        b.y1 = std::uint32_t(std::uint64_t(p.height) * (i + 1) / bands);
        b.halo_first = b.y0 >= r ? b.y0 - r : 0;
        const std::uint32_t halo_last = std::min(p.height, b.y1 + r);
        // Only the rows outside the band are read from the halo; those are all copied.
        b.halo().resize(std::size_t(halo_last - b.halo_first) * row);
        for (std::uint32_t j = b.halo_first; j < halo_last; ++j)
            if (j < b.y0 || j >= b.y1)
                std::copy_n(p.data + std::size_t(j) * p.stride, row, &b.halo()[std::size_t(j - b.halo_first) * row]);
    }
    run_parts(bands, [&](std::uint32_t i) {
        const Band& b = plan[i];
        blur_band(p, w, b.y0, b.y1, b.halo(), b.halo_first, row_finish, col_finish, *b.scratch);
    });
    if (scratch_bytes(kept_scratch) > kMaxKeptScratchBytes) kept_scratch.clear();
}

}  // namespace

void gaussian_blur_rgba(RgbaImage& picture, float sigma) {
    gaussian_blur_rgba_area(picture, 0, 0, picture.width, picture.height, sigma);
}

void gaussian_blur_rgba_area(RgbaImage& picture, std::uint32_t x0, std::uint32_t y0, std::uint32_t width,
                             std::uint32_t height, float sigma) {
    if (width == 0 || height == 0 || !(sigma > 0.0f)) return;
    blur_bytes(
        Plane{picture.at(x0, y0), std::size_t(picture.width) * 4, width, height, 4}, sigma, [](float v) { return v; },
        [](float v) { return std::uint8_t(std::clamp(v + 0.5f, 0.0f, 255.0f)); });
}

void gaussian_blur_mask(std::vector<std::uint8_t>& mask, std::uint32_t width, std::uint32_t height, float sigma) {
    if (width == 0 || height == 0 || !(sigma > 0.0f)) return;
    const auto truncate = [](float v) { return std::trunc(std::clamp(v, 0.0f, 255.0f)); };
    blur_bytes(Plane{mask.data(), width, width, height, 1}, sigma, truncate, [&](float v) { return std::uint8_t(truncate(v)); });
}

}  // namespace kivo::editor::render
