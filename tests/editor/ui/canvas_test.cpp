// The canvas in real toolkit frames: scripted pointer gestures at several
// zooms and origins become marks, selections, resizes, crops and areas.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include <imgui_internal.h>

#include "editor/canvas_gestures.hpp"
#include "editor/ui/canvas_harness.hpp"
#include "editor/ui/canvas_textures.hpp"

namespace kivo::editor {
namespace {

using namespace testing;
constexpr float kPi = std::numbers::pi_v<float>;

// A view: the zoom and whether the picture is scrolled (larger than the window).
struct View {
    // Screen points per picture pixel. Tests divide by it to turn a distance on screen into
    // picture pixels.
    float zoom;
    bool scrolled;
};
// At 0.25 the 400 x 300 picture covers 100 x 75 points, and at 2.0 it covers 800 x 600, the size
// of the harness's default window. The scrolled view shows 1200 x 900 pixels at 2.0, which is 2400
// x 1800 points, so most of it lies outside the window.
constexpr View kViews[] = {{0.25f, false}, {1.0f, false}, {2.0f, false}, {2.0f, true}};

// A 400 x 300 picture; scrolled views use one too large for the window and scroll it.
std::unique_ptr<CanvasHarness> make_view(View v) {
    auto c = std::make_unique<CanvasHarness>(v.scrolled ? gradient(1200, 900) : gradient(400, 300), v.zoom);
    // The pointer must be over the canvas for the wheel to reach it. The wheel is back at zero
    // before the second frame, so the picture scrolls by this one turn and the caller gets a view
    // at rest.
    if (v.scrolled) {
        c->h.io().MousePos = {300, 300};
        c->h.io().MouseWheel = -3;
        c->frame();
        c->h.io().MouseWheel = 0;
        c->frame();
    }
    return c;
}

// The picture point at a fraction of the picture, moved into the window where the picture is larger.
P visible_point(const CanvasHarness& c, float fx, float fy) {
    // The fraction becomes a screen position, is held within 60..700 by 60..520, and is turned
    // back into picture pixels. In the scrolled view 0.8 of the width is 8 + 1920 = 1928 points,
    // held to 700, which is picture x (700 - 8) / 2 = 346. Two fractions that both pass the same
    // limit give the same coordinate, so gestures need points far enough apart.
    const float z = c.e.zoom;
    const ImVec2 o{c.e.canvas_origin.x, c.e.canvas_origin.y};
    const float sx = std::clamp(o.x + fx * float(c.e.picture->width) * z, 60.0f, 700.0f);
    const float sy = std::clamp(o.y + fy * float(c.e.picture->height) * z, 60.0f, 520.0f);
    return P{(sx - o.x) / z, (sy - o.y) / z};
}

// The tolerance is in picture pixels and applies to each axis on its own. Callers often pass 1 /
// zoom, one screen point, which is 4 picture pixels at zoom 0.25.
void expect_near(P got, P want, float tolerance, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
}

TEST(CanvasLayout, SmallPicturesAreCentredAndLargeOnesStartAtTheEdgeAndScroll) {
    CanvasHarness small(gradient(100, 50), 2.0f);
    // At zoom 2 the picture takes 200 x 100 points of the 800 x 600 window, so its top left corner
    // belongs at (300, 250).
    EXPECT_NEAR(small.e.canvas_origin.x, (800 - 200) / 2.0f, 1.0f);
    EXPECT_NEAR(small.e.canvas_origin.y, (600 - 100) / 2.0f, 1.0f);
    auto large_view = make_view({2.0f, true});
    CanvasHarness& large = *large_view;
    EXPECT_LT(large.e.canvas_origin.y, -10.0f) << "scrolled down by the wheel";
    EXPECT_NEAR(large.e.canvas_origin.x, 8.0f, 1.0f) << "the window's padding";
}

TEST(CanvasLayout, FitAndCtrlWheelZoom) {
    CanvasHarness c(gradient(4000, 3000));
    c.e.fit = true;
    c.frame();
    const ImVec2 pad = ImGui::GetStyle().WindowPadding;
    // The side with less room decides. With a padding of 8 the width allows 720 / 4000 = 0.18 and
    // the height 520 / 3000 = 0.173, so the height sets the zoom.
    EXPECT_NEAR(c.e.zoom, std::min((800 - 2 * pad.x - 64) / 4000.0f, (600 - 2 * pad.y - 64) / 3000.0f), 1e-4);
    c.h.io().MousePos = {400, 300};
    c.modifiers(false, false, true);
    c.h.io().MouseWheel = 2;
    const float before = c.e.zoom;
    c.frame();
    // Each notch multiplies the zoom, so two notches apply the factor twice. The wheel also ends
    // `fit`, and the 200 notches back below stop at the lower limit.
    EXPECT_NEAR(c.e.zoom, before * kZoomPerNotch * kZoomPerNotch, 1e-5);
    EXPECT_FALSE(c.e.fit);
    c.h.io().MouseWheel = -200;
    c.frame();
    EXPECT_FLOAT_EQ(c.e.zoom, kMinZoom);
    c.h.io().MouseWheel = 0;
    CanvasHarness tiny(gradient(100, 100));
    tiny.e.fit = true;
    tiny.frame();
    // Without the cap the room would allow min(720, 520) / 100 = 5.2.
    EXPECT_FLOAT_EQ(tiny.e.zoom, 2.0f) << "a small picture is capped at 2";
}

TEST(CanvasTiles, PictureIsCutIntoTilesOfTheLargestTextureSide) {
    CanvasHarness c(gradient(700, 300), 1.0f);
    EXPECT_EQ(canvas_textures(c.e).tiles.size(), 1u) << "one tile at 16384";
    const int created = c.h.textures().created();
    // A smaller texture limit does not by itself send the picture again, so the test also marks
    // the effects stale before the next frame.
    c.h.textures().set_max_side(256);
    c.e.effects_stale = true;
    c.frame();
    EXPECT_EQ(c.h.textures().created(), created + 6) << "3 x 2 tiles, none of the size of the one before";
    ASSERT_EQ(canvas_textures(c.e).tiles.size(), 6u);
    // The last of the six tiles holds what is left over: 700 - 512 = 188 wide and 300 - 256 = 44
    // high.
    EXPECT_EQ(canvas_textures(c.e).tiles[5].rect, (AreaRect{512, 256, 188, 44}));
    // Drawing an arrow does not rebuild the picture; a blur does.
    const auto sent = [&] { return c.h.textures().updated() + c.h.textures().area_updates(); };
    // `sent` adds updates of whole textures to updates of areas, so the picture counts as sent
    // again whichever way it goes. The figure is taken after the tiles were rebuilt, so only the
    // two drags below can change it.
    const int updated = sent();
    c.e.tool = Tool::Arrow;
    c.drag({100, 100}, {200, 200});
    EXPECT_EQ(sent(), updated);
    c.e.set_tool(Tool::Blur);
    c.drag({100, 100}, {200, 200});
    c.frame();
    EXPECT_GT(sent(), updated);
}

TEST(CanvasTiles, PastedPicturesShareOneLayerTexture) {
    CanvasHarness c(gradient(200, 100), 1.0f);
    const int before = c.h.textures().created();
    const Annotation pasted = image_mark(solid(8, 8, {1, 2, 3, 255}), {10, 10});
    // Both marks are copies of one Annotation, and the pair may add one texture, not two. That
    // texture has to go once no mark shows it, which is why the live count falls by one after the
    // clear.
    c.e.annotations = {pasted, pasted};
    c.frame();
    EXPECT_EQ(c.h.textures().created(), before + 1);
    const auto live = c.h.textures().live().size();
    c.e.annotations.clear();
    c.frame();
    EXPECT_EQ(c.h.textures().live().size(), live - 1);
}

TEST(DrawingTools, DragsMakeTheirMarksAtEveryZoomAndOrigin) {
    struct Case {
        Tool tool;
        Kind::Tag tag;
    } cases[] = {
        {Tool::Arrow, Kind::Tag::Arrow}, {Tool::Line, Kind::Tag::Line},     {Tool::Shape, Kind::Tag::Rect},
        {Tool::Blur, Kind::Tag::Blur},   {Tool::Spotlight, Kind::Tag::Spotlight},
    };
    for (const View v : kViews) {
        auto view = make_view(v);
        CanvasHarness& c = *view;
        // `a` is above and to the left of `b` in every view, so the smallest corner of a mark's
        // bounds is where the press was and the largest is where the release was.
        const P a = visible_point(c, 0.2f, 0.2f), b = visible_point(c, 0.8f, 0.8f);
        for (const Case& k : cases) {
            c.e.set_tool(k.tool);
            const std::size_t n = c.e.annotations.size();
            // Marks pile up within a view, so from the second tool on the press lands where
            // earlier marks already start. A drag there must still draw, although a plain click on
            // a mark selects it.
            c.drag(a, b);
            ASSERT_EQ(c.e.annotations.size(), n + 1) << int(k.tool) << " at zoom " << v.zoom;
            const Annotation& m = c.e.annotations.back();
            EXPECT_EQ(m.kind.tag(), k.tag);
            const model::Box box = model::bounds(m);
            const float tol = 1.0f / v.zoom;
            expect_near({box.min_x, box.min_y}, a, tol, "start");
            expect_near({box.max_x, box.max_y}, b, tol, "end");
            EXPECT_EQ(c.e.selected, c.e.annotations.size() - 1);
        }
        // One undo step for each drag, however many frames the drag took.
        EXPECT_EQ(c.e.undo_stack.size(), std::size(cases));
    }
}

TEST(DrawingTools, TinyDragsLeaveNothingAndArrowsKeepTheirDirection) {
    CanvasHarness c(gradient(400, 300), 4.0f);
    // A picture pixel is four points here. The first drag covers 8 points and is dropped together
    // with its undo step, the second covers 12 and is kept, so the smallest drag that draws lies
    // between them.
    c.e.set_tool(Tool::Arrow);
    c.drag({60, 50}, {62, 50});
    EXPECT_TRUE(c.e.annotations.empty()) << "2 pixels (8 points) draw nothing";
    EXPECT_TRUE(c.e.undo_stack.empty());
    c.drag({60, 50}, {63, 50});
    ASSERT_EQ(c.e.annotations.size(), 1u);
    const auto* arrow = c.e.annotations[0].kind.get<Kind::Arrow>();
    // 0.26 is just over one screen point at this zoom, 1 / 4 of a pixel.
    expect_near(arrow->a, {60, 50}, 0.26f, "tail at the press");
    expect_near(arrow->b, {63, 50}, 0.26f, "head at the release");
}

TEST(DrawingTools, ShiftConstrainsAnglesSquaresAndStrokes) {
    CanvasHarness c(gradient(400, 300), 1.0f);
    c.modifiers(true);
    c.e.set_tool(Tool::Arrow);
    // The offset (10, 9) points at about 42 degrees and is turned to 45 with its length kept:
    // sqrt(100 + 81), about 13.45, or about 9.5 along each axis.
    c.drag({100, 100}, {110, 109});
    const auto* arrow = c.e.annotations.back().kind.get<Kind::Arrow>();
    const float len = std::hypot(arrow->b.x - arrow->a.x, arrow->b.y - arrow->a.y);
    EXPECT_NEAR(len, std::sqrt(181.0f), 0.2f);
    EXPECT_NEAR(arrow->b.x - arrow->a.x, arrow->b.y - arrow->a.y, 0.01f) << "45 degrees";
    c.e.set_tool(Tool::Shape);
    // The offset is (-5, 12). The longer side sets both and each keeps its sign, so the far corner
    // is (100 - 12, 100 + 12).
    c.drag({100, 100}, {95, 112});
    const auto* r = c.e.annotations.back().kind.get<Kind::Rect>();
    expect_near(r->b, {88, 112}, 0.01f, "a square toward the pointer");
    c.e.set_tool(Tool::Highlight);
    c.drag({100, 200}, {180, 210});
    const auto& pts = c.e.annotations.back().kind.get<Kind::Highlight>()->pts;
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pts[0].y, pts[1].y) << "horizontal";
    c.modifiers(false);
}

TEST(DrawingTools, ClicksPlaceStepsStampsAndDots) {
    CanvasHarness c(gradient(400, 300), 1.0f);
    c.e.text_size = 28;
    c.e.set_tool(Tool::Step);
    c.click({50, 50});
    c.click({150, 50});
    ASSERT_EQ(c.e.annotations.size(), 2u);
    EXPECT_EQ(c.e.annotations[0].kind.get<Kind::Step>()->n + 1, c.e.annotations[1].kind.get<Kind::Step>()->n);
    // The radius follows the text size: 28 * 0.75 = 21.
    EXPECT_FLOAT_EQ(c.e.annotations[1].kind.get<Kind::Step>()->radius, 21.0f);
    c.click({150, 50});
    EXPECT_EQ(c.e.tool, Tool::Select) << "a click on a step with the Step tool selects it";
    EXPECT_EQ(c.e.selected, 1u);
    c.e.set_tool(Tool::Pen);
    c.click({300, 200});
    EXPECT_EQ(c.e.annotations.back().kind.get<Kind::Pen>()->pts.size(), 1u) << "a dot";
    c.e.set_tool(Tool::Stamp);
    c.click({300, 100});
    EXPECT_EQ(c.e.annotations.back().kind.tag(), Kind::Tag::Stamp);
    // Two steps, the dot and the stamp. The click that only selected a step adds nothing to undo.
    EXPECT_EQ(c.e.undo_stack.size(), 4u);
}

TEST(DrawingTools, ClickOnAMarkWithADrawingToolSelectsItAndLeavesTheHighlighter) {
    CanvasHarness c(gradient(400, 300), 1.0f);
    c.e.annotations = {arrow({50, 50}, {150, 50}, 2)};
    // Read before the tool changes, because choosing the highlighter brings a colour of its own.
    const Premultiplied before = c.e.color;
    c.e.set_tool(Tool::Highlight);
    c.click({100, 50});
    EXPECT_EQ(c.e.tool, Tool::Select);
    EXPECT_EQ(c.e.selected, 0u);
    EXPECT_EQ(c.e.color, before) << "the colour from before the highlighter is back";
    EXPECT_EQ(c.e.annotations.size(), 1u);
}

TEST(DrawingTools, EraserRemovesWhatItPassesInOneUndoStep) {
    CanvasHarness c(gradient(400, 300), 1.0f);
    c.e.annotations = {arrow({50, 50}, {50, 150}), arrow({150, 50}, {150, 150}), arrow({300, 50}, {300, 150})};
    c.e.set_tool(Tool::Eraser);
    // The path runs along y = 100 from x = 40 to 160, so it crosses the arrows at 50 and 150 and
    // ends well short of the one at 300.
    c.drag({40, 100}, {160, 100});
    EXPECT_EQ(c.e.annotations.size(), 1u);
    EXPECT_EQ(c.e.undo_stack.size(), 1u);
    EXPECT_EQ(c.shape, shell::PointerShape::Hidden);
}

TEST(Selection, SelectMovesAMarkAndTheCanvasGrowsForIt) {
    for (const View v : kViews) {
        auto view = make_view(v);
        CanvasHarness& c = *view;
        const P a = visible_point(c, 0.2f, 0.3f), b = visible_point(c, 0.6f, 0.5f);
        // The size is divided by the zoom so that the mark is 10 screen points wide in every view.
        // The press is exactly on its corner `a`, so after the move that corner must be where the
        // pointer was released.
        c.e.annotations = {rect(a, P{a.x + 10 / v.zoom, a.y + 10 / v.zoom})};
        c.e.set_tool(Tool::Select);
        c.drag(a, b);
        const auto* r = c.e.annotations[0].kind.get<Kind::Rect>();
        expect_near(r->a, b, 1.0f / v.zoom, "moved with the pointer");
        EXPECT_EQ(c.e.undo_stack.size(), 1u);
    }
    CanvasHarness c(gradient(400, 300), 1.0f);
    c.e.annotations = {rect({10, 10}, {50, 50})};
    c.e.set_tool(Tool::Select);
    c.drag({10, 10}, {-40, 10});
    // The left edge moves by -50, from 10 to -40, and half the stroke adds 2 more, so the picture
    // gains 42 columns.
    EXPECT_EQ(c.e.picture->width, 400u + 42u) << "grown to hold the mark and half its stroke";
    c.click({300, 250});
    EXPECT_FALSE(c.e.selected) << "a click on nothing clears the selection";
}

TEST(Selection, RotationHandleTurnsInFifteenDegreeStepsWithShift) {
    CanvasHarness c(gradient(400, 300), 1.0f);
    c.e.annotations = {rect({150, 150}, {250, 200})};
    c.e.select_element(0);
    c.e.set_tool(Tool::Select);
    c.frame();
    const auto handle = rotation_handle(c.e, 0, 1.0f);
    ASSERT_TRUE(handle);
    const P h = (*handle)[1];
    // The grip is 4 and then 24 points above the mark's top edge at 150, which puts it at y = 122,
    // straight over the centre.
    EXPECT_NEAR(h.y, 150 - 4 - 24, 0.01f);
    c.modifiers(true);
    // The centre is (200, 175); from straight up, a quarter turn to the right plus a little.
    c.move(h);
    c.move(h, true);
    c.move({h.x + 20, h.y}, true);
    // This is 100 right of the centre and 5 below it, about 2.9 degrees past a quarter turn. The
    // nearest multiple of 15 is 90.
    c.move({300, 180}, true);
    c.frame();
    EXPECT_NE(c.shape, shell::PointerShape::Default);
    c.move({300, 180}, false);
    c.modifiers(false);
    EXPECT_NEAR(c.e.annotations[0].rotation, kPi / 2, 1e-4) << "snapped to 90 degrees";
    EXPECT_EQ(c.e.undo_stack.size(), 1u);
}

TEST(Selection, CornerHandlesResizeStampsMagnifiersAndPictures) {
    CanvasHarness c(gradient(400, 300), 1.0f);
    c.e.annotations = {mark(Kind::Stamp{{100, 100}, 40, model::StampShape::Check}),
                       mark(Kind::Magnify{{200, 50}, {260, 110}, 2.0f}),
                       image_mark(solid(20, 10, {1, 1, 1, 255}), {250, 200})};
    c.e.set_tool(Tool::Select);
    // Handles sit outside the mark by a margin fixed in screen points, so it is divided by the
    // zoom to find the press in picture pixels. Corner 0 is the top left and corner 2 the bottom
    // right.
    const auto corner_drag = [&](std::size_t index, int corner, P to) {
        c.e.select_element(index);
        c.frame();
        const P from = model::corners(c.e.annotations[index], kMarginPoints / c.e.zoom)[std::size_t(corner)];
        c.drag(from, to);
    };
    // A stamp grows evenly about its centre: the larger offset from (100, 100) is 30, so the size
    // is 60. The next drag ends 1 pixel from the centre, which would give 2, and the size stops at
    // 12 instead.
    corner_drag(0, 2, {100 + 30, 100 + 10});
    EXPECT_FLOAT_EQ(c.e.annotations[0].kind.get<Kind::Stamp>()->size, 60.0f);
    EXPECT_EQ(c.e.annotations[0].kind.get<Kind::Stamp>()->pos, (P{100, 100})) << "keeps its centre";
    corner_drag(0, 0, {99, 99});
    EXPECT_FLOAT_EQ(c.e.annotations[0].kind.get<Kind::Stamp>()->size, 12.0f);
    corner_drag(1, 2, {300, 120});
    const auto* m = c.e.annotations[1].kind.get<Kind::Magnify>();
    EXPECT_NEAR(m->b.x - m->a.x, m->b.y - m->a.y, 1e-3) << "square";
    EXPECT_EQ(m->a, (P{200, 50})) << "anchored at the opposite corner";
    corner_drag(2, 2, {310, 260});
    const auto* im = c.e.annotations[2].kind.get<Kind::Image>();
    EXPECT_NEAR(im->h, im->w / 2, 1e-3) << "keeps the picture's proportions";
    EXPECT_EQ(c.e.undo_stack.size(), 4u);
}

TEST(Edges, HandleDragsResizeWithAnyToolButNotCropOrMarquee) {
    CanvasHarness c(solid(500, 300, {7, 7, 7, 255}), 1.0f, ImVec2(900, 700));
    c.e.set_tool(Tool::Step);
    // The press is halfway down the right edge, where a resize handle lies, and the handle wins
    // over the Step tool. The 900-point window leaves room for the wider picture at this zoom.
    c.drag({500, 150}, {600, 150});
    EXPECT_EQ(c.e.picture->width, 600u);
    EXPECT_TRUE(c.e.annotations.empty()) << "no step placed";
    c.click({600, 150});
    EXPECT_TRUE(c.e.annotations.empty()) << "a click on a handle does nothing";
    // With Crop a drag from the picture's corner crops rather than cutting the far side.
    c.e.set_tool(Tool::Crop);
    c.drag({0, 0}, {200, 100});
    EXPECT_EQ(c.e.picture->width, 200u);
    EXPECT_EQ(c.e.picture->height, 100u);
    EXPECT_TRUE(c.e.fit);
    EXPECT_EQ(c.e.tool, Tool::Crop);
}

TEST(Edges, CropShowsItsPreviewAndIgnoresSlivers) {
    CanvasHarness c(gradient(400, 300), 1.0f);
    c.e.set_tool(Tool::Crop);
    // The area is 50 high but only 3 wide, and one thin side is enough for it to be ignored.
    c.drag({100, 100}, {103, 150});
    EXPECT_EQ(c.e.picture->width, 400u);
    EXPECT_TRUE(c.e.undo_stack.empty());
    // The crop is cut to the picture, so (-50, -50)-(100, 80) becomes (0, 0)-(100, 80).
    c.drag({-50, -50}, {100, 80});
    EXPECT_EQ(c.e.picture->width, 100u);
    EXPECT_EQ(c.e.picture->height, 80u);
}

TEST(Marquee, AreaRoundsAndLiftsByCutOrAltCopy) {
    CanvasHarness c(solid(400, 300, {200, 10, 10, 255}), 1.0f);
    c.e.set_tool(Tool::Marquee);
    c.drag({10, 10}, {20, 30});
    ASSERT_TRUE(c.e.area);
    EXPECT_EQ(c.e.area_rect(), (AreaRect{10, 10, 10, 20}));
    c.drag({50, 50}, {51, 90});
    EXPECT_FALSE(c.e.area) << "a 1-pixel area is dropped";
    c.drag({100, 100}, {200, 200});
    c.modifiers(false, true);
    // The press is inside the area, so the drag lifts it. It moves by (150, 100), which takes the
    // copy's left edge from 100 to 250.
    c.drag({150, 150}, {300, 250});
    c.modifiers(false);
    ASSERT_EQ(c.e.annotations.size(), 1u);
    EXPECT_EQ(c.e.picture->at(150, 150)[0], 200) << "Alt copies: the picture stays";
    const auto* copy = c.e.annotations[0].kind.get<Kind::Image>();
    EXPECT_NEAR(copy->pos.x, 250, 1.0f);
    c.e.annotations.clear();
    // The picture is one solid colour, so a hole filled to match its surroundings would read 200
    // again and the check below could not tell that the area was cut.
    c.e.auto_fill = false;
    c.drag({20, 200}, {80, 280});
    c.drag({50, 240}, {300, 240});
    ASSERT_EQ(c.e.annotations.size(), 1u);
    EXPECT_NE(c.e.picture->at(50, 240)[0], 200) << "a plain drag cuts the area out";
}

TEST(Marquee, ClickOutsideDropsTheAreaAndSelectsTheMark) {
    CanvasHarness c(gradient(400, 300), 1.0f);
    c.e.annotations = {rect({300, 200}, {350, 250})};
    c.e.set_tool(Tool::Marquee);
    c.drag({10, 10}, {100, 100});
    c.click({50, 50});
    EXPECT_TRUE(c.e.area) << "a click inside keeps it";
    // The mark is an outline, so the click is aimed at its left edge, x = 300.
    c.click({300, 225});
    EXPECT_FALSE(c.e.area);
    EXPECT_EQ(c.e.selected, 0u);
    EXPECT_EQ(c.e.tool, Tool::Select);
}

TEST(Eyedropper, PicksTheColourUnderThePointerWithMarks) {
    CanvasHarness c(solid(100, 80, {30, 144, 255, 128}), 2.0f);
    c.e.annotations = {mark(Kind::Rect{{50, 10}, {90, 70}}, {0, 200, 0, 255}, 1, true)};
    c.e.toggle_eyedropper();
    c.click({-10, 10});
    EXPECT_TRUE(c.e.eyedropper) << "the margin has no sample: it stays on";
    EXPECT_EQ(c.shape, shell::PointerShape::Crosshair);
    c.move({10, 10});
    EXPECT_EQ(c.shape, shell::PointerShape::Hidden);
    // Copied out before the click, because a successful pick clears `eyedropper`. The expected
    // colour is then read from this copy: its three channels as they stand, with alpha 255 in
    // place of the sample's 128.
    const RgbaImage snapshot = **c.e.eyedropper;
    c.click({10, 10});
    EXPECT_FALSE(c.e.eyedropper);
    EXPECT_EQ(c.e.color, (Premultiplied{snapshot.at(10, 10)[0], snapshot.at(10, 10)[1], snapshot.at(10, 10)[2], 255}))
        << "opaque";
    EXPECT_EQ(snapshot.at(10, 10)[3], 128);
    EXPECT_TRUE(c.e.undo_stack.empty()) << "nothing selected: no undo step";
    c.e.select_element(0);
    c.e.toggle_eyedropper();
    c.drag({10, 10}, {40, 40});
    EXPECT_EQ(c.e.annotations.size(), 1u) << "drags draw nothing meanwhile";
    c.click({60, 40});
    // With a mark selected the pick is applied to that mark and makes one undo step, unlike the
    // earlier pick with nothing selected.
    EXPECT_EQ(c.e.annotations[0].color, (model::Rgba{0, 200, 0, 255}));
    EXPECT_EQ(c.e.undo_stack.size(), 1u);
}

TEST(ContextMenu, SecondaryClickTargetsTheMarkAndOpensTheMenu) {
    CanvasHarness c(gradient(400, 300), 1.0f);
    c.e.annotations = {rect({100, 100}, {200, 200})};
    bool open = false;
    // The harness calls `also` as part of its frames, so `open` follows the popup state from frame
    // to frame. With these flags the empty name is ignored and a popup of any name at any level
    // counts.
    c.also = [&] { open = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel); };
    c.click({100, 150}, 1);
    EXPECT_TRUE(open);
    EXPECT_EQ(c.e.clicked, 0u);
    EXPECT_EQ(c.e.selected, 0u);
    // This is a raw screen position, not a picture point. Press and release each get their own
    // frame, since the toolkit finds clicks by comparing the button between frames.
    c.h.io().MousePos = {5, 5};
    c.h.io().MouseDown[0] = true;  // a press elsewhere closes it
    c.frame();
    c.h.io().MouseDown[0] = false;
    c.frame();
    EXPECT_FALSE(open);
    c.click({300, 50}, 1);
    EXPECT_TRUE(open) << "on empty canvas too";
    EXPECT_FALSE(c.e.clicked);
    EXPECT_FALSE(c.e.selected);
    c.e.toggle_eyedropper();
    // The menu from the last click is still open and has to be closed first. The point is outside
    // the picture, so the press gives the eyedropper nothing to pick and it stays on.
    c.h.io().MousePos = {5, 5};
    c.h.io().MouseDown[0] = true;
    c.frame();
    c.h.io().MouseDown[0] = false;
    c.frame();
    open = false;
    c.click({150, 150}, 1);
    EXPECT_FALSE(open) << "no menu while the eyedropper runs";
    EXPECT_FALSE(c.e.clicked);
}

