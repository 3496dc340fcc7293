#include "resize/lanczos.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace kivo::resize {
namespace {

// The first version of the still-picture resize, kept as the reference: a
// full float picture between the vertical and the horizontal pass, lround at
// the end, one thread. The faster version must agree with it within one step
// of rounding per channel.
namespace reference {

double lanczos(double x) {
    x = std::fabs(x);
    if (x < 1e-9) return 1.0;
    if (x >= 3.0) return 0.0;
    const double px = std::numbers::pi * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

struct Taps {
    std::vector<std::uint32_t> first;
    std::vector<std::vector<float>> weights;
};

Taps make_taps(std::uint32_t src, std::uint32_t dst) {
    const double scale = double(src) / double(dst);
    const double widen = std::max(scale, 1.0);
    const double support = 3.0 * widen;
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

RgbaImage resize(const RgbaImage& picture, std::uint32_t width, std::uint32_t height) {
    const std::uint32_t sw = picture.width, sh = picture.height;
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

}  // namespace reference

// Hard edges and fine stripes, so the kernel's negative lobes ring and the
// clamping at 0 and 255 is exercised; alpha varies too.
RgbaImage pattern(std::uint32_t w, std::uint32_t h) {
    RgbaImage img = RgbaImage::filled(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = img.at(x, y);
            p[0] = std::uint8_t((x * 37 + y * 11) % 256);
            p[1] = std::uint8_t(((x / 2 + y / 3) % 2) * 255);
            p[2] = std::uint8_t((x * x + 7 * y) % 256);
            p[3] = std::uint8_t(x % 5 == 0 ? 0 : 128 + (y * 5) % 128);
        }
    return img;
}

// Largest difference of one channel between two pictures of the same size.
int max_difference(const RgbaImage& a, const RgbaImage& b) {
    int worst = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) worst = std::max(worst, std::abs(a.pixels[i] - b.pixels[i]));
    return worst;
}

struct Case {
    std::uint32_t sw, sh, dw, dh;
};

// Odd and even sizes, single rows and columns, up and down on each axis, and
// pictures large enough to be split over threads (above a million pixels).
const Case kCases[] = {
    {1, 1, 1, 1},       {1, 1, 3, 2},       {3, 3, 2, 2},        {4, 4, 6, 6},      {7, 5, 11, 8},
    {9, 13, 4, 7},      {1, 40, 1, 60},     {1, 41, 1, 20},      {40, 1, 60, 1},    {41, 1, 20, 1},
    {1, 50, 3, 75},     {50, 1, 75, 3},     {16, 9, 24, 14},     {33, 17, 16, 8},   {64, 48, 17, 200},
    {200, 17, 31, 90},  {101, 99, 152, 149}, {640, 360, 960, 540}, {1280, 720, 1920, 1080},
    {1920, 1080, 960, 540}, {3, 2000, 5, 700}, {2001, 3, 999, 7},
};

TEST(LanczosResize, AgreesWithTheReferenceWithinRoundingForEverySize) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
        const RgbaImage src = pattern(c.sw, c.sh);
        const RgbaImage ours = resize_lanczos3(src, c.dw, c.dh);
        ASSERT_EQ(ours.width, c.dw);
        ASSERT_EQ(ours.height, c.dh);
        ASSERT_EQ(ours.pixels.size(), std::size_t(c.dw) * c.dh * 4);
        EXPECT_LE(max_difference(ours, reference::resize(src, c.dw, c.dh)), 1);
    }
}

TEST(LanczosResize, KeepsAUniformPictureExactly) {
    for (const Case& c : {Case{5, 3, 8, 5}, Case{1500, 800, 2250, 1200}, Case{9, 1, 2, 1}}) {
        const RgbaImage src = RgbaImage::filled(c.sw, c.sh, 0x80FF4010);
        EXPECT_EQ(resize_lanczos3(src, c.dw, c.dh), RgbaImage::filled(c.dw, c.dh, 0x80FF4010));
    }
}

TEST(LanczosResize, EmptyInputOrOutputGivesATransparentPictureOfTheAskedSize) {
    EXPECT_EQ(resize_lanczos3(RgbaImage{}, 3, 2), RgbaImage::filled(3, 2));
    EXPECT_EQ(resize_lanczos3(pattern(4, 4), 0, 2), RgbaImage::filled(0, 2));
    EXPECT_EQ(resize_lanczos3(pattern(4, 4), 2, 0), RgbaImage::filled(2, 0));
}

}  // namespace
}  // namespace kivo::resize
