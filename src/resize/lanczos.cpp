#include "resize/lanczos.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "core/bands.hpp"

namespace kivo::resize {

namespace {

constexpr double kA = 3.0;

double lanczos(double x) {
    x = std::fabs(x);
    if (x < 1e-9) return 1.0;
    if (x >= kA) return 0.0;
    const double px = std::numbers::pi * x;
    return kA * std::sin(px) * std::sin(px / kA) / (px * px);
}

// For each destination index i: the first source index and its normalised
// weights, weights[start[i]] up to weights[start[i + 1]], in one flat table so
// the inner loops walk memory in order.
struct Taps {
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> start;
    std::vector<float> weights;

    std::uint32_t count(std::uint32_t i) const { return start[i + 1] - start[i]; }
    const float* of(std::uint32_t i) const { return &weights[start[i]]; }
};

Taps make_taps(std::uint32_t src, std::uint32_t dst) {
    const double scale = double(src) / double(dst);
    const double widen = std::max(scale, 1.0);
    const double support = kA * widen;
    Taps t;
    t.first.resize(dst);
    t.start.reserve(std::size_t(dst) + 1);
    std::vector<double> w;
    for (std::uint32_t i = 0; i < dst; ++i) {
        const double centre = (i + 0.5) * scale;
        const auto lo = std::uint32_t(std::clamp(std::floor(centre - support), 0.0, double(src - 1)));
        const auto hi = std::uint32_t(std::clamp(std::ceil(centre + support), 0.0, double(src)));
        w.clear();
        double sum = 0;
        for (std::uint32_t s = lo; s < hi; ++s) {
            const double v = lanczos((s + 0.5 - centre) / widen);
            w.push_back(v);
            sum += v;
        }
        t.first[i] = lo;
        t.start.push_back(std::uint32_t(t.weights.size()));
        if (sum == 0) {
            t.weights.push_back(1.0f);
            continue;
        }
        for (double v : w) t.weights.push_back(float(v / sum));
    }
    t.start.push_back(std::uint32_t(t.weights.size()));
    return t;
}

// Nearest byte: the lobes can push a value below 0 or past 255, and adding a
// half before truncating rounds without a library call per channel.
std::uint8_t to_byte(float v) { return std::uint8_t(std::clamp(v + 0.5f, 0.0f, 255.0f)); }

// Output rows [y0, y1): each row is first filtered vertically into `line`
// (one source-width row of floats, the only intermediate), then horizontally
// into the result, so nothing the size of the picture is held in floats.
void resize_rows(const RgbaImage& picture, const Taps& vt, const Taps& ht, RgbaImage& result, std::uint32_t y0,
                 std::uint32_t y1) {
    const std::size_t span = std::size_t(picture.width) * 4;
    std::vector<float> line(span);
    for (std::uint32_t y = y0; y < y1; ++y) {
        std::fill(line.begin(), line.end(), 0.0f);
        const float* w = vt.of(y);
        for (std::uint32_t k = 0; k < vt.count(y); ++k) {
            const std::uint8_t* row = picture.at(0, vt.first[y] + k);
            const float wk = w[k];
            float* out = line.data();
            for (std::size_t i = 0; i < span; ++i) out[i] += wk * float(row[i]);
        }
        std::uint8_t* out = result.at(0, y);
        for (std::uint32_t x = 0; x < result.width; ++x, out += 4) {
            float acc[4] = {0, 0, 0, 0};
            const float* wx = ht.of(x);
            const float* px = &line[std::size_t(ht.first[x]) * 4];
            for (std::uint32_t k = 0; k < ht.count(x); ++k, px += 4)
                for (int c = 0; c < 4; ++c) acc[c] += wx[k] * px[c];
            for (int c = 0; c < 4; ++c) out[c] = to_byte(acc[c]);
        }
    }
}

}  // namespace

RgbaImage resize_lanczos3(const RgbaImage& picture, std::uint32_t width, std::uint32_t height) {
    if (picture.empty() || width == 0 || height == 0) return RgbaImage::filled(width, height);
    const Taps vt = make_taps(picture.height, height);
    const Taps ht = make_taps(picture.width, width);
    RgbaImage result;
    result.width = width;
    result.height = height;
    result.pixels.resize(std::size_t(width) * height * 4);
    // Every output row is written once, by the band that owns it.
    for_row_bands(std::max(width, picture.width), height,
                  [&](std::uint32_t y0, std::uint32_t y1) { resize_rows(picture, vt, ht, result, y0, y1); });
    return result;
}

}  // namespace kivo::resize
