/*
 * Pins down where marks lie on the canvas and which points and areas touch them, by comparing
 * against numbers worked out by hand. Marks are built with one helper and passed to the bounds,
 * hit, corner, move and area functions, so the expected values depend on stroke width, fill and
 * turn. The cases sit just inside and just outside each limit, so a changed padding or tolerance
 * fails on one side. Nothing is shared between tests.
 */
#include "editor/model/geometry.hpp"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "editor/render/text/layout.hpp"

namespace kivo::editor::model {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Colour is left at the default, since no case here reads it. The default width of 2 puts half a
// width of 1 into the hit distances below.
Annotation mark(Kind::Variant v, float width = 2, bool filled = false, float rotation = 0) {
    Annotation a;
    a.kind.v = std::move(v);
    a.width = width;
    a.filled = filled;
    a.rotation = rotation;
    return a;
}

void expect_box(const Box& b, float x0, float y0, float x1, float y1) {
    EXPECT_NEAR(b.min_x, x0, 1e-3);
    EXPECT_NEAR(b.min_y, y0, 1e-3);
    EXPECT_NEAR(b.max_x, x1, 1e-3);
    EXPECT_NEAR(b.max_y, y1, 1e-3);
}

// Padding differs by kind. A highlight of width 4 is drawn four times as wide, so it grows by 8
// and x 10..20 becomes 2..28, while a pen of width 4 grows by 2. Arrows are not padded here. The
// pen's not-a-number x is passed over but its y of 50 still counts, giving 50 + 2 = 52. A pen
// without points yields an inverted box, with min above max.
TEST(Bounds, EveryKind) {
    expect_box(bounds(mark(Kind::Arrow{{30, 5}, {10, 40}})), 10, 5, 30, 40);
    expect_box(bounds(mark(Kind::Fill{{1, 1}, 10, {P{50, 60}, P{20, 30}}})), 20, 30, 50, 60);
    expect_box(bounds(mark(Kind::Highlight{{{10, 10}, {20, 10}}}, 4)), 2, 2, 28, 18);
    expect_box(bounds(mark(Kind::Pen{{{10, 10}, {std::nanf(""), 50}, {20, 12}}}, 4)), 8, 8, 22, 52);
    expect_box(bounds(mark(Kind::Step{{50, 50}, 3, 10})), 40, 40, 60, 60);
    expect_box(bounds(mark(Kind::Stamp{{50, 50}, 30, StampShape::Star})), 35, 35, 65, 65);
    expect_box(bounds(mark(Kind::Image{{5, 6}, 100, 50, nullptr})), 5, 6, 105, 56);
    const float m = std::numeric_limits<float>::max();
    EXPECT_EQ(bounds(mark(Kind::Pen{})), (Box{m, m, -m, -m}));
}

TEST(Bounds, TextIsAtLeastHalfASizeWideAndPadded) {
    // "i" at size 20 measures narrower than 10; with a background the box is padded by 7.
    const auto [w, h] = render::measure_text("i", 20);
    // If the font ever measured "i" at 10 or more, the minimum width would no longer decide the
    // box below.
    ASSERT_LT(w, 10);
    expect_box(bounds(mark(Kind::Text{{100, 100}, "i", 20, true})), 93, 93, 100 + 10 + 7, 100 + h + 7);
    const auto [ww, wh] = render::measure_text("Wide words", 20);
    expect_box(bounds(mark(Kind::Text{{0, 0}, "Wide words", 20, false})), 0, 0, ww, wh);
}

// With tolerance 4 and width 2, an outline is hit up to 4 + 1 = 5 away: y = 104 hits the rectangle
// ending at 100 and 105.5 does not. The highlighter reaches 4 * 2 / 2 + 4 = 8. A filled ellipse is
// hit even at (1, 1), in the corner of its box outside the curve, while the unfilled one is hit
// near its rim alone. A magnifier is hit inside without being filled.
TEST(HitTest, OutlinesBandsAndDiscs) {
    const Annotation rect = mark(Kind::Rect{{0, 0}, {100, 100}});
    const Annotation filled_rect = mark(Kind::Rect{{0, 0}, {100, 100}}, 2, true);
    const Annotation ellipse = mark(Kind::Ellipse{{0, 0}, {100, 100}});
    const Annotation filled_ellipse = mark(Kind::Ellipse{{0, 0}, {100, 100}}, 2, true);
    const Annotation step = mark(Kind::Step{{50, 50}, 1, 10});
    const Annotation line = mark(Kind::Line{{0, 0}, {100, 0}});
    const Annotation magnify = mark(Kind::Magnify{{0, 0}, {100, 50}, 2});
    const Annotation pen = mark(Kind::Pen{{{0, 0}}}, 2);
    const Annotation highlight = mark(Kind::Highlight{{{0, 0}, {50, 0}}}, 2);
    const Annotation stamp = mark(Kind::Stamp{{50, 50}, 40, StampShape::Heart});  // reach 20 + 1 + 4
    const Annotation arrow = mark(Kind::Arrow{{0, 0}, {100, 0}});
    const Annotation text = mark(Kind::Text{{100, 100}, "i", 20, true});  // box from 93, grown by 5
    const Annotation image = mark(Kind::Image{{10, 10}, 30, 20, nullptr});
    struct Case {
        const Annotation* a;
        P p;
        bool hit;
    } cases[] = {
        {&rect, {3, 50}, true},         {&rect, {50, 104}, true},       {&rect, {50, 50}, false},
        {&rect, {50, 105.5f}, false},   {&filled_rect, {50, 50}, true}, {&filled_ellipse, {1, 1}, true},
        {&ellipse, {1, 1}, false},      {&ellipse, {50, 3}, true},      {&ellipse, {50, 50}, false},
        {&step, {65, 50}, true},        {&step, {65.5f, 50}, false},    {&line, {50, 5}, true},
        {&line, {106, 0}, false},       {&line, {104.9f, 0}, true},     {&magnify, {50, 25}, true},
        {&magnify, {104, 25}, true},    {&magnify, {106, 25}, false},   {&pen, {5, 0}, true},
        {&pen, {5.1f, 0}, false},       {&highlight, {25, 8}, true},    {&highlight, {25, 8.1f}, false},
        {&stamp, {75, 50}, true},       {&stamp, {50, 25.5f}, true},    {&stamp, {75.5f, 50}, false},
        {&arrow, {50, 5}, true},        {&arrow, {50, 5.5f}, false},    {&arrow, {-4.9f, 0}, true},
        {&arrow, {106, 0}, false},      {&text, {88.5f, 100}, true},    {&text, {87.5f, 100}, false},
        {&text, {100, 100}, true},      {&image, {25, 20}, true},       {&image, {44.5f, 20}, true},
        {&image, {45.5f, 20}, false},   {&image, {25, 4.5f}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hit_test(*c.a, c.p, 4), c.hit) << c.a->kind.name() << " at " << c.p.x << "," << c.p.y;
    // Without points there is nothing to be near, however large the tolerance.
    EXPECT_FALSE(hit_test(mark(Kind::Pen{}), {0, 0}, 100));
}

TEST(HitTest, RotatedMarksAreTestedInTheirOwnFrame) {
    const Annotation r = mark(Kind::Rect{{0, 0}, {100, 50}}, 2, false, kPi / 2);
    EXPECT_TRUE(hit_test(r, {50, 75}, 4));
    // Turned about (50, 25), the rectangle spans x 25..75 and y -25..75. This point lies on the
    // upright right edge but 25 away from the turned one.
    EXPECT_FALSE(hit_test(r, {100, 25}, 4));
    // A not-a-number rotation counts as turned: nothing is hit.
    EXPECT_FALSE(hit_test(mark(Kind::Rect{{0, 0}, {100, 50}}, 2, true, std::nanf("")), {50, 25}, 4));
}

// Corners come in the order top-left, top-right, bottom-right, bottom-left, and keep that order
// when the mark turns, so index 0 stays the mark's own top-left.
TEST(Corners, GrownAndTurnedAboutTheCentre) {
    const auto c = corners(mark(Kind::Line{{0, 0}, {100, 50}}), 10);
    const P want[] = {{-10, -10}, {110, -10}, {110, 60}, {-10, 60}};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c[i], want[i]);

    // Four quarter turns: a quarter turn clockwise takes the top-left corner to the top-right.
    const Annotation base = mark(Kind::Rect{{0, 0}, {100, 50}});
    for (int q = 0; q <= 4; ++q) {
        Annotation a = base;
        a.rotation = float(q) * kPi / 2;
        const auto k = corners(a, 0);
        const P upright[] = {{0, 0}, {100, 0}, {100, 50}, {0, 50}};
        // Turning (x, y) about (50, 25) q times clockwise.
        for (int i = 0; i < 4; ++i) {
            float dx = upright[i].x - 50, dy = upright[i].y - 25;
            // With y pointing down, (dx, dy) to (-dy, dx) is a clockwise quarter turn: (-50, -25)
            // becomes (25, -50), the point (75, -25). The pair holds copies, so dx is not
            // overwritten before it is read.
            for (int t = 0; t < q; ++t) std::tie(dx, dy) = std::pair{-dy, dx};
            EXPECT_NEAR(k[i].x, 50 + dx, 1e-3) << q << " " << i;
            EXPECT_NEAR(k[i].y, 25 + dy, 1e-3) << q << " " << i;
        }
    }
}

// Sizes, tolerance, step number and rotation must survive a move; both the seed and the area of a
// fill shift.
TEST(Translate, MovesEveryStoredPointOnly) {
    Annotation fill = mark(Kind::Fill{{1, 2}, 10, {P{3, 4}, P{5, 6}}});
    translate(fill, 10, 20);
    EXPECT_EQ(*fill.kind.get<Kind::Fill>(), (Kind::Fill{{11, 22}, 10, {P{13, 24}, P{15, 26}}}));
    Annotation image = mark(Kind::Image{{1, 2}, 30, 40, nullptr}, 2, false, 0.5f);
    translate(image, -1, -2);
    EXPECT_EQ(*image.kind.get<Kind::Image>(), (Kind::Image{{0, 0}, 30, 40, nullptr}));
    EXPECT_EQ(image.rotation, 0.5f);
    Annotation pen = mark(Kind::Pen{{{0, 0}, {1, 1}}});
    translate(pen, 2, 3);
    EXPECT_EQ(pen.kind.get<Kind::Pen>()->pts, (std::vector<P>{{2, 3}, {3, 4}}));
    Annotation step = mark(Kind::Step{{5, 5}, 7, 12});
    translate(step, 1, 1);
    EXPECT_EQ(*step.kind.get<Kind::Step>(), (Kind::Step{{6, 6}, 7, 12}));
}

TEST(PointTests, CopiesOfAStrokeShareItsPointsAndAChangeStaysInItsCopy) {
    const Annotation pen = mark(Kind::Pen{{{0, 0}, {1, 1}, {2, 0}}});
    Annotation moved = pen;
    // The addresses must be compared before translate, because changing the copy gives it points
    // of its own.
    EXPECT_EQ(moved.kind.get<Kind::Pen>()->pts.data(), pen.kind.get<Kind::Pen>()->pts.data()) << "a copy copied the points";
    EXPECT_EQ(moved, pen);
    translate(moved, 5, 5);
    EXPECT_EQ(pen.kind.get<Kind::Pen>()->pts, (std::vector<P>{{0, 0}, {1, 1}, {2, 0}})) << "the change reached the original";
    EXPECT_EQ(moved.kind.get<Kind::Pen>()->pts, (std::vector<P>{{5, 5}, {6, 6}, {7, 5}}));
    EXPECT_NE(moved, pen);
    // Equal points held apart still compare equal.
    EXPECT_EQ(mark(Kind::Highlight{{{3, 4}}}), mark(Kind::Highlight{{{3, 4}}}));
}

// An area counts as holding a mark that sticks out by up to half a pixel: the padded box starts at
// 8, so 8.5 still passes and 8.6 fails. Overlap has no such slack and needs more than a shared
// edge.
TEST(AreaTests, OverlapInsideAndPadding) {
    const Annotation rect = mark(Kind::Rect{{10, 10}, {20, 20}}, 4);  // padded by 2
    EXPECT_TRUE(covers_area(rect, 0, 0, 8.5f, 100));
    EXPECT_FALSE(covers_area(rect, 0, 0, 8, 100));  // touches the padded box edge to edge only
    EXPECT_TRUE(inside_area(rect, 8, 8, 22, 22));
    EXPECT_TRUE(inside_area(rect, 8.5f, 8.5f, 21.5f, 21.5f));
    EXPECT_FALSE(inside_area(rect, 8.6f, 8, 22, 22));
    // Steps are not padded.
    const Annotation step = mark(Kind::Step{{15, 15}, 1, 5}, 4);
    EXPECT_TRUE(inside_area(step, 10, 10, 20, 20));
    EXPECT_FALSE(covers_area(step, 20, 0, 30, 30));
    // A spotlight is never inside.
    EXPECT_FALSE(inside_area(mark(Kind::Spotlight{{10, 10}, {20, 20}}), -1e9f, -1e9f, 1e9f, 1e9f));
    // An empty pen covers nothing.
    EXPECT_FALSE(covers_area(mark(Kind::Pen{}), -1e9f, -1e9f, 1e9f, 1e9f));
    // A turned mark is tested by the box of its turned corners.
    const Annotation tall = mark(Kind::Image{{0, 0}, 100, 20, nullptr}, 0, false, kPi / 2);
    // The 100 x 20 picture turns about (50, 10) into x 40..60 and y -40..60. The next check uses
    // its upright box, which no longer holds it.
    EXPECT_TRUE(inside_area(tall, 39.5f, -40.5f, 60.5f, 60.5f));
    EXPECT_FALSE(inside_area(tall, 0, 0, 100, 20));
}

}  // namespace
}  // namespace kivo::editor::model