TEST(TextEditing, ClickTypeEscapeKeepsTheTextAndAnEmptyOneGoes) {
    CanvasHarness c(gradient(400, 300), 1.0f);
    c.e.set_tool(Tool::Text);
    c.click({50, 60});
    ASSERT_EQ(c.e.editing, 0u);
    // The text field needs a frame to appear and take the keyboard before characters are sent, or
    // they would have nowhere to go.
    c.frame();
    for (char ch : std::string("Hello")) c.h.io().AddInputCharacter(ch);
    c.frame();
    EXPECT_EQ(c.e.annotations[0].kind.get<Kind::Text>()->text, "Hello");
    c.h.set_key(shell::Key::Escape, true);
    c.frame();
    c.h.set_key(shell::Key::Escape, false);
    c.frame();
    EXPECT_FALSE(c.e.editing);
    ASSERT_EQ(c.e.annotations.size(), 1u);
    EXPECT_EQ(c.e.annotations[0].kind.get<Kind::Text>()->text, "Hello");
    c.click({300, 200});
    c.frame();
    c.h.set_key(shell::Key::Escape, true);
    c.frame();
    c.h.set_key(shell::Key::Escape, false);
    c.frame();
    EXPECT_EQ(c.e.annotations.size(), 1u) << "the empty text is removed";
    EXPECT_EQ(c.e.undo_stack.size(), 2u) << "but its undo step stays";
    // The step undone is the one made for the empty text, so the state it restores still holds
    // "Hello".
    c.e.undo();
    EXPECT_EQ(c.e.annotations.size(), 1u);
}

