#include "editor/render/text/draw.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "core/cairo_ptr.hpp"
#include "editor/render/text/layout.hpp"

namespace kivo::editor::render {
namespace {

using Px = std::array<std::uint8_t, 4>;

Pixmap filled(std::uint32_t w, std::uint32_t h, Px c) {
    Pixmap p(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) p.set_rgba(x, y, c);
    return p;
}

bool same(const Pixmap& a, const Pixmap& b) {
    return a.width() == b.width() && a.height() == b.height() &&
           std::equal(a.data(), a.data() + a.stride() * a.height(), b.data());
}

int ink(const Pixmap& p) {
    int n = 0;
    for (std::uint32_t y = 0; y < p.height(); ++y)
        for (std::uint32_t x = 0; x < p.width(); ++x) n += p.rgba(x, y)[3] > 0;
    return n;
}

TEST(TextBlend, CoverageOverWhiteAndTransparent) {
    const std::uint32_t red = pack_rgba(255, 0, 0, 255);
    std::uint8_t white[4] = {255, 255, 255, 255};
    blend_coverage(white, 0.5f, red);
    EXPECT_EQ((Px{white[0], white[1], white[2], white[3]}), (Px{255, 128, 128, 255}));
    std::uint8_t clear[4] = {0, 0, 0, 0};
    blend_coverage(clear, 0.5f, red);
    EXPECT_EQ((Px{clear[0], clear[1], clear[2], clear[3]}), (Px{128, 0, 0, 128}));
    std::uint8_t full[4] = {9, 9, 9, 9};
    blend_coverage(full, 1.0f, pack_rgba(10, 20, 30, 255));
    EXPECT_EQ((Px{full[0], full[1], full[2], full[3]}), (Px{10, 20, 30, 255}));
}

TEST(RasterizeText, DrawsOpaqueInkAndNothingWhenInvisible) {
    Pixmap p = filled(120, 60, {255, 255, 255, 255});
    const Pixmap before = p;
    rasterize_text(p, 4, 4, "Hi", 40, pack_rgba(0, 0, 255, 0));
    EXPECT_TRUE(same(p, before));
    rasterize_text(p, 4, 4, "   ", 40, pack_rgba(0, 0, 255, 255));
    rasterize_text(p, 4, 4, "", 40, pack_rgba(0, 0, 255, 255));
    EXPECT_TRUE(same(p, before));
    draw_text(p, 4, 4, "  ", 40, pack_rgba(0, 0, 255, 255), Transform{1, 0, 0, 1, 5, 0});
    EXPECT_TRUE(same(p, before));

    rasterize_text(p, 4, 4, "H", 40, pack_rgba(0, 0, 255, 255));
    // The middle of the H's left stem is fully covered.
    bool found_solid = false;
    for (std::uint32_t x = 0; x < 30; ++x)
        if (p.rgba(x, 25) == Px{0, 0, 255, 255}) found_solid = true;
    EXPECT_TRUE(found_solid);
    // Nothing above the cap height's box (baseline 4 + 37.28, cap about 28 px tall).
    for (std::uint32_t x = 0; x < 120; ++x) EXPECT_EQ(p.rgba(x, 2), (Px{255, 255, 255, 255}));
}

TEST(RasterizeText, GlyphsCutByTheEdgeMatchALargerPixmap) {
    Pixmap small(30, 50), large(60, 50);
    rasterize_text(small, -10.25f, 0, "W", 40, pack_rgba(20, 200, 40, 255));
    rasterize_text(large, 19.75f, 0, "W", 40, pack_rgba(20, 200, 40, 255));
    int diff = 0;
    for (std::uint32_t y = 0; y < 50; ++y)
        for (std::uint32_t x = 0; x < 30; ++x)
            for (int c = 0; c < 4; ++c) diff = std::max(diff, std::abs(small.rgba(x, y)[c] - large.rgba(x + 30, y)[c]));
    EXPECT_LE(diff, 1);
    EXPECT_GT(ink(small), 50);
}

TEST(RasterizeText, LinesStartOneLineHeightApart) {
    Pixmap one(80, 300), two(80, 300);
    rasterize_text(one, 0, 0, "I", 100, pack_rgba(0, 0, 0, 255));
    rasterize_text(two, 0, 0, "\nI", 100, pack_rgba(0, 0, 0, 255));
    // The I's bottom sits on the baseline: 93.2 for the first line, 208.1 for the second.
    auto bottom = [](const Pixmap& p) {
        int last = -1;
        for (std::uint32_t y = 0; y < p.height(); ++y)
            for (std::uint32_t x = 0; x < p.width(); ++x)
                if (p.rgba(x, y)[3] > 128) last = int(y);
        return last;
    };
    EXPECT_EQ(bottom(one), 92);
    EXPECT_EQ(bottom(two), 207);
}

TEST(DrawText, CanvasSizeAndTransformedPlacement) {
    const auto [w, h] = measure_text("Step", 40);
    const auto [cw, ch] = text_canvas_size("Step", 40);
    EXPECT_EQ(cw, std::uint32_t(std::ceil(w + 40)));
    EXPECT_EQ(ch, std::uint32_t(std::ceil(h + 40)));

    // A translation goes through the canvas and lands near the direct drawing.
    Pixmap direct(200, 80), shifted(200, 80);
    rasterize_text(direct, 15, 10, "Step", 40, pack_rgba(0, 0, 0, 255));
    draw_text(shifted, 10, 10, "Step", 40, pack_rgba(0, 0, 0, 255), Transform{1, 0, 0, 1, 5, 0});
    long sum_d = 0, sum_s = 0, centre_d = 0, centre_s = 0;
    for (std::uint32_t y = 0; y < 80; ++y)
        for (std::uint32_t x = 0; x < 200; ++x) {
            sum_d += direct.rgba(x, y)[3], sum_s += shifted.rgba(x, y)[3];
            centre_d += long(x) * direct.rgba(x, y)[3], centre_s += long(x) * shifted.rgba(x, y)[3];
        }
    EXPECT_NEAR(double(sum_s) / sum_d, 1.0, 0.02);
    EXPECT_NEAR(double(centre_s) / sum_s, double(centre_d) / sum_d, 0.2);

    // A quarter turn clockwise about the origin puts the text below the origin, left of it.
    Pixmap turned(200, 200);
    draw_text(turned, 0, 0, "Step", 40, pack_rgba(0, 0, 0, 255), Transform{0, 1, -1, 0, 100, 20});
    int left = 0, right = 0;
    for (std::uint32_t y = 0; y < 200; ++y)
        for (std::uint32_t x = 0; x < 200; ++x)
            (x < 100 ? left : right) += turned.rgba(x, y)[3] > 0;
    EXPECT_GT(left, 200);
    EXPECT_EQ(right, 0);
}

TEST(RasterizeText, MissingGlyphBoxIsDrawn) {
    Pixmap p(60, 60);
    rasterize_text(p, 5, 5, "\u4E2D", 40, pack_rgba(0, 0, 0, 255));
    EXPECT_GT(ink(p), 40);
}

}  // namespace
}  // namespace kivo::editor::render

