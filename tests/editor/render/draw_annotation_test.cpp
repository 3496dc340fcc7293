/*
 * Checks how annotations are painted by rendering them onto small pictures and reading back chosen
 * pixels. Most tests build a mark with the fixture helper, send it through draw_on_white or
 * render_picture, and probe points clearly inside or outside the expected shape, so that
 * anti-aliased rims don't decide the result. Text and numbers are checked by counting pixels of a
 * colour instead. Pixel effects and the magnifier's ring go straight to draw_annotation on a
 * Pixmap, and the last tests feed it degenerate geometry.
 */
#include "editor/render/draw_annotation.hpp"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "editor/render/fixtures.hpp"
#include "editor/render/render_picture.hpp"

namespace kivo::editor::render {
namespace {

using model::Kind;
using testing::px;
using Px = testing::Rgba;
constexpr float kPi = std::numbers::pi_v<float>;

// With these effects a picture comes back at its own size and unchanged apart from its marks,
// which the comparisons with an untouched solid picture rely on.
const model::Effects kPlain{0, {0, 0, 0, 255}, false};

using testing::mark;

// The default size leaves room around marks that run from x = 10 to 110, so paint that overshoots
// an end shows up.
RgbaImage draw_on_white(const Annotation& a, std::uint32_t w = 130, std::uint32_t h = 100) {
    const Annotation list[] = {a};
    return render_picture(testing::solid(w, h, {255, 255, 255, 255}), list, kPlain);
}

// Each bool adds 0 or 1. The callers set a lower limit rather than an exact number, since glyph
// shapes may differ a little.
int count(const RgbaImage& img, const std::function<bool(Px)>& f) {
    int n = 0;
    for (std::uint32_t y = 0; y < img.height; ++y)
        for (std::uint32_t x = 0; x < img.width; ++x) n += f(px(img, x, y));
    return n;
}

// Exact equality with these holds for pixels that are fully covered or not touched at all; a pixel
// on an anti-aliased rim is a mix of both.
const Px kWhite{255, 255, 255, 255}, kRed{255, 0, 0, 255};

TEST(DrawArrow, HeadAndShaft) {
    const RgbaImage img = draw_on_white(mark(Kind::Arrow{{10, 50}, {110, 50}}));
    // Head: tip (110, 50), base corners (86, 63.2) and (86, 36.8).
    EXPECT_EQ(px(img, 90, 42), kRed);
    // The pixel's centre is at x = 90.5, 19.5 before the tip, where the head's half-width is 13.2
    // * 19.5 / 24, about 10.7. It lies 7.5 off the axis, so well inside.
    EXPECT_EQ(px(img, 90, 57), kRed);
    EXPECT_EQ(px(img, 112, 50), kWhite);
    // Shaft of width 4 around y = 50.
    EXPECT_EQ(px(img, 40, 49), kRed);
    EXPECT_EQ(px(img, 40, 53), kWhite);
    // Left of the base at x = 86 the paint should span just y = 48 to 52. A head that started too
    // early would cover this pixel.
    EXPECT_EQ(px(img, 80, 44), kWhite);
    EXPECT_EQ(px(img, 6, 50), kWhite);  // the round cap reaches only 2 before the tail
}

TEST(DrawArrow, TranslucentShaftOverlapsTheHead) {
    const RgbaImage img = draw_on_white(mark(Kind::Arrow{{10, 50}, {110, 50}}, {255, 0, 0, 128}));
    // Inside 0.2 h of the head the shaft is covered twice and shows darker.
    EXPECT_LT(px(img, 88, 50)[1], px(img, 100, 50)[1]);
    // One layer of alpha 128 leaves 255 * (1 - 128 / 255) = 127 of the white's green.
    EXPECT_NEAR(px(img, 100, 50)[1], 127, 1);
    // A second layer leaves 127 * 127 / 255, about 63. The overlap runs from the base at x = 86 to
    // 86 + 0.2 * 24 = 90.8, so column 88 is in it and column 100 is not.
    EXPECT_NEAR(px(img, 88, 50)[1], 63, 1);
}

TEST(DrawArrow, ShortArrowHeadIsSixTenthsOfItsLength) {
    // Length 20, width 10: head 12 long, base at x = 18, half-width 6.6.
    const RgbaImage img = draw_on_white(mark(Kind::Arrow{{10, 50}, {30, 50}}, kRed, 10), 60, 100);
    // The margin is thin: at the pixel's right edge, x = 19, the head's half-width is 6.6 * 11 /
    // 12 = 6.05, and the pixel's top edge is 6 off the axis. The pixel is just fully covered, so
    // pure red can be asked for.
    EXPECT_EQ(px(img, 18, 44), kRed);  // inside the head, beyond the shaft's half width of 5
    EXPECT_EQ(px(img, 15, 44), kWhite);  // before the head's base
}

TEST(DrawRect, FilledHasNoOutlineAndStrokesRoundTheCorners) {
    const RgbaImage filled = draw_on_white(mark(Kind::Rect{{10, 10}, {50, 40}}, kRed, 10, true));
    EXPECT_EQ(px(filled, 30, 25), kRed);
    // A stroke of width 10 would reach 5 beyond the edge at x = 10 and cover column 8.
    EXPECT_EQ(px(filled, 8, 25), kWhite);
    // The corners come in reverse order, which must not change the shape.
    const RgbaImage outline = draw_on_white(mark(Kind::Rect{{50, 40}, {10, 10}}, kRed, 10));
    EXPECT_EQ(px(outline, 30, 25), kWhite);
    EXPECT_EQ(px(outline, 6, 25), kRed);
    // The rounded corner has radius 5 about (10, 10). The pixel's nearest point, (6, 6), is about
    // 5.7 away.
    EXPECT_EQ(px(outline, 5, 5), kWhite);  // a mitred corner would cover it
}

TEST(DrawLineAndEllipse, StrokesAndFills) {
    const RgbaImage line = draw_on_white(mark(Kind::Line{{10, 20}, {110, 20}}, kRed, 6));
    EXPECT_EQ(px(line, 60, 17), kRed);
    EXPECT_EQ(px(line, 60, 22), kRed);
    EXPECT_EQ(px(line, 60, 24), kWhite);
    // The pixel's farthest corner, (112, 19), is about 2.2 from the line's end at (110, 20),
    // inside the cap's radius of 3.
    EXPECT_EQ(px(line, 111, 19), kRed);  // round cap: 3 beyond the end
    EXPECT_EQ(px(line, 114, 20), kWhite);

    // Ellipse inscribed in (10, 10)-(110, 70): centre (60, 40), radii 50 x 30.
    const RgbaImage outline = draw_on_white(mark(Kind::Ellipse{{110, 70}, {10, 10}}, kRed, 4));
    EXPECT_EQ(px(outline, 60, 40), kWhite);
    // The stroke of width 4 covers 2 on each side of the ellipse, so x = 108 to 112 on this row.
    EXPECT_EQ(px(outline, 109, 40), kRed);
    EXPECT_EQ(px(outline, 60, 10), kRed);
    EXPECT_EQ(px(outline, 14, 14), kWhite);  // the box's corner is not part of an ellipse
    const RgbaImage disc = draw_on_white(mark(Kind::Ellipse{{10, 10}, {110, 70}}, kRed, 4, true));
    EXPECT_EQ(px(disc, 60, 40), kRed);
    EXPECT_EQ(px(disc, 14, 14), kWhite);
    // An outline would reach x = 112 and cover this pixel.
    EXPECT_EQ(px(disc, 111, 40), kWhite);  // filled shapes get no outline
}

TEST(DrawStamp, DiscInTheMarkColourWithContrastingInk) {
    const RgbaImage img = draw_on_white(mark(Kind::Stamp{{50, 50}, 80, model::StampShape::Plus}, {40, 90, 230, 255}));
    EXPECT_EQ(px(img, 50, 50), kWhite);        // the plus's crossing, in white ink
    // About 28 from the centre on the diagonal: inside the radius of 40 but clear of the plus's
    // arms.
    EXPECT_EQ(px(img, 70, 30), (Px{40, 90, 230, 255}));  // disc between the arms
    EXPECT_EQ(px(img, 50, 8), kWhite);         // outside the disc (radius 40)
    const RgbaImage light = draw_on_white(mark(Kind::Stamp{{50, 50}, 80, model::StampShape::Plus}, {255, 214, 0, 255}));
    // Yellow is a light colour, so the ink switches from white to near black.
    EXPECT_EQ(px(light, 50, 50), (Px{20, 20, 20, 255}));
    // Size 0: no disc and nothing visible.
    EXPECT_EQ(draw_on_white(mark(Kind::Stamp{{50, 50}, 0, model::StampShape::Star}, kRed)),
              testing::solid(130, 100, {255, 255, 255, 255}));
}

TEST(DrawPenAndHighlight, SinglePointsDrawDots) {
    const RgbaImage pen = draw_on_white(mark(Kind::Pen{{{50, 50}}}, kRed, 10));
    EXPECT_EQ(px(pen, 50, 50), kRed);
    // A lone point gives a round dot as wide as the pen: radius 5, so x = 45 to 55 on this row.
    EXPECT_EQ(px(pen, 53, 50), kRed);
    EXPECT_EQ(px(pen, 57, 50), kWhite);
    const RgbaImage hl = draw_on_white(mark(Kind::Highlight{{{50, 50}}}, {0, 0, 255, 255}, 5));
    // White's red falls to 255 * (1 - 110 / 255) = 145. Blue stays at 255 because paper and mark
    // both have it in full.
    EXPECT_NEAR(px(hl, 50, 50)[0], 145, 1);  // alpha 110 whatever the mark's alpha
    EXPECT_EQ(px(hl, 50, 50)[2], 255);
    EXPECT_EQ(px(hl, 62, 50), kWhite);
    // The dot has the highlighter's width, 4 * 5 = 20, so it reaches x = 60. A dot as wide as the
    // mark's own width would end at 52.5.
    EXPECT_NEAR(px(hl, 58, 50)[0], 145, 1);
    // A longer highlight is four widths wide with butt ends.
    const RgbaImage line = draw_on_white(mark(Kind::Highlight{{{20, 50}, {100, 50}}}, {0, 0, 255, 255}, 5));
    EXPECT_NEAR(px(line, 60, 41)[0], 145, 1);
    EXPECT_EQ(px(line, 60, 38), kWhite);
    // A round cap of radius 10 would cover this pixel.
    EXPECT_EQ(px(line, 18, 50), kWhite);
}

TEST(DrawStep, NumberInkContrastsWithTheDisc) {
    const auto dark = [](Px p) { return p[0] < 60 && p[1] < 60 && p[2] < 60; };
    const auto white = [](Px p) { return p == Px{255, 255, 255, 255}; };
    // The blue backdrop matches neither counter, so what they count comes from the step itself.
    const RgbaImage yellow =
        render_picture(testing::solid(80, 80, {0, 0, 255, 255}),
                       std::vector{mark(Kind::Step{{40, 40}, 8, 25}, {255, 214, 0, 255})}, kPlain);
    EXPECT_GT(count(yellow, dark), 20);
    EXPECT_EQ(px(yellow, 40, 20), (Px{255, 214, 0, 255}));
    const RgbaImage red = render_picture(testing::solid(80, 80, {0, 0, 255, 255}),
                                         std::vector{mark(Kind::Step{{40, 40}, 8, 25}, {235, 59, 52, 255})}, kPlain);
    EXPECT_GT(count(red, white), 20);
    // White ink blended into the red disc only gets lighter, and the rim's mix of red and blue
    // keeps a channel above 60, so no pixel may count as dark.
    EXPECT_EQ(count(red, dark), 0);
}

TEST(DrawStep, NumberStaysUprightWhenTurned) {
    const RgbaImage upright = draw_on_white(mark(Kind::Step{{50, 50}, 47, 30}, {30, 30, 200, 255}));
    // 1.1 radians is about 63 degrees, not a quarter turn, so a number that turned with its mark
    // could not match by chance.
    const RgbaImage turned = draw_on_white(mark(Kind::Step{{50, 50}, 47, 30}, {30, 30, 200, 255}, 4, false, 1.1f));
    // Inside the disc (its anti-aliased rim may differ with the turn) the number is the same.
    int worst = 0, ink = 0;
    // The corners of this square are about 25.5 from the centre, inside the disc of radius 30.
    for (std::uint32_t y = 32; y < 68; ++y)
        for (std::uint32_t x = 32; x < 68; ++x) {
            for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(upright.at(x, y)[c] - turned.at(x, y)[c]));
            ink += px(upright, x, y) == Px{255, 255, 255, 255};
        }
    EXPECT_EQ(worst, 0);
    // Without this, two discs with no number at all would pass the comparison.
    EXPECT_GT(ink, 50);
}

TEST(DrawText, CalloutBoxAndInk) {
    const RgbaImage black = testing::solid(200, 80, {0, 0, 0, 255});
    const auto is_white = [](Px p) { return p == Px{255, 255, 255, 255}; };
    // The lower limit of 20 keeps out the black backdrop, and the upper one lets in slightly
    // blended ink.
    const auto is_dark = [](Px p) { return p[0] == p[1] && p[1] == p[2] && p[0] >= 20 && p[0] < 60; };
    const RgbaImage boxed =
        render_picture(black, std::vector{mark(Kind::Text{{30, 20}, "Hi", 30, true}, {255, 255, 255, 255})}, kPlain);
    EXPECT_EQ(px(boxed, 23, 22), (Px{255, 255, 255, 255}));  // inside the padded box, left of the text
    EXPECT_GT(count(boxed, is_dark), 30);
    // Without a box the mark's colour goes to the letters; with one it goes to the box and the
    // letters take the contrasting ink.
    const RgbaImage plain =
        render_picture(black, std::vector{mark(Kind::Text{{30, 20}, "Hi", 30, false}, {255, 255, 255, 255})}, kPlain);
    EXPECT_EQ(px(plain, 23, 22), (Px{0, 0, 0, 255}));
    EXPECT_GT(count(plain, is_white), 30);
}

TEST(DrawImage, StretchesToTheMarkSize) {
    auto picture = std::make_shared<RgbaImage>(testing::generated(2, 2, [](std::uint32_t x, std::uint32_t y) {
        return x == y ? Px{255, 0, 0, 255} : Px{0, 0, 255, 255};
    }));
    const RgbaImage img = render_picture(testing::solid(220, 120, {0, 255, 0, 255}),
                                         std::vector{mark(Kind::Image{{10, 10}, 200, 100, picture})}, kPlain);
    // Each source pixel grows to 100 x 50, so the probes sit near the corners, away from the
    // middle where neighbours may blend.
    EXPECT_EQ(px(img, 30, 20), (Px{255, 0, 0, 255}));
    EXPECT_EQ(px(img, 190, 100), (Px{255, 0, 0, 255}));
    EXPECT_EQ(px(img, 190, 20), (Px{0, 0, 255, 255}));
    EXPECT_EQ(px(img, 5, 5), (Px{0, 255, 0, 255}));
    EXPECT_EQ(px(img, 214, 114), (Px{0, 255, 0, 255}));
    // Too small or without pixels: nothing.
    const RgbaImage none = render_picture(testing::solid(20, 20, {0, 255, 0, 255}),
                                          std::vector{mark(Kind::Image{{1, 1}, 0.5f, 10, picture})}, kPlain);
    EXPECT_EQ(none, testing::solid(20, 20, {0, 255, 0, 255}));
}

TEST(DrawAnnotation, PixelEffectKindsDrawNothingAndMagnifyOnlyItsRing) {
    const RgbaImage base = testing::gradient(60, 60);
    for (const Annotation& a : {mark(Kind::Blur{{0, 0}, {60, 60}, model::BlurStyle::Gaussian, 50}),
                                mark(Kind::Spotlight{{10, 10}, {20, 20}}), mark(Kind::Fill{{5, 5}, 10, {}})}) {
        // A fresh copy for each mark. The comparison also needs the conversion to a Pixmap and
        // back to give this picture unchanged.
        Pixmap pm = Pixmap::from_straight(base);
        draw_annotation(pm, a);
        EXPECT_EQ(pm.to_straight(), base) << a.kind.name();
    }
    Pixmap pm = Pixmap::from_straight(base);
    // The fill flag is set on purpose: the ring must ignore it.
    draw_annotation(pm, mark(Kind::Magnify{{10, 10}, {50, 50}, 2}, kRed, 2, true));
    const RgbaImage ring = pm.to_straight();
    EXPECT_EQ(px(ring, 30, 30), px(base, 30, 30));  // not filled
    EXPECT_EQ(px(ring, 49, 30), kRed);
}

TEST(DrawAnnotation, QuarterTurnsOfARect) {
    // A 60 x 20 outline turned about its centre (50, 50).
    auto draw = [](float q) { return draw_on_white(mark(Kind::Rect{{20, 40}, {80, 60}}, kRed, 2, true, q * kPi / 2), 100, 100); };
    const RgbaImage r0 = draw(0), r1 = draw(1), r2 = draw(2), r3 = draw(3);
    // The filled shape covers x 20 to 80 and y 40 to 60. A quarter turn about (50, 50) swaps the
    // two ranges, so (25, 50) falls outside and (50, 25) inside.
    EXPECT_EQ(px(r0, 25, 50), kRed);
    EXPECT_EQ(px(r0, 50, 25), kWhite);
    EXPECT_EQ(px(r1, 25, 50), kWhite);
    EXPECT_EQ(px(r1, 50, 25), kRed);
    // Walks both pixel arrays by the first one's length, so the pictures must be of equal size.
    const auto close = [](const RgbaImage& a, const RgbaImage& b) {
        int worst = 0;
        for (std::size_t i = 0; i < a.pixels.size(); ++i) worst = std::max(worst, std::abs(a.pixels[i] - b.pixels[i]));
        return worst;
    };
    // Half a turn maps the rectangle onto itself. The slack of 2 is for edges moved slightly by
    // float sines and cosines.
    EXPECT_LE(close(r0, r2), 2);
    EXPECT_LE(close(r1, r3), 2);
}

TEST(DrawAnnotation, ArrowTurnedHalfWayPointsBack) {
    const RgbaImage img = draw_on_white(mark(Kind::Arrow{{10, 50}, {110, 50}}, kRed, 4, false, kPi));
    // Turned about (60, 50), the tip lands at x = 10 and the base at x = 34.
    EXPECT_EQ(px(img, 30, 42), kRed);  // the head now sits at the left end
    EXPECT_EQ(px(img, 90, 42), kWhite);
}

TEST(PolylinePath, Shapes) {
    // No points means no path, so a caller must test the result before using it.
    EXPECT_FALSE(polyline_path({}, true));
    const P one[] = {{3, 4}};
    const auto dot = polyline_path(one, false);
    ASSERT_TRUE(dot);
    ASSERT_EQ(dot->points.size(), 2u);
    // A single point gets a second one 0.01 to its right, which gives the stroke a segment to put
    // its caps on.
    EXPECT_FLOAT_EQ(dot->points[1].x, 3.01f);
    // The ink is opaque even though the colour given has alpha 10.
    EXPECT_EQ(contrasting_ink({255, 214, 0, 10}), (model::Rgba{20, 20, 20, 255}));
    EXPECT_EQ(contrasting_ink({235, 59, 52, 255}), (model::Rgba{255, 255, 255, 255}));
}

}  // namespace
}  // namespace kivo::editor::render