TEST(TextEditing, APressElsewhereEndsTheTypingOnly) {
    CanvasHarness c(gradient(400, 300), 1.0f);
    c.e.set_tool(Tool::Text);
    c.click({50, 60});
    c.frame();
    for (char ch : std::string("Hi")) c.h.io().AddInputCharacter(ch);
    c.frame();
    // The Text tool is still chosen, so this press would start another text if ending the typing
    // did not use it up.
    c.click({250, 200});
    EXPECT_FALSE(c.e.editing);
    ASSERT_EQ(c.e.annotations.size(), 1u) << "no second text from the same click";
    EXPECT_EQ(c.e.annotations[0].kind.get<Kind::Text>()->text, "Hi");
    EXPECT_FALSE(ImGui::GetIO().WantTextInput);
}

TEST(TextEditing, ArrowKeysFollowTheEyeInAHebrewLine) {
    CanvasHarness c(gradient(400, 300), 1.0f);
    c.e.annotations = {mark(Kind::Text{{50, 50}, "abc\n\u05D0\u05D1\u05D2", 20, false})};
    c.e.set_tool(Tool::Select);
    c.double_click({55, 55});
    ASSERT_EQ(c.e.editing, 0u);
    c.frame();
    const auto caret = [&] {
        int at = -1;
        // The callback writes to the local `at`, so it is replaced before the lambda returns; a
        // later frame would otherwise write to a variable that no longer exists. The result is -1
        // when no text field is active.
        c.also = [&] {
            ImGuiContext& g = *ImGui::GetCurrentContext();
            at = g.InputTextState.ID ? g.InputTextState.Stb.cursor : -1;
        };
        c.frame();
        c.also = [] {};
        return at;
    };
    // To the start of the Hebrew line: Down then Home.
    for (shell::Key k : {shell::Key::Down, shell::Key::Home}) {
        c.h.set_key(k, true);
        c.frame();
        c.h.set_key(k, false);
        c.frame();
    }
    // Positions count characters: "abc" and the line break put the Hebrew line's start at 4, and
    // its three letters put its end at 7. Counted in UTF-8 bytes the end would be 10.
    EXPECT_EQ(caret(), 4);
    c.h.set_key(shell::Key::Left, true);
    c.frame();
    c.h.set_key(shell::Key::Left, false);
    EXPECT_EQ(caret(), 5) << "Left moves on in the text";
    // Two of these presses take the caret from 5 to 7, and the other two must leave it there.
    for (int i = 0; i < 4; ++i) {
        c.h.set_key(shell::Key::Left, true);
        c.frame();
        c.h.set_key(shell::Key::Left, false);
        c.frame();
    }
    EXPECT_EQ(caret(), 7) << "and stays at the line's end";
}

}  // namespace
}  // namespace kivo::editor
