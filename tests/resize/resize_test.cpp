#include "resize/resize.hpp"

#include <algorithm>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "core/log.hpp"
#include "test_support/log_capture.hpp"

namespace kivo::resize {
namespace {

RgbaImage pattern(std::uint32_t w, std::uint32_t h) {
    RgbaImage img = RgbaImage::filled(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = img.at(x, y);
            p[0] = std::uint8_t((x * 37 + y * 11) % 256);
            p[1] = std::uint8_t((x * x + 3 * y) % 256);
            p[2] = std::uint8_t(((x / 3) % 2) * 255);
            p[3] = std::uint8_t(128 + (y * 5) % 128);
        }
    return img;
}

// The filters written out independently of the library.
double mitchell(double x) {
    const double a = std::fabs(x);
    if (a < 1) return (7 * a * a * a - 12 * a * a + 16.0 / 3) / 6;
    if (a < 2) return (-7.0 / 3 * a * a * a + 12 * a * a - 20 * a + 32.0 / 3) / 6;
    return 0;
}
double triangle(double x) { return std::max(0.0, 1 - std::fabs(x)); }

// Weights of output i over all inputs along one axis, normalised.
std::vector<double> reference_weights(std::uint32_t in, std::uint32_t out, std::uint32_t i, bool linear) {
    std::vector<double> w(in, 0.0);
    if (in == out) {
        w[i] = 1;
        return w;
    }
    const double scale = double(in) / out, s = std::max(1.0, scale);
    const double centre = (i + 0.5) * scale, reach = linear ? 1 : 2;
    double sum = 0;
    for (std::uint32_t j = 0; j < in; ++j) {
        const double d = (j + 0.5 - centre) / s;
        if (std::fabs(d) > reach) continue;
        w[j] = linear ? triangle(d) : mitchell(d);
        sum += w[j];
    }
    for (double& v : w) v /= sum;
    return w;
}

// The separable convolution evaluated in full, without intermediate rounding.
double reference_value(const RgbaImage& src, std::uint32_t dw, std::uint32_t dh, std::uint32_t x,
                       std::uint32_t y, int c, bool linear) {
    const auto wx = reference_weights(src.width, dw, x, linear);
    const auto wy = reference_weights(src.height, dh, y, linear);
    double v = 0;
    for (std::uint32_t j = 0; j < src.height; ++j) {
        if (wy[j] == 0) continue;
        double row = 0;
        for (std::uint32_t i = 0; i < src.width; ++i) row += wx[i] * src.at(i, j)[c];
        // The library rounds the first pass to bytes, as a plan on 8-bit pictures does.
        v += wy[j] * std::clamp(std::round(row), 0.0, 255.0);
    }
    return v;
}

TEST(Resampler, ChoosesFilterBySizeRatio) {
    struct Case {
        std::uint32_t sw, sh, dw, dh;
        Filter want;
    } cases[] = {
        {100, 100, 80, 80, Filter::Linear},    // exactly 1.25 on both axes
        {100, 100, 81, 80, Filter::Mitchell},  // width shrinks by less
        {100, 100, 40, 90, Filter::Mitchell},  // height shrinks by less
        {3840, 2160, 1920, 1080, Filter::Linear},
        {100, 100, 200, 50, Filter::Mitchell},  // enlarges one axis
        {100, 100, 100, 100, Filter::Mitchell},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(choose_filter(c.sw, c.sh, c.dw, c.dh), c.want) << c.sw << "x" << c.sh << " -> " << c.dw;
        Resampler r = make_resampler(c.sw, c.sh, c.dw, c.dh);
        ASSERT_NE(plan_filter(r), nullptr);
        EXPECT_EQ(*plan_filter(r), c.want);
    }
}

TEST(Resampler, MatchesTheConvolutionFormulas) {
    struct Case {
        std::uint32_t sw, sh, dw, dh;
    } cases[] = {{40, 30, 20, 15}, {40, 30, 31, 29}, {13, 9, 29, 20}, {40, 30, 40, 12}, {17, 30, 40, 30}};
    for (const Case& c : cases) {
        const RgbaImage src = pattern(c.sw, c.sh);
        const bool linear = choose_filter(c.sw, c.sh, c.dw, c.dh) == Filter::Linear;
        Resampler r = make_resampler(c.sw, c.sh, c.dw, c.dh);
        const RgbaImage out = resize_rgba(r, src);
        ASSERT_EQ(out.width, c.dw);
        ASSERT_EQ(out.height, c.dh);
        int worst = 0;
        for (std::uint32_t y = 0; y < c.dh; ++y)
            for (std::uint32_t x = 0; x < c.dw; ++x)
                for (int ch = 0; ch < 4; ++ch) {
                    const double want = std::clamp(reference_value(src, c.dw, c.dh, x, y, ch, linear), 0.0, 255.0);
                    worst = std::max(worst, int(std::fabs(want - out.at(x, y)[ch]) + 0.5));
                }
        EXPECT_LE(worst, 1) << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh;
    }
}

TEST(Resampler, KeepsAUniformPictureUniform) {
    for (auto [dw, dh] : {std::pair{7u, 5u}, std::pair{50u, 33u}}) {
        const RgbaImage src = RgbaImage::filled(20, 20, 0x4DFFC80A);  // (10, 200, 255, 77)
        Resampler r = make_resampler(20, 20, dw, dh);
        const RgbaImage out = resize_rgba(r, src);
        for (std::size_t i = 0; i < out.pixels.size(); i += 4) {
            ASSERT_EQ(out.pixels[i], 10);
            ASSERT_EQ(out.pixels[i + 1], 200);
            ASSERT_EQ(out.pixels[i + 2], 255);
            ASSERT_EQ(out.pixels[i + 3], 77);
        }
    }
}

TEST(Resampler, SameSizeIsAnUnfilteredCopy) {
    const RgbaImage src = pattern(23, 17);
    Resampler r = make_resampler(23, 17, 23, 17);
    EXPECT_EQ(resize_rgba(r, src), src);
}

TEST(Resampler, IsReusedAcrossFramesAndHandlesAForeignSize) {
    Resampler r = make_resampler(40, 30, 20, 15);
    const RgbaImage a = resize_rgba(r, pattern(40, 30));
    const RgbaImage b = resize_rgba(r, pattern(40, 30));
    EXPECT_EQ(a, b);
    const RgbaImage other = resize_rgba(r, pattern(64, 9));
    EXPECT_EQ(other.width, 20u);
    EXPECT_EQ(other.height, 15u);
    EXPECT_EQ(other, resize_frame(pattern(64, 9), 20, 15));
    // The kept resampler still serves its own size afterwards.
    EXPECT_EQ(resize_rgba(r, pattern(40, 30)), a);
}

TEST(Resampler, ZeroDestinationHasNoPlanButStillAnswers) {
    test_support::LogCapture log("kivo::resize");
    auto logger = log::target("kivo::resize");
    const auto level = logger->level();
    logger->set_level(spdlog::level::debug);
    for (auto [dw, dh] : {std::pair{0u, 10u}, std::pair{10u, 0u}}) {
        Resampler r = make_resampler(40, 30, dw, dh);
        EXPECT_EQ(r.plan, nullptr);
        EXPECT_EQ(plan_filter(r), nullptr);
        const RgbaImage out = resize_rgba(r, pattern(40, 30));
        EXPECT_EQ(out.width, dw);
        EXPECT_EQ(out.height, dh);
        EXPECT_TRUE(out.pixels.empty());
    }
    logger->set_level(level);
    const std::string text = log.text();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
    const auto first = text.find("debug kivo::resize: no resampling plan for (40, 30) → (0, 10): ");
    const auto second = text.find("debug kivo::resize: no resampling plan for (40, 30) → (10, 0): ");
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(second, std::string::npos) << text;
    EXPECT_LT(first, second);
}

TEST(PlainResize, AveragesWithTheTriangleKernel) {
    // A 4x1 row halved: each output pixel weighs 1/8, 3/8, 3/8, 1/8 around its centre.
    RgbaImage src;
    src.width = 4;
    src.height = 1;
    src.pixels = {0, 0, 0, 255, 80, 80, 80, 255, 160, 160, 160, 255, 240, 240, 240, 255};
    const RgbaImage out = resize_linear(src, 2, 1);
    // left: (0*1 + 0*3 + 80*3 + 160*1) / 8 with the edge pixel repeated at most once
    const auto w0 = reference_weights(4, 2, 0, true);
    const double want0 = w0[0] * 0 + w0[1] * 80 + w0[2] * 160 + w0[3] * 240;
    EXPECT_EQ(out.at(0, 0)[0], std::uint8_t(std::lround(want0)));
    EXPECT_EQ(out.at(0, 0)[3], 255);
    EXPECT_GT(out.at(1, 0)[0], out.at(0, 0)[0]);
}

TEST(PlainResize, LargeOutputsInBandsMatchTheFormula) {
    const RgbaImage src = pattern(1500, 1000);
    const RgbaImage out = resize_linear(src, 1200, 900);
    int worst = 0;
    for (std::uint32_t y = 0; y < 900; y += 7)
        for (std::uint32_t x : {0u, 611u, 1199u}) {
            const auto wx = reference_weights(1500, 1200, x, true);
            const auto wy = reference_weights(1000, 900, y, true);
            for (int c = 0; c < 4; ++c) {
                double v = 0;
                for (std::uint32_t j = 0; j < 1000; ++j) {
                    if (wy[j] == 0) continue;
                    double row = 0;
                    for (std::uint32_t i = 0; i < 1500; ++i)
                        if (wx[i] != 0) row += wx[i] * src.at(i, j)[c];
                    v += wy[j] * row;
                }
                worst = std::max(worst, int(std::lround(std::fabs(v - out.at(x, y)[c]))));
            }
        }
    EXPECT_LE(worst, 1);
}

// A plane resized as one channel gives exactly what the RGBA resize gives a
// picture carrying that plane in every channel: same weights, same rounding,
// whichever pass runs first and however many taps an output has. Its rows
// lie further apart than its width, and the output starts full of other bytes.
TEST(PlaneResampler, MatchesTheRgbaResizeOfTheSameChannel) {
    struct Case {
        const char* what;
        std::uint32_t sw, sh, dw, dh;
    };
    const Case cases[] = {
        {"shrunk both ways, columns first", 400, 240, 155, 92},
        {"shrunk tenfold: taps in several runs", 400, 240, 37, 22},
        {"shrunk twentyfold: too many taps for the runs", 400, 240, 20, 12},
        {"enlarged, rows first", 120, 70, 301, 160},
        {"the width only", 200, 50, 77, 50},
        {"the height only", 200, 120, 200, 41},
        {"shrunk a little, odd sides", 481, 271, 371, 209},
        {"the same size", 64, 32, 64, 32},
    };
    std::mt19937 random(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::ptrdiff_t stride = c.sw + 13;
        std::vector<std::uint8_t> plane(std::size_t(stride) * c.sh);
        RgbaImage rgba = RgbaImage::filled(c.sw, c.sh);
        for (std::uint32_t y = 0; y < c.sh; ++y)
            for (std::uint32_t x = 0; x < c.sw; ++x) {
                // Smooth ground with hard-edged spots, so that every filter lobe shows.
                const auto v = std::uint8_t(random() % 7 == 0 ? random() : (x * 3 + y * 2) % 256);
                plane[y * stride + x] = v;
                std::fill_n(rgba.at(x, y), 4, v);
            }
        Resampler planes = make_plane_resampler(c.sw, c.sh, c.dw, c.dh, choose_filter(c.sw, c.sh, c.dw, c.dh));
        std::vector<std::uint8_t> out(std::size_t(c.dw) * c.dh, 0xAB);
        ASSERT_TRUE(resize_plane(planes, {plane.data(), stride, c.sw, c.sh}, out));
        Resampler pictures = make_resampler(c.sw, c.sh, c.dw, c.dh);
        const RgbaImage expected = resize_rgba(pictures, rgba);
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(int(out[i]), int(expected.pixels[i * 4])) << "at " << i % c.dw << "," << i / c.dw;
    }
}

TEST(PlaneResampler, RefusesAPlaneOrOutputThatDoesNotFit) {
    Resampler planes = make_plane_resampler(100, 50, 40, 20, Filter::Linear);
    std::vector<std::uint8_t> plane(100 * 50), out(40 * 20);
    EXPECT_TRUE(resize_plane(planes, {plane.data(), 100, 100, 50}, out));
    EXPECT_FALSE(resize_plane(planes, {plane.data(), 100, 99, 50}, out));
    EXPECT_FALSE(resize_plane(planes, {plane.data(), 99, 100, 50}, out));
    EXPECT_FALSE(resize_plane(planes, {plane.data(), 100, 100, 50}, std::span(out).first(out.size() - 1)));
    Resampler rgba = make_resampler(100, 50, 40, 20);
    EXPECT_FALSE(resize_plane(rgba, {plane.data(), 100, 100, 50}, out));
}

// A source handed in a row at a time gives what resize_area gives the whole
// picture, pixel for pixel, keeping only a few filtered rows: every row of the
// area is needed (a wide crop), only the top (a tall crop, which may stop
// reading early), the output is larger than the area, or one row or column.
TEST(RowByRowResize, GivesWhatTheWholePicturesResizeGives) {
    struct Case {
        const char* name;
        std::uint32_t src_w, src_h;
        Area from;
        std::uint32_t width, height;
        Filter filter;
    };
    const Case cases[] = {
        {"wide crop, shrunk", 1280, 720, {94, 0, 1123, 720}, 468, 300, Filter::CatmullRom},
        {"tall crop, the top", 300, 1400, {0, 0, 300, 192}, 120, 77, Filter::CatmullRom},
        {"middle of the picture", 400, 300, {31, 57, 211, 133}, 50, 40, Filter::Linear},
        {"enlarged", 40, 30, {3, 4, 20, 10}, 61, 37, Filter::Mitchell},
        {"one row", 500, 9, {0, 4, 500, 1}, 77, 1, Filter::CatmullRom},
        {"one column", 9, 500, {4, 0, 1, 500}, 1, 60, Filter::CatmullRom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RgbaImage source = pattern(c.src_w, c.src_h);
        RowByRowResize rows(c.from, c.width, c.height, c.filter);
        std::uint32_t read = 0;
        for (; read < source.height && rows.wants_rows(); ++read) rows.add_row(read, source.at(0, read));
        EXPECT_LE(read, c.from.y + c.from.height) << "rows read past the area";
        EXPECT_FALSE(rows.wants_rows());
        const RgbaImage out = rows.take();
        EXPECT_EQ(out, resize_area(source, c.from, c.width, c.height, c.filter));
    }
}

// Until its last row has come, the output is not whole; nothing to resize
// wants no rows and gives an empty picture of the size asked for.
TEST(RowByRowResize, WantsRowsUntilTheOutputIsWhole) {
    const RgbaImage source = pattern(64, 64);
    RowByRowResize rows({0, 0, 64, 64}, 16, 16, Filter::CatmullRom);
    for (std::uint32_t y = 0; y < 40; ++y) rows.add_row(y, source.at(0, y));
    EXPECT_TRUE(rows.wants_rows());
    EXPECT_NE(rows.take(), resize_area(source, {0, 0, 64, 64}, 16, 16, Filter::CatmullRom));

    RowByRowResize nothing({0, 0, 0, 64}, 16, 16, Filter::CatmullRom);
    EXPECT_FALSE(nothing.wants_rows());
    nothing.add_row(0, source.at(0, 0));
    EXPECT_EQ(nothing.take(), resize_area(source, {0, 0, 0, 64}, 16, 16, Filter::CatmullRom));
}

}  // namespace
}  // namespace kivo::resize
