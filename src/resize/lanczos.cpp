#include "resize/lanczos.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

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

// For each destination index: the first source index and its normalised weights.
struct Taps {
    std::vector<std::uint32_t> first;
    std::vector<std::vector<float>> weights;
};

Taps make_taps(std::uint32_t src, std::uint32_t dst) {
    const double scale = double(src) / double(dst);
    const double widen = std::max(scale, 1.0);
    const double support = kA * widen;
    Taps t;
    t.first.resize(dst);
    t.weights.resize(dst);
    for (std::uint32_t i = 0; i < dst; ++i) {
        const double centre = (i + 0.5) * scale;
        const auto lo = std::uint32_t(std::clamp(std::floor(centre - support), 0.0, double(src - 1)));
        const auto hi = std::uint32_t(std::clamp(std::ceil(centre + support), 0.0, double(src)));
        std::vector<double> w;
        double sum = 0;
        for (std::uint32_t s = lo; s < hi; ++s) {
            const double v = lanczos((s + 0.5 - centre) / widen);
            w.push_back(v);
            sum += v;
        }
        t.first[i] = lo;
        for (double v : w) t.weights[i].push_back(float(sum != 0 ? v / sum : 0));
        if (sum == 0) t.weights[i].assign(1, 1.0f);
    }
    return t;
}

}  // namespace

RgbaImage resize_lanczos3(const RgbaImage& picture, std::uint32_t width, std::uint32_t height) {
    if (picture.empty() || width == 0 || height == 0) return RgbaImage::filled(width, height);
    const std::uint32_t sw = picture.width, sh = picture.height;
    // Vertical pass into floats: sw x height.
    const Taps vt = make_taps(sh, height);
    std::vector<float> mid(std::size_t(sw) * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        float* out = &mid[std::size_t(y) * sw * 4];
        const auto& w = vt.weights[y];
        for (std::size_t k = 0; k < w.size(); ++k) {
            const std::uint8_t* row = picture.at(0, vt.first[y] + std::uint32_t(k));
            for (std::size_t i = 0; i < std::size_t(sw) * 4; ++i) out[i] += w[k] * row[i];
        }
    }
    // Horizontal pass.
    const Taps ht = make_taps(sw, width);
    RgbaImage result = RgbaImage::filled(width, height);
    for (std::uint32_t y = 0; y < height; ++y) {
        const float* row = &mid[std::size_t(y) * sw * 4];
        for (std::uint32_t x = 0; x < width; ++x) {
            float acc[4] = {0, 0, 0, 0};
            const auto& w = ht.weights[x];
            for (std::size_t k = 0; k < w.size(); ++k) {
                const float* px = row + (ht.first[x] + k) * 4;
                for (int c = 0; c < 4; ++c) acc[c] += w[k] * px[c];
            }
            std::uint8_t* out = result.at(x, y);
            for (int c = 0; c < 4; ++c) out[c] = std::uint8_t(std::clamp(std::lround(acc[c]), 0l, 255l));
        }
    }
    return result;
}

}  // namespace kivo::resize