namespace kivo::editor::render {
namespace {

TEST(DrawAnnotation, ValuesThatAreNotNumbersOrHugeAreSkippedOrClipped) {
    const float nan = std::nanf(""), inf = INFINITY;
    struct Case {
        Annotation mark;
        float x, y;    // where a degenerate mark may leave a dot
        float reach;   // how far from there paint may go; below 0: nothing is drawn
    };
    const Case cases[] = {
        {mark(Kind::Line{{nan, 5}, {10, 5}}), 0, 0, -1},
        {mark(Kind::Rect{{0, 0}, {inf, 10}}), 0, 0, -1},
        {mark(Kind::Pen{{{1, 1}, {nan, nan}}}), 0, 0, -1},
        {mark(Kind::Step{{10, 10}, 3, nan}), 0, 0, -1},
        {mark(Kind::Stamp{{10, 10}, -5, model::StampShape::Heart}), 0, 0, -1},
        {mark(Kind::Text{{nan, 3}, "x", 12, true}), 0, 0, -1},
        {mark(Kind::Image{{0, 0}, nan, 10, std::make_shared<RgbaImage>(testing::solid(1, 1, {1, 2, 3, 255}))}), 0,
         0, -1},
        // Marks of no length or size: at most a dot where they are.
        {mark(Kind::Arrow{{0, 0}, {0, 0}}), 0, 0, 3},
        {mark(Kind::Ellipse{{5, 5}, {5, 5}}, kRed, nan), 5, 5, 3},
    };
    std::vector<Annotation> all;
    for (const Case& c : cases) {
        all.push_back(c.mark);
        const RgbaImage img = draw_on_white(c.mark, 20, 20);
        int painted = 0, stray = 0;
        for (std::uint32_t y = 0; y < img.height; ++y)
            for (std::uint32_t x = 0; x < img.width; ++x) {
                if (px(img, x, y) == kWhite) continue;
                ++painted;
                // Measured from the pixel's centre. A dot of width 4 reaches 2, and the centre of
                // a pixel it touches is at most about 0.7 further, which fits the reach of 3.
                stray += std::hypot(x + 0.5f - c.x, y + 0.5f - c.y) > c.reach;
            }
        if (c.reach < 0) {
            EXPECT_EQ(painted, 0) << c.mark.kind.name();
        } else {
            // Drawing nothing is accepted here too, so painted is not checked.
            EXPECT_EQ(stray, 0) << c.mark.kind.name();
        }
    }
    // Together, as in a real list: the picture keeps its size and the marks after them still draw.
    all.push_back(mark(Kind::Rect{{12, 12}, {18, 18}}, kRed, 2, true));
    const RgbaImage out = render_picture(testing::solid(20, 20, {255, 255, 255, 255}), all, kPlain);
    EXPECT_EQ(out.width, 20u);
    EXPECT_EQ(px(out, 15, 15), kRed);
    // Clear of the good rectangle and of both dots, so paint here would come from a mark that
    // should have been skipped.
    EXPECT_EQ(px(out, 15, 5), kWhite);
    // A line far longer than the picture still draws where it crosses it.
    const RgbaImage huge =
        draw_on_white(mark(Kind::Line{{-1e9f, 50}, {1e9f, 50}}, kRed, 6), 40, 100);
    // Floats near 1e9 are 64 apart, so the ends are coarse, but y = 50 is exact and the stroke
    // still covers 47 to 53.
    EXPECT_EQ(px(huge, 20, 50), kRed);
    EXPECT_EQ(px(huge, 20, 40), kWhite);
}

}  // namespace
}  // namespace kivo::editor::render