namespace kivo::editor::render {
namespace {

TEST(DrawText, AbsurdSizesDrawNothingInsteadOfExhaustingMemory) {
    Pixmap p(50, 50);
    rasterize_text(p, 0, 0, "W", 1e7f, pack_rgba(0, 0, 0, 255));
    draw_text(p, 0, 0, "W", 1e6f, pack_rgba(0, 0, 0, 255), Transform{0, 1, -1, 0, 10, 10});
    for (std::uint32_t y = 0; y < 50; ++y)
        for (std::uint32_t x = 0; x < 50; ++x) ASSERT_EQ(p.rgba(x, y)[3], 0);
}

}  // namespace
}  // namespace kivo::editor::render

namespace kivo::editor::render {
namespace {

TEST(PixmapDeathTest, ZeroOrTooWideIsAProgrammingError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(Pixmap(0, 5), "pixmap size");
    EXPECT_DEATH(Pixmap(5, 0), "pixmap size");
    EXPECT_DEATH(Pixmap(Pixmap::kMaxWidth + 1, 1), "pixmap size");
}

TEST(Pixmap, PremultipliesDownAndUnpremultipliesToNearest) {
    RgbaImage img;
    img.width = 2;
    img.height = 1;
    img.pixels = {200, 100, 50, 128, 10, 20, 30, 255};
    const Pixmap p = Pixmap::from_straight(img);
    EXPECT_EQ(p.rgba(0, 0), (std::array<std::uint8_t, 4>{100, 50, 25, 128}));
    EXPECT_EQ(p.rgba(1, 0), (std::array<std::uint8_t, 4>{10, 20, 30, 255}));
    const RgbaImage back = p.to_straight();
    EXPECT_EQ(back.pixels, (std::vector<std::uint8_t>{199, 100, 50, 128, 10, 20, 30, 255}));
}

// Every channel value under every alpha, each channel in its own place:
// c * a / 255 rounded down, exactly.
TEST(Pixmap, PremultipliesEveryValueUnderEveryAlpha) {
    RgbaImage img = RgbaImage::filled(256, 256);
    for (std::uint32_t a = 0; a < 256; ++a)
        for (std::uint32_t c = 0; c < 256; ++c) {
            std::uint8_t* px = img.at(c, a);
            px[0] = std::uint8_t(c), px[1] = std::uint8_t(255 - c), px[2] = std::uint8_t(c ^ 0x5a), px[3] = std::uint8_t(a);
        }
    const Pixmap p = Pixmap::from_straight(img);
    for (std::uint32_t a = 0; a < 256; ++a)
        for (std::uint32_t c = 0; c < 256; ++c) {
            const auto want = [&](std::uint32_t v) { return std::uint8_t(v * a / 255); };
            ASSERT_EQ(p.rgba(c, a), (std::array<std::uint8_t, 4>{want(c), want(255 - c), want(c ^ 0x5a), std::uint8_t(a)}))
                << c << " under " << a;
        }
}

}  // namespace
}  // namespace kivo::editor::render

