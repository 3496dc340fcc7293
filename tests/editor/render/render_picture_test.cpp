#include "editor/render/render_picture.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <gtest/gtest.h>
#include <thread>

#include "editor/render/draw_annotation.hpp"
#include "editor/render/fixtures.hpp"
#include "editor/render/pixel_effects.hpp"
#include "editor/render/text/pixmap.hpp"

namespace kivo::editor::render {
namespace {

using testing::px;
using testing::Rgba;

model::Effects no_effects() { return {0.0f, {0, 0, 0, 255}, false}; }

TEST(RenderPicture, NoMarksKeepsOpaquePixelsAndRoundsTranslucentOnes) {
    const RgbaImage opaque = testing::gradient(33, 21);
    EXPECT_EQ(render_picture(opaque, {}, no_effects()), opaque);

    RgbaImage img = testing::solid(3, 1, {0, 0, 0, 0});
    const Rgba in[] = {{200, 100, 50, 128}, {3, 3, 3, 2}, {9, 9, 9, 0}};
    for (int i = 0; i < 3; ++i) std::copy_n(in[i].data(), 4, img.at(std::uint32_t(i), 0));
    const RgbaImage out = render_picture(img, {}, no_effects());
    EXPECT_EQ(px(out, 0, 0), (Rgba{199, 100, 50, 128}));
    EXPECT_EQ(px(out, 1, 0), (Rgba{0, 0, 0, 2}));
    EXPECT_EQ(px(out, 2, 0), (Rgba{0, 0, 0, 0}));
}

// With nothing drawn the picture goes through the premultiplied form a row at
// a time: the same as through a pixmap of the whole picture, for every size
// and alpha (the row bands split tall pictures over threads).
TEST(RenderPicture, NoMarksGiveWhatAWholePixmapGives) {
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{1, 1}, {3, 5}, {257, 2}, {1, 300}, {640, 480}};
    std::uint32_t seed = 7;
    for (const auto& [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        RgbaImage picture = testing::gradient(w, h);
        for (std::uint8_t& byte : picture.pixels) byte = std::uint8_t((seed = seed * 1103515245 + 12345) >> 16);
        EXPECT_EQ(render_picture(picture, {}, no_effects()), Pixmap::from_straight(picture).to_straight());
    }
}

// With effect marks the picture's working copy is reused for the finished
// picture, old pixels and all; every pixel must still come out as if drawn
// on a fresh buffer: the same as the effects applied first and the rest
// rendered without them. Two different pictures go through one after the
// other, opaque and translucent, with and without border and shadow.
TEST(RenderPicture, ReusedBufferShowsNothingOfTheWorkingCopy) {
    using model::Kind;
    const std::vector marks{
        testing::mark(Kind::Blur{{5, 5}, {300, 200}, model::BlurStyle::Gaussian, 80}),
        testing::mark(Kind::Rect{{20, 20}, {120, 90}}, {0, 0, 255, 160}, 6),
        testing::mark(Kind::Blur{{150, 10}, {290, 150}, model::BlurStyle::Pixelate, 60}),
        testing::mark(Kind::Spotlight{{40, 40}, {200, 160}}),
        testing::mark(Kind::Arrow{{10, 180}, {280, 30}}, {0, 200, 0, 255}, 5),
    };
    const std::vector drawn{marks[1], marks[4]};
    const RgbaImage pictures[] = {
        testing::gradient(301, 203),
        testing::generated(301, 203, [](std::uint32_t x, std::uint32_t y) {
            return Rgba{std::uint8_t(255 - x), 90, std::uint8_t(y), std::uint8_t(x < 150 ? 0 : (x * y) % 256)};
        }),
    };
    const model::Effects looks[] = {
        {0, {0, 0, 0, 255}, false}, {7, {250, 250, 0, 255}, false},
        {0, {0, 0, 0, 255}, true},  {7, {250, 250, 0, 128}, true},
    };
    for (const model::Effects& look : looks)
        for (const RgbaImage& picture : pictures) {
            const RgbaImage got = render_picture(picture, marks, look);
            const RgbaImage want = render_picture(apply_pixel_effects(picture, marks), drawn, look);
            EXPECT_EQ(got, want) << "border " << look.border_width << " shadow " << look.shadow << " alpha "
                                 << int(picture.at(0, 0)[3]);
        }
}

// A strong Gaussian blur that is the only effect is enlarged straight into
// the pixmap, a row at a time: the same as blurring a copy of the picture
// first, whether its region is the whole picture, a part of it or cut by its
// edges, on opaque and translucent pixels.
TEST(RenderPicture, ABlurAloneGoesStraightIntoThePixmapAsThroughACopy) {
    using model::Kind;
    struct Case {
        model::P a, b;
        float strength;
    };
    const Case cases[] = {
        {{0, 0}, {300, 200}, 100},   // the whole picture, shrunk three times
        {{37, 21}, {251, 180}, 100}, // a part, with picture on every side
        {{-50, 120}, {90, 400}, 70}, // cut by the left and bottom edges
        {{10, 10}, {200, 150}, 30},  // weak: blurred where it lies, through a copy
        {{5, 5}, {6, 100}, 100},     // one column wide: nothing to shrink
    };
    const RgbaImage picture = testing::generated(300, 200, [](std::uint32_t x, std::uint32_t y) {
        return Rgba{std::uint8_t(x * 7), std::uint8_t(y * 5), std::uint8_t(x ^ y), std::uint8_t(y < 90 ? 255 : (x * 3 + y) % 256)};
    });
    const model::Annotation arrow = testing::mark(Kind::Arrow{{10, 180}, {280, 30}}, {0, 200, 0, 255}, 5);
    for (const Case& c : cases) {
        const std::vector marks{testing::mark(Kind::Blur{c.a, c.b, model::BlurStyle::Gaussian, c.strength}), arrow};
        const RgbaImage want = render_picture(apply_pixel_effects(picture, marks), std::vector{arrow}, no_effects());
        EXPECT_EQ(render_picture(picture, marks, no_effects()), want) << c.a.x << "," << c.a.y << " strength " << c.strength;
    }
}

TEST(Border, WidthRoundsHalvesAwayFromZero) {
    struct Case {
        float width;
        std::uint32_t pixels;
    } cases[] = {{0.4f, 0}, {0.5f, 1}, {2.5f, 3}, {-3, 0}, {std::nanf(""), 0}, {1e12f, 4294967295u}};
    for (const Case& c : cases) EXPECT_EQ(border_pixels(c.width), c.pixels) << c.width;
}

TEST(Border, TransparentPixelsShowTheBorderColour) {
    const RgbaImage img = testing::generated(10, 6, [](std::uint32_t x, std::uint32_t) {
        return x < 5 ? Rgba{0, 0, 0, 0} : x == 5 ? Rgba{0, 0, 255, 128} : Rgba{0, 255, 0, 255};
    });
    const RgbaImage out = render_picture(img, {}, {2.5f, {255, 0, 0, 255}, false});
    ASSERT_EQ(out.width, 16u);
    ASSERT_EQ(out.height, 12u);
    EXPECT_EQ(px(out, 0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(px(out, 3 + 2, 3 + 2), (Rgba{255, 0, 0, 255}));  // transparent half
    EXPECT_EQ(px(out, 3 + 9, 3 + 2), (Rgba{0, 255, 0, 255}));
    // The translucent column blended by the over formula, in f32 and truncated; it stays opaque.
    const float ta = 128 / 255.0f;
    const auto ch = [&](float t, float u) { return std::uint8_t(255.0f * ((t / 255 * ta + u / 255 * (1 - ta)) / 1.0f)); };
    EXPECT_EQ(px(out, 3 + 5, 3), (Rgba{ch(0, 255), 0, ch(255, 0), 255}));
}

TEST(Shadow, MarginsFollowThePictureSize) {
    struct Case {
        std::uint32_t w, h, m, d;
    } cases[] = {{1000, 600, 25, 8}, {100, 100, 12, 4}, {4000, 3000, 48, 16}, {1020, 620, 25, 8}};
    for (const Case& c : cases) {
        EXPECT_EQ(shadow_margin(c.w, c.h), c.m);
        EXPECT_EQ(shadow_drop(c.m), c.d);
    }
}

TEST(Shadow, GrowsThePictureAndKeepsItAtTheMargin) {
    const RgbaImage img = testing::gradient(1000, 600);
    const RgbaImage out = render_picture(img, {}, {0, {0, 0, 0, 255}, true});
    EXPECT_EQ(out.width, 1050u);
    EXPECT_EQ(out.height, 650u);
    EXPECT_EQ(px(out, 25, 25), px(img, 0, 0));
    EXPECT_EQ(px(out, 25 + 999, 25 + 599), px(img, 999, 599));

    const RgbaImage bordered = render_picture(img, {}, {10, {255, 255, 255, 255}, true});
    EXPECT_EQ(bordered.width, 1070u);
    EXPECT_EQ(bordered.height, 670u);
    EXPECT_EQ(px(bordered, 35, 35), px(img, 0, 0));
    EXPECT_EQ(px(bordered, 25, 25), (Rgba{255, 255, 255, 255}));
}

// One blur pass along a line, as the rule gives it: edge samples repeated, truncated to a byte.
std::vector<double> blur_line(const std::vector<double>& v, double sigma) {
    const int r = int(std::ceil(2 * float(sigma)));
    std::vector<double> w;
    double sum = 0;
    for (int i = -r; i <= r; ++i) sum += w.emplace_back(std::exp(-(i * i) / (2 * sigma * sigma)));
    std::vector<double> out(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        double acc = 0;
        for (int k = -r; k <= r; ++k)
            acc += w[std::size_t(k + r)] / sum * v[std::size_t(std::clamp<long>(long(i) + k, 0, long(v.size()) - 1))];
        out[i] = std::trunc(std::clamp(acc, 0.0, 255.0));
    }
    return out;
}

TEST(Shadow, IsTheBlurredShapeMovedDownAtFortyFivePercent) {
    const RgbaImage img = testing::solid(100, 100, {10, 20, 30, 255});
    const RgbaImage out = render_picture(img, {}, {0, {0, 0, 0, 255}, true});
    ASSERT_EQ(out.width, 124u);
    const std::uint32_t m = 12, d = 4, n = 124;
    // The mask is separable here (a square), so rows then columns of the reference are exact.
    std::vector<double> row(n, 0), col(n, 0);
    for (std::uint32_t i = 0; i < 100; ++i) row[m + i] = 255, col[m + d + i] = 1;
    const auto brow = blur_line(row, 4.0);
    int worst = 0;
    for (std::uint32_t x : {0u, 3u, 8u, 12u, 60u, 110u, 115u, 123u}) {
        std::vector<double> column(n);
        for (std::uint32_t y = 0; y < n; ++y) column[y] = col[y] * brow[x];
        const auto bcol = blur_line(column, 4.0);
        for (std::uint32_t y = 0; y < n; ++y) {
            const bool inside = x >= m && x < m + 100 && y >= m && y < m + 100;
            if (inside) {
                ASSERT_EQ(px(out, x, y), (Rgba{10, 20, 30, 255}));
                continue;
            }
            const auto want = int(std::floor(std::min(255.0, bcol[y] * 0.45)));
            worst = std::max(worst, std::abs(int(px(out, x, y)[3]) - want));
            ASSERT_EQ(px(out, x, y)[0], 0);
        }
    }
    EXPECT_LE(worst, 1);
    // Moved down, not sideways: more shadow below than above.
    EXPECT_GT(px(out, 60, 118)[3], px(out, 60, 5)[3]);
    EXPECT_NEAR(px(out, 5, 60)[3], px(out, 118, 60)[3], 1);
}

// An opaque picture takes a shortcut for its shadow; one translucent pixel in
// the middle (its shadow hidden under the picture) takes the general way.
// Both must give the same pixels everywhere else.
TEST(Shadow, OpaqueShortcutMatchesTheGeneralWay) {
    for (const model::Effects effects : {model::Effects{0, {0, 0, 0, 255}, true}, model::Effects{9, {200, 0, 0, 255}, true}}) {
        const RgbaImage opaque = testing::gradient(1500, 900);
        RgbaImage marked = opaque;
        marked.at(750, 450)[3] = 254;
        const RgbaImage a = render_picture(opaque, {}, effects), b = render_picture(marked, {}, effects);
        ASSERT_EQ(a.width, b.width);
        const std::uint32_t b2 = 2 * border_pixels(effects.border_width);
        const std::uint32_t at = shadow_margin(1500 + b2, 900 + b2) + b2 / 2;
        std::size_t differing = 0;
        for (std::uint32_t y = 0; y < a.height; ++y)
            for (std::uint32_t x = 0; x < a.width; ++x)
                if (px(a, x, y) != px(b, x, y)) {
                    ++differing;
                    EXPECT_EQ(x, at + 750);
                    EXPECT_EQ(y, at + 450);
                }
        EXPECT_LE(differing, 1u);
    }
}

TEST(RenderPicture, DrawsAcrossRasteriserTiles) {
    // Taller than one cairo surface: marks crossing row 32767 must draw on both sides.
    const RgbaImage tall = testing::solid(20, 33000, {255, 255, 255, 255});
    const model::Annotation line = testing::mark(model::Kind::Line{{10, 32000}, {10, 33500}}, {255, 0, 0, 255}, 4);
    auto picture = std::make_shared<RgbaImage>(testing::solid(2, 2, {0, 0, 255, 255}));
    const model::Annotation image = testing::mark(model::Kind::Image{{0, 32700}, 6, 200, picture});
    const RgbaImage out = render_picture(tall, std::vector{line, image}, {0, {0, 0, 0, 255}, false});
    EXPECT_EQ(px(out, 10, 32760), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(px(out, 10, 32780), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(px(out, 10, 32999), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(px(out, 15, 32780), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(px(out, 3, 32760), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(px(out, 3, 32800), (Rgba{0, 0, 255, 255}));
}

// Turned texts are drawn aside on helpers while the pixmap is made, and laid
// over it in their turn: the same as drawing every mark in list order, marks
// above and below them and an effect under them included.
TEST(RenderPicture, TextsDrawnAsideComeOutAsDrawnInTurn) {
    using model::Kind;
    const auto turned = [](model::Annotation a, float rotation) {
        a.rotation = rotation;
        return a;
    };
    const std::vector marks{
        testing::mark(Kind::Blur{{0, 0}, {150, 100}, model::BlurStyle::Gaussian, 40}),
        testing::mark(Kind::Rect{{30, 30}, {200, 120}}, {0, 0, 255, 160}, 6),
        turned(testing::mark(Kind::Text{{40, 50}, "Under", 30, true}, {255, 214, 0, 255}), 0.4f),
        testing::mark(Kind::Line{{10, 150}, {230, 10}}, {0, 200, 0, 200}, 9),
        turned(testing::mark(Kind::Text{{60, 70}, "Over\nit all", 26, false}, {200, 30, 60, 220}), -2.2f),
        testing::mark(Kind::Text{{5, 5}, "Upright", 18, false}),
        turned(testing::mark(Kind::Text{{200, 130}, "Edge", 40, false}, {20, 20, 20, 255}), 1.1f),
    };
    const RgbaImage picture = testing::generated(240, 160, [](std::uint32_t x, std::uint32_t y) {
        return Rgba{std::uint8_t(x), std::uint8_t(y * 3 / 2), std::uint8_t(x ^ y), std::uint8_t(x < 60 ? 120 : 255)};
    });
    Pixmap in_turn = Pixmap::from_straight(apply_pixel_effects(picture, marks));
    for (const model::Annotation& a : marks) draw_annotation(in_turn, a);
    EXPECT_EQ(render_picture(picture, marks, no_effects()), in_turn.to_straight());
}

// Marks of every drawn kind over a w x h picture, some translucent, crossing
// one another and the picture's rows, a turned text among them.
std::vector<model::Annotation> marks_across(float w, float h) {
    using model::Kind;
    const auto at = [&](float fx, float fy) { return model::P{fx * w, fy * h}; };
    return {
        testing::mark(Kind::Rect{at(.1f, .1f), at(.6f, .5f)}, {0, 0, 255, 160}, 9),
        testing::mark(Kind::Rect{at(.5f, .6f), at(.9f, .95f)}, {30, 160, 60, 255}, 4, true),
        testing::mark(Kind::Ellipse{at(.2f, .3f), at(.8f, .9f)}, {235, 59, 52, 200}, 7),
        testing::mark(Kind::Arrow{at(.05f, .9f), at(.7f, .2f)}, {235, 59, 52, 255}, 6),
        testing::mark(Kind::Line{at(.9f, .05f), at(.1f, .95f)}, {0, 200, 0, 200}, 3),
        testing::mark(Kind::Pen{{at(.1f, .5f), at(.3f, .2f), at(.5f, .7f), at(.9f, .3f)}}, {20, 20, 20, 255}, 5),
        testing::mark(Kind::Highlight{{at(.1f, .45f), at(.9f, .45f)}}, {255, 214, 0, 255}, 6),
        testing::mark(Kind::Text{at(.15f, .2f), "Across\nthe rows", .12f * h, true}, {40, 90, 230, 255}),
        testing::mark(Kind::Text{at(.4f, .55f), "Upright", .08f * h, false}, {200, 30, 60, 220}),
        testing::mark(Kind::Text{at(.3f, .35f), "Turned", .1f * h, false}, {20, 20, 20, 255}, 4, false, 0.4f),
        testing::mark(Kind::Step{at(.75f, .25f), 3, .06f * h}, {235, 59, 52, 255}),
        testing::mark(Kind::Stamp{at(.25f, .75f), .15f * h, model::StampShape::Star}, {255, 214, 0, 255}, 4, false, 0.3f),
    };
}

bool same_pixels(const Pixmap& a, const Pixmap& b, std::uint32_t y0, std::uint32_t y1) {
    return std::equal(a.data() + y0 * a.stride(), a.data() + y1 * a.stride(), b.data() + y0 * b.stride());
}

// Marks drawn on a pixmap's rows a band at a time come out as drawn on the
// whole pixmap at once, and drawing on some rows leaves all others as they were.
TEST(Pixmap, MarksDrawnOnItsRowsComeOutAsOnTheWholePixmap) {
    const RgbaImage picture = testing::gradient(400, 300);
    const std::vector marks = marks_across(400, 300);
    Pixmap whole = Pixmap::from_straight(picture);
    for (const model::Annotation& a : marks) draw_annotation(whole, a);
    for (std::uint32_t band : {3u, 64u, 299u}) {
        Pixmap banded = Pixmap::from_straight(picture);
        for (std::uint32_t y0 = 0; y0 < 300; y0 += band) {
            Pixmap rows = banded.rows(y0, std::min(300u, y0 + band));
            for (const model::Annotation& a : marks) draw_annotation(rows, a);
        }
        EXPECT_TRUE(same_pixels(banded, whole, 0, 300)) << "bands of " << band << " rows";
    }
    const Pixmap untouched = Pixmap::from_straight(picture);
    Pixmap some = Pixmap::from_straight(picture);
    Pixmap rows = some.rows(100, 140);
    for (const model::Annotation& a : marks) draw_annotation(rows, a);
    EXPECT_TRUE(same_pixels(some, untouched, 0, 100));
    EXPECT_TRUE(same_pixels(some, whole, 100, 140));
    EXPECT_TRUE(same_pixels(some, untouched, 140, 300));
}

// A picture large enough to be worked on in bands, each band making its
// pixmap rows, drawing the marks on them and laying them down: the same as
// every mark drawn in turn on the whole pixmap, under the picture-wide
// effects too, and with marks that are drawn on the whole pixmap instead.
TEST(RenderPicture, BandsGiveWhatDrawingOnTheWholePixmapGives) {
    using model::Kind;
    const std::uint32_t w = 1280, h = 900;
    const RgbaImage picture = testing::gradient(w, h);
    std::vector<model::P> zigzag;
    for (int i = 0; i < 1500; ++i) zigzag.push_back({float(i % 2 ? 1200 : 80), float(i) * 0.6f});
    const auto placed = std::make_shared<RgbaImage>(testing::gradient(90, 60));
    const std::vector costly{testing::mark(Kind::Pen{zigzag}, {0, 0, 200, 255}, 3),
                             testing::mark(Kind::Image{{500, 200}, 300, 420, placed})};
    struct Case {
        const char* name;
        bool blurred, costly;
        model::Effects effects;
    };
    const Case cases[] = {
        {"marks", false, false, no_effects()},
        {"over a blur", true, false, no_effects()},
        {"with a border", true, false, {7, {30, 30, 30, 255}, false}},
        {"with a border and a shadow", true, false, {12, {30, 30, 30, 255}, true}},
        {"with a shadow", false, false, {0, {0, 0, 0, 255}, true}},
        {"costly marks", true, true, {12, {30, 30, 30, 255}, true}},
    };
    for (const Case& c : cases) {
        std::vector marks = marks_across(float(w), float(h));
        if (c.blurred) marks.insert(marks.begin(), testing::mark(Kind::Blur{{0, 0}, {float(w), float(h)}, model::BlurStyle::Gaussian, 100}));
        if (c.costly) marks.insert(marks.begin() + 5, costly.begin(), costly.end());
        Pixmap in_turn = Pixmap::from_straight(apply_pixel_effects(picture, marks));
        for (const model::Annotation& a : marks) draw_annotation(in_turn, a);
        // The picture is opaque, so its straight form goes back to the same pixmap.
        const RgbaImage want = render_picture(in_turn.to_straight(), {}, c.effects);
        EXPECT_EQ(render_picture(picture, marks, c.effects), want) << c.name;
    }
}

TEST(RenderPicture, ConcurrentCallsAgree) {
    const std::vector marks{
        testing::mark(model::Kind::Text{{5, 5}, "Both \xd7\x90 threads", 20, true}, {40, 90, 230, 255}),
        testing::mark(model::Kind::Stamp{{60, 40}, 40, model::StampShape::Lock}, {255, 214, 0, 255}, 4, false, 0.3f)};
    const RgbaImage base = testing::gradient(120, 80);
    RgbaImage a, b;
    std::thread t1([&] { a = render_picture(base, marks, {3, {0, 0, 0, 255}, true}); });
    std::thread t2([&] { b = render_picture(base, marks, {3, {0, 0, 0, 255}, true}); });
    t1.join();
    t2.join();
    EXPECT_EQ(a, b);
    EXPECT_NE(a, render_picture(base, {}, {3, {0, 0, 0, 255}, true}));
}

// A thread lets go of a large pixmap and its next one of that size draws on
// the same memory: cleared when made empty, holding only the new picture when
// made from one.
TEST(Pixmap, ALargeBlockLetGoIsTheThreadsNextAndShowsNothingOfItsLastUse) {
    const std::uint8_t* first = nullptr;
    {
        Pixmap used(1024, 1024);
        first = used.data();
        std::fill_n(used.data(), used.stride() * used.height(), std::uint8_t(0xAB));
    }
    {
        const Pixmap cleared(1024, 1024);
        EXPECT_EQ(cleared.data(), first);
        EXPECT_EQ(std::count(cleared.data(), cleared.data() + cleared.stride() * cleared.height(), 0),
                  std::ptrdiff_t(cleared.stride() * cleared.height()));
    }
    const RgbaImage picture = testing::gradient(1000, 1000);
    const Pixmap made = Pixmap::from_straight(picture);
    EXPECT_EQ(made.data(), first);
    EXPECT_EQ(made.to_straight(), picture);
}

// Straight pixels written into a pixmap in its own byte order and
// premultiplied where they lie come out as premultiplied from RGBA bytes:
// every alpha, in runs of sixteen that are opaque, mixed or clear, and in the
// pixels after the last whole run.
TEST(Pixmap, PremultipliedWhereTheyLieAsFromStraightBytes) {
    const std::uint32_t w = 16 * 20 + 7;
    RgbaImage straight = testing::generated(w, 3, [](std::uint32_t x, std::uint32_t y) {
        const auto alpha = std::uint8_t(y == 0 ? x : y == 1 ? (x / 16 % 2 ? 255 : x * 37) : (x < 320 ? 255 : x * 11));
        return Rgba{std::uint8_t(x * 5 + y), std::uint8_t(255 - x), std::uint8_t(x * 13), alpha};
    });
    Pixmap want(w, 3), got(w, 3);
    for (std::uint32_t y = 0; y < 3; ++y) {
        want.premultiply_into(0, y, straight.at(0, y), w);
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint8_t* s = straight.at(x, y);
            std::uint8_t* d = got.data() + std::size_t(y) * got.stride() + std::size_t(x) * 4;
            d[kR] = s[0], d[kG] = s[1], d[kB] = s[2], d[kA] = s[3];
        }
        got.premultiply_in_place(0, y, w);
    }
    EXPECT_TRUE(std::equal(got.data(), got.data() + got.stride() * 3, want.data()));
}

// One thread rendering picture after picture into one buffer, as a save
// worker does: each result is the one a fresh thread with fresh memory gives,
// and the buffer keeps its memory once it is large enough.
TEST(RenderPicture, ABufferRenderedIntoAgainShowsNothingOfItsLastUse) {
    using model::Kind;
    const RgbaImage large = testing::gradient(1400, 900);
    const RgbaImage translucent = testing::solid(1000, 700, {10, 20, 30, 128});
    const std::vector<model::Annotation> marks = {
        testing::mark(Kind::Arrow{{40, 40}, {600, 500}}, {235, 59, 52, 255}, 8),
        testing::mark(Kind::Rect{{100, 300}, {700, 650}}, {30, 30, 200, 255}, 6, true),
        testing::mark(Kind::Blur{{200, 100}, {500, 400}, model::BlurStyle::Gaussian, 40})};
    struct Job {
        const char* name;
        const RgbaImage* picture;
        std::span<const model::Annotation> marks;
        model::Effects effects;
    };
    const Job jobs[] = {
        {"marks, border and shadow", &large, marks, {10, {250, 250, 250, 255}, true}},
        {"translucent, shadow only", &translucent, {}, {0, {0, 0, 0, 255}, true}},
        {"marks without effects", &translucent, std::span(marks).first(2), {0, {0, 0, 0, 255}, false}},
        {"nothing drawn", &large, {}, {0, {0, 0, 0, 255}, false}},
        {"marks, border and shadow again", &large, marks, {10, {250, 250, 250, 255}, true}},
    };
    std::vector<RgbaImage> fresh;
    for (const Job& job : jobs) {
        std::thread([&] { fresh.push_back(render_picture(*job.picture, job.marks, job.effects)); }).join();
    }
    RgbaImage out;
    out.pixels.reserve(std::size_t(1500) * 1000 * 4);
    const std::uint8_t* memory = out.pixels.data();
    for (std::size_t i = 0; i < std::size(jobs); ++i) {
        SCOPED_TRACE(jobs[i].name);
        render_picture(*jobs[i].picture, jobs[i].marks, jobs[i].effects, out);
        EXPECT_TRUE(out == fresh[i]);
        EXPECT_EQ(out.pixels.data(), memory);
    }
}

}  // namespace
}  // namespace kivo::editor::render
