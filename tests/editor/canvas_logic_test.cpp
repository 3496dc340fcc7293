// The canvas's rules without a toolkit: edges, crop, rotation, the
// highlighter's thinning, the eyedropper's sample, the menu's items and the
// texture bands.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "editor/canvas_gestures.hpp"
#include "editor/editor_fixtures.hpp"
#include "editor/texture_bands.hpp"

namespace kivo::editor {
namespace {

using namespace testing;
constexpr float kPi = std::numbers::pi_v<float>;

// The wanted bounds are left, top, right, bottom. Handle 0 dragged past the opposite corner stops
// at 492 and 292, which leaves 8 pixels of 500 x 300. The far drag of handle 7 stops at the limits
// of 16000 across and 40000 down, and a NaN position falls back to the 8-pixel minimum.
TEST(EdgeBounds, HandlesMoveTheirEdgesWithinTheLimits) {
    struct Case {
        int handle;
        P current;
        std::uint32_t w, h;
        EdgeBounds want;
    } cases[] = {
        {4, {600, 10}, 500, 300, {0, 0, 600, 300}},
        {3, {-100, 10}, 500, 300, {-100, 0, 500, 300}},
        {3, {120, 10}, 500, 300, {120, 0, 500, 300}},
        {6, {10, -50}, 500, 300, {0, 0, 500, 8}},
        {7, {1e9f, 1e9f}, 500, 300, {0, 0, 16000, 40000}},
        {0, {600, 400}, 500, 300, {492, 292, 500, 300}},
        {1, {999, 20}, 500, 300, {0, 20, 500, 300}},
        {4, {NAN, 0}, 500, 300, {0, 0, 8, 300}},
        // A picture already over the limit is never cut by it, nor one under 8 pixels grown.
        {4, {20000, 50}, 20000, 100, {0, 0, 20000, 100}},
        {3, {0, 50}, 20000, 100, {0, 0, 20000, 100}},
        {6, {2, -10}, 5, 5, {0, 0, 5, 5}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(edge_bounds(c.handle, c.current, c.w, c.h), c.want) << "handle " << c.handle << " to " << c.current.x;
}

// The press lands 2 pixels short of the edge it grabs and the picture is wider than the 16000
// limit, so both the grab offset and the limit could cut it. A release at the same point must
// leave no undo step either.
TEST(EdgeDrag, ReleasingWherePressedChangesNothingEvenOnAHugePicture) {
    Fixture f;
    Editor e = f.make(solid(20000, 100, {1, 2, 3, 255}));
    const SharedPicture before = e.picture;
    CanvasInput in;
    in.drag_start = P{19998, 51};  // near handle 4 (20000, 50)
    canvas_gestures(e, in);
    ASSERT_TRUE(e.canvas_drag);
    CanvasInput stop;
    stop.dragged = P{19998, 51};
    stop.drag_stopped = true;
    canvas_gestures(e, stop);
    EXPECT_EQ(e.picture, before);
    EXPECT_TRUE(e.undo_stack.empty());
}

TEST(EdgeDrag, CuttingAndGrowingMovesTheMarks) {
    Fixture f;
    Editor e = f.make(solid(500, 300, {9, 9, 9, 255}));
    e.annotations = {rect({150, 10}, {160, 20}), rect({50, 10}, {60, 20})};
    // One drag takes two frames: the first reports the press, the second the last position
    // together with the release.
    const auto edge = [&](P from, P to) {
        CanvasInput in;
        in.drag_start = from;
        canvas_gestures(e, in);
        CanvasInput stop;
        stop.dragged = to;
        stop.drag_stopped = true;
        canvas_gestures(e, stop);
    };
    // Moving the left edge to 120 leaves 500 - 120 = 380 columns and shifts the marks by -120, so
    // x 150 becomes 30 and x 50 becomes -70. The second drag moves the right edge, which adds 100
    // columns without shifting anything.
    edge({0, 150}, {120, 150});
    EXPECT_EQ(e.picture->width, 380u);
    EXPECT_EQ(e.annotations[0].kind.get<Kind::Rect>()->a, (P{30, 10}));
    EXPECT_EQ(e.annotations[1].kind.get<Kind::Rect>()->a, (P{-70, 10})) << "kept, now outside";
    edge({380, 150}, {480, 150});
    EXPECT_EQ(e.picture->width, 480u);
    EXPECT_EQ(e.picture->at(470, 5)[0], 9) << "new pixels take the corners' colour";
    EXPECT_EQ(e.undo_stack.size(), 2u);
}

// A side under 4 pixels is refused, and 4 x 4 is the smallest accepted here. Corners are rounded
// and held to the picture: 40.4 gives 40, 30.6 gives 31, and -50 gives 0.
TEST(CropRect, RoundsClampsAndRefusesSlivers) {
    EXPECT_FALSE(crop_rect({10, 10}, {13, 60}, 100, 100)) << "3 x 50";
    EXPECT_EQ(crop_rect({10, 10}, {14, 14}, 100, 100), (AreaRect{10, 10, 4, 4}));
    EXPECT_EQ(crop_rect({-50, -50}, {40.4f, 30.6f}, 100, 100), (AreaRect{0, 0, 40, 31}));
    EXPECT_EQ(crop_rect({0, 0}, {500, 500}, 100, 80), (AreaRect{0, 0, 100, 80}));
}

TEST(MarqueeArea, DragCornersAreRoundedAndShiftMakesASquare) {
    Fixture f;
    Editor e = f.make(200, 100);
    e.tool = Tool::Marquee;
    // Press and movement arrive in the same frame here, and the release carries no position, so
    // the area must come from what the first frame stored.
    const auto drag = [&](P a, P b, bool shift) {
        CanvasInput start;
        start.drag_start = a;
        start.dragged = b;
        start.shift = shift;
        canvas_gestures(e, start);
        CanvasInput stop;
        stop.drag_stopped = true;
        canvas_gestures(e, stop);
    };
    drag({10.4f, 10.6f}, {20.5f, 30.2f}, false);
    ASSERT_TRUE(e.area);
    EXPECT_EQ((*e.area)[0], (P{10, 11}));
    EXPECT_EQ((*e.area)[1], (P{21, 30}));
    drag({150, 50}, {400, 400}, false);
    EXPECT_EQ((*e.area)[1], (P{200, 100})) << "clamped to the picture";
    // Shift takes the longer side, 12, and keeps each axis's direction, so the corner (-5, 12)
    // becomes (-12, 12). Clamped to the picture, both x values are 0 and no area is left.
    drag({0, 0}, {-5, 12}, true);
    EXPECT_FALSE(e.area) << "the square (-12, 0) - (0, 12) clamps to nothing";
}

// Whole turns are taken off until the angle is within half a turn of zero: 5.5 pi less 6 pi is -pi
// / 2. Angles very close to zero become exactly 0, hence the exact comparisons. Snapping goes to
// multiples of pi / 12 counted from zero, not from the starting angle: 0.1 past 45 degrees goes
// back to 45.
TEST(Rotation, WrapsIntoTheHalfOpenTurnAndSnapsFromZero) {
    EXPECT_NEAR(wrap_rotation(kPi + 0.5f, false), -kPi + 0.5f, 1e-5);
    EXPECT_NEAR(wrap_rotation(-kPi - 0.5f, false), kPi - 0.5f, 1e-5);
    EXPECT_NEAR(wrap_rotation(4 * kPi + 1.5f * kPi, false), -kPi / 2, 1e-4);
    EXPECT_EQ(wrap_rotation(0.00005f, false), 0.0f);
    EXPECT_EQ(wrap_rotation(2 * kPi, false), 0.0f);
    EXPECT_NEAR(wrap_rotation(0.3f, true), kPi / 12, 1e-6) << "17 degrees snaps to 15";
    EXPECT_NEAR(wrap_rotation(0.1f + kPi / 12 * 3, true), kPi / 4, 1e-6);
}

// The points climb from y 0 to y 3 over 100 pixels, with half a pixel of wobble to either side.
// Within a tolerance of 2 just the ends remain, and as the stroke is nearly flat both take the
// mean height, (0 + 3) / 2 = 1.5.
TEST(Highlighter, ThinsWobblesAndLevelsANearlyFlatStroke) {
    std::vector<P> stroke;
    for (int i = 0; i <= 100; i += 5) stroke.push_back(P{float(i), 3.0f * float(i) / 100.0f + (i % 10 ? 0.5f : -0.5f)});
    stroke.back() = {100, 3};
    stroke.front() = {0, 0};
    const auto out = simplify_highlight(stroke, 2.0f);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FLOAT_EQ(out[0].y, 1.5f);
    EXPECT_FLOAT_EQ(out[1].y, 1.5f);
    // A corner far beyond the tolerance stays.
    const auto corner = simplify_highlight({{0, 0}, {50, 0}, {50, 50}}, 2.0f);
    EXPECT_EQ(corner.size(), 3u);
}

// Positions are floored to a pixel, so (3.9, 2.2) is column 3, row 2, and x = 4.0 is already
// outside a picture 4 wide. -0.5 must be refused before any conversion to an integer, which would
// turn it into column 0; 1e20 does not fit an integer at all. The stored alpha of 128 is reported
// as 255.
TEST(Eyedropper, SamplesOpaqueInsideAndNothingOutside) {
    RgbaImage img = solid(4, 3, {30, 144, 255, 128});
    const auto s = eyedropper_sample(img, {3.9f, 2.2f});
    ASSERT_TRUE(s);
    EXPECT_EQ(s->column, 3u);
    EXPECT_EQ(s->row, 2u);
    EXPECT_EQ(s->color, (std::array<std::uint8_t, 4>{30, 144, 255, 255}));
    EXPECT_EQ(hex_color(s->color), "#1E90FF");
    EXPECT_FALSE(eyedropper_sample(img, {4.0f, 0}));
    EXPECT_FALSE(eyedropper_sample(img, {-0.5f, 0}));
    EXPECT_FALSE(eyedropper_sample(img, {1e20f, 0}));
}

TEST(CanvasMenu, ItemsFollowWhatWasClickedAndTheArea) {
    using A = MenuAction;
    // Pairs each action with its enabled state, so the comparisons check the order and the greyed
    // items as well.
    const auto actions = [](const Editor& e) {
        std::vector<std::pair<A, bool>> out;
        for (const MenuItem& i : canvas_menu_items(e)) out.push_back({i.action, i.enabled});
        return out;
    };
    Fixture f;
    Editor e = f.make(200, 100);
    using V = std::vector<std::pair<A, bool>>;
    EXPECT_EQ(actions(e), (V{{A::FlattenAll, false}}));
    e.area = std::array<P, 2>{P{300, 300}, P{400, 400}};  // outside the picture: not usable
    EXPECT_EQ(actions(e), (V{{A::FlattenAll, false}}));
    e.area = std::array<P, 2>{P{10, 10}, P{50, 50}};
    EXPECT_EQ(actions(e), (V{{A::CutArea, true}, {A::CopyArea, true}, {A::DeleteArea, true}, {A::Separator, true},
                             {A::FlattenAll, false}}));
    e.annotations = {mark(Kind::Text{{5, 5}, "hi", 12, false}), image_mark(solid(4, 4, {1, 1, 1, 255}), {20, 20})};
    // The usable area is still set here; a clicked mark takes precedence over it. The index refers
    // to annotations: 0 is the text, 1 the image.
    e.clicked = 0;
    EXPECT_EQ(actions(e), (V{{A::FlattenAll, true}, {A::Separator, true}, {A::Delete, true}})) << "no area items";
    e.clicked = 1;
    EXPECT_EQ(actions(e).front(), (std::pair{A::FlattenImage, true}));
}

TEST(CanvasMenu, FlattenImageBakesTheMarksUpToItAndDeleteRemovesTheSelection) {
    Fixture f;
    Editor e = f.make(60, 40);
    e.annotations = {rect({1, 1}, {9, 9}), arrow({2, 2}, {20, 20}), image_mark(solid(4, 4, {1, 1, 1, 255}), {20, 20}),
                     rect({3, 3}, {9, 9}), blur({0, 0}, {10, 10})};
    // The image is at index 2, so marks 0 to 2 are baked into the picture and the two above it
    // stay. Undo must bring back all five in one step.
    e.clicked = 2;
    apply_menu_action(e, MenuAction::FlattenImage);
    EXPECT_EQ(e.annotations.size(), 2u);
    e.undo();
    EXPECT_EQ(e.annotations.size(), 5u);
    e.selected = 4;
    // Cleared first, so that the check below sees the flag set by the delete and not one left by
    // the flatten or the undo.
    e.effects_stale = false;
    apply_menu_action(e, MenuAction::Delete);
    EXPECT_EQ(e.annotations.size(), 4u);
    EXPECT_TRUE(e.effects_stale) << "the blur's pixels go on the next frame";
}

// Rows are shared among at most eight threads, but a band has at least 128 rows: 200 rows over 8
// would be 25 each, so 128 is used. With 16 processors, 2000 rows still divide by 8, giving 250.
TEST(TextureBands, BandSplitFollowsProcessorsAndMinimumRows) {
    EXPECT_GE(band_rows(100, 8), 100u) << "one band on the calling thread";
    EXPECT_EQ(band_rows(200, 8), 128u);
    EXPECT_EQ(band_rows(3000, 4), 750u);
    EXPECT_EQ(band_rows(2000, 16), 250u) << "at most eight threads";
    EXPECT_EQ(band_rows(4000, 16), 500u);
}

// The cut starts at (3, 1), so source pixel (5, 600) is output pixel (2, 599). A fully transparent
// pixel loses its colour, while one with alpha 128 keeps its channels unmultiplied. The last pixel
// is checked because a band split that dropped the remainder would miss it.
TEST(TextureBands, PixelsStayStraightAndClearWhereTransparentOnAnyBanding) {
    RgbaImage img = gradient(300, 700);
    img.at(5, 600)[3] = 0;
    img.at(6, 600)[3] = 128;
    for (std::uint32_t cores : {1u, 2u, 8u}) {
        const RgbaImage out = to_color_image(img, 3, 1, 250, 690, cores);
        ASSERT_EQ(out.width, 250u);
        ASSERT_EQ(out.height, 690u);
        EXPECT_EQ(std::vector<std::uint8_t>(out.at(2, 599), out.at(2, 599) + 4), (std::vector<std::uint8_t>{0, 0, 0, 0}));
        EXPECT_EQ(std::vector<std::uint8_t>(out.at(3, 599), out.at(3, 599) + 4),
                  std::vector<std::uint8_t>(img.at(6, 600), img.at(6, 600) + 4));
        EXPECT_EQ(std::vector<std::uint8_t>(out.at(249, 689), out.at(249, 689) + 4),
                  std::vector<std::uint8_t>(img.at(252, 690), img.at(252, 690) + 4));
    }
}

}  // namespace
}  // namespace kivo::editor