namespace kivo::editor::render {
namespace {

TEST(RasterizeText, OntoACairoSurfaceWithItsOwnStride) {
    // A surface whose rows are padded: the same ink lands as in a pixmap.
    const int w = 61, h = 40;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w) + 64;
    std::vector<unsigned char> data(std::size_t(stride) * h, 0);
    const CairoSurfacePtr s(cairo_image_surface_create_for_data(data.data(), CAIRO_FORMAT_ARGB32, w, h, stride));
    rasterize_text(s.get(), 3, 2, "Ok", 28, pack_rgba(200, 10, 10, 255));
    Pixmap p(w, h);
    rasterize_text(p, 3, 2, "Ok", 28, pack_rgba(200, 10, 10, 255));
    for (int y = 0; y < h; ++y)
        ASSERT_TRUE(std::equal(p.data() + std::size_t(y) * p.stride(), p.data() + std::size_t(y + 1) * p.stride(),
                               cairo_image_surface_get_data(s.get()) +
                                   std::size_t(y) * cairo_image_surface_get_stride(s.get())))
            << y;
    EXPECT_GT(std::count_if(data.begin(), data.end(), [](unsigned char c) { return c != 0; }), 100);
}

}  // namespace
}  // namespace kivo::editor::render

namespace kivo::editor::render {
namespace {

// Rows of opaque pixels, some broken by one translucent or clear pixel at a
// run's start, end or just past it, in widths around the sixteen-pixel runs
// that are converted at once: every pixel converts as it would on its own.
TEST(Pixmap, OpaqueRunsAndStrayPixelsConvertAlike) {
    const std::uint32_t widths[] = {1, 15, 16, 17, 31, 33, 47};
    const std::uint32_t strays[] = {0, 14, 15, 16, 32};  // positions beyond the width leave a row all opaque
    const Px stray_colours[] = {{200, 100, 50, 128}, {3, 3, 3, 2}, {9, 9, 9, 0}};
    for (const std::uint32_t w : widths)
        for (const Px& stray : stray_colours) {
            RgbaImage img = RgbaImage::filled(w, std::size(strays));
            for (std::uint32_t y = 0; y < img.height; ++y)
                for (std::uint32_t x = 0; x < w; ++x) {
                    const Px c = x == strays[y] ? stray : Px{std::uint8_t(x * 11), std::uint8_t(y * 50), std::uint8_t(x ^ y), 255};
                    std::copy(c.begin(), c.end(), img.at(x, y));
                }
            const Pixmap p = Pixmap::from_straight(img);
            const RgbaImage back = p.to_straight();
            for (std::uint32_t y = 0; y < img.height; ++y)
                for (std::uint32_t x = 0; x < w; ++x) {
                    const std::uint8_t* s = img.at(x, y);
                    const auto pre = [&](int c) { return std::uint8_t(s[c] * s[3] / 255); };
                    ASSERT_EQ(p.rgba(x, y), (Px{pre(0), pre(1), pre(2), s[3]})) << w << " wide, " << x << "," << y;
                    std::uint8_t argb[4], want[4];
                    argb[kR] = pre(0), argb[kG] = pre(1), argb[kB] = pre(2), argb[kA] = s[3];
                    unpremultiply_argb32(argb, want);
                    ASSERT_TRUE(std::equal(want, want + 4, back.at(x, y))) << w << " wide, " << x << "," << y;
                }
        }
}


// A turned text drawn on a patch of its own and laid over the target gives
// the pixels that painting its canvas straight onto the target gave: on a
// translucent backdrop, at several turns and scales, and cut by every edge.
TEST(DrawText, TurnedTextOnAPatchEqualsPaintingItsCanvasDirectly) {
    const std::uint32_t w = 160, h = 120;
    Pixmap backdrop(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const auto a = std::uint8_t(96 + (x * 3 + y) % 160);
            backdrop.set_rgba(x, y, {std::uint8_t(a * (x % 7) / 7), std::uint8_t(a * (y % 5) / 5), std::uint8_t(a / 2), a});
        }
    const auto turn = [](float angle, float scale, float cx, float cy) {
        const float c = scale * std::cos(angle), s = scale * std::sin(angle);
        return Transform{c, s, -s, c, cx - c * cx + s * cy, cy - s * cx - c * cy};
    };
    struct Case {
        float x, y, size;
        Transform t;
    };
    const Case cases[] = {
        {40, 40, 30, turn(0.4f, 1, 70, 55)},     // the benchmark's turn, inside the target
        {50, 30, 24, turn(-1.3f, 1, 60, 40)},    // steep, the other way
        {10, 50, 36, turn(2.9f, 1, 20, 60)},     // nearly upside down, cut by the left edge
        {100, 90, 28, turn(0.7f, 1, 130, 100)},  // cut by the right and bottom edges
        {30, -10, 20, turn(0.2f, 1.7f, 50, 0)},  // enlarged, cut by the top edge
        {60, 40, 40, turn(1.0f, 0.4f, 80, 60)},  // shrunk
        {50, 40, 20, Transform{1, 0, 0, 1, 0.37f, 0.81f}},  // a shift by a fraction of a pixel
        {-400, -400, 20, turn(0.5f, 1, 0, 0)},   // wholly off the target
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // And a sweep of turns, where a rounding that differs shows somewhere.
    for (int k = 1; k < 24; ++k) all.push_back({float(20 + k * 5), float(30 + k * 2), 22, turn(0.26f * float(k), 1, 80, 60)});
    const std::uint32_t ink = pack_rgba(30, 200, 90, 230);
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Case& c = all[i];
        Pixmap direct = backdrop;
        const auto [cw, ch] = text_canvas_size("Wavy 9", c.size);
        const float pad = std::ceil(c.size * 0.5f);
        Pixmap canvas(cw, ch);
        rasterize_text(canvas, pad, pad, "Wavy 9", c.size, ink);
        cairo_matrix_t m = c.t.to_cairo();
        cairo_matrix_translate(&m, double(c.x) - double(pad), double(c.y) - double(pad));
        direct.paint_pixmap(canvas, m);

        Pixmap layered = backdrop;
        const std::optional<PixmapPatch> patch = turned_text_patch(w, h, c.x, c.y, "Wavy 9", c.size, ink, c.t);
        if (patch) patch->lay_over(layered);
        EXPECT_TRUE(same(direct, layered)) << "case " << i;
        EXPECT_EQ(patch.has_value(), !same(direct, backdrop)) << "case " << i;
        Pixmap drawn = backdrop;
        draw_text(drawn, c.x, c.y, "Wavy 9", c.size, ink, c.t);
        EXPECT_TRUE(same(direct, drawn)) << "case " << i;
    }
}


// A patch let go leaves its block for the next patch, which starts
// transparent all the same: laid over a picture it changes nothing.
TEST(PixmapPatch, ABlockLetGoIsTheNextPatchsAndShowsNothingOfItsLastUse) {
    Pixmap backdrop = filled(1000, 300, {20, 40, 60, 255});
    const void* first = nullptr;
    {
        PixmapPatch patch(100, 50, 900, 250);
        Pixmap ink = filled(900, 300, {200, 0, 0, 255});
        cairo_matrix_t m;
        cairo_matrix_init_rotate(&m, 0.3);
        patch.paint_pixmap(ink, m);
        Pixmap painted = backdrop;
        patch.lay_over(painted);
        ASSERT_FALSE(same(painted, backdrop));
        first = patch.storage();
    }
    const PixmapPatch next(100, 50, 900, 250);
    EXPECT_EQ(next.storage(), first);
    Pixmap laid = backdrop;
    next.lay_over(laid);
    EXPECT_TRUE(same(laid, backdrop));
}

}  // namespace
}  // namespace kivo::editor::render
