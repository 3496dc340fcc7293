// The step view in real toolkit frames without a window.

#include <gtest/gtest.h>

#include "editor/editor_fixtures.hpp"
#include "guide/editor/ui/step_view.hpp"
#include "theme/widgets.hpp"
#include "guide_ui_harness.hpp"
#include "test_support/process.hpp"

namespace kivo::guide::editor {
namespace {

using testing::guide_of;

// Holds a guide of three steps with 400 × 300 pictures and plays the mouse to the step view
// through the toolkit's input state.
class StepView : public ::testing::Test {
protected:
    // The first frame runs here because it fills `available`, which picture() and at() need before
    // a test can aim at anything.
    StepView() : e(Waker(), dir / "g.html", guide_of(3, 400, 300)) { frame(); }

    // One frame of the view in the central area, then the pictures that arrived.
    ImDrawData* frame(bool animate = false) {
        // The area is measured before the view draws into it and kept until the next frame.
        // Pictures are drained after drawing, so one that has just arrived is seen a frame later.
        return h.frame([&](shell::Gui& gui) {
            const ImVec2 at = ImGui::GetCursorScreenPos();
            const ImVec2 room = ImGui::GetContentRegionAvail();
            available = {at.x, at.y, at.x + room.x, at.y + room.y};
            guide_step_canvas(gui, e, animate);
            e.pictures.drain(gui.textures());
        });
    }
    // Works out where the selected step's picture lies with the fitting functions the tests share
    // with the view's headers, from the area of the last frame.
    ViewRect picture() {
        const GuideStep& s = e.doc.steps[e.selection()];
        return fit_picture(picture_area(available), s.shot->width, s.shot->height);
    }
    // The point at fractions (fx, fy) of the picture.
    ImVec2 at(float fx, float fy) {
        const ViewRect r = picture();
        // Fractions may lie outside 0 to 1. With a picture from x 100 to 500, 0.75 gives 400 and
        // 1.5 gives 700, beyond its right edge.
        return ImVec2(r.x0 + fx * r.width(), r.y0 + fy * r.height());
    }
    // Only sets the input state; the view notices it in the next frame.
    void pointer(ImVec2 p, bool down = false) {
        h.headless().io().MousePos = p;
        h.headless().io().MouseDown[0] = down;
    }
    // Dear ImGui sees presses and releases as changes between frames, so hovering, pressing and
    // releasing need a frame each.
    void click(ImVec2 p) {
        pointer(p);
        frame();
        pointer(p, true);
        frame();
        pointer(p);
        frame();
    }

    // Declared in the order they are needed: the editor's page lies in `dir`, so `dir` must be
    // built first, and it is removed last.
    test_support::TempDir dir;
    ::kivo::test::WidgetHarness h{true, ImVec2(900, 700)};
    GuideEditor e;
    ViewRect available;
};

TEST_F(StepView, AClickMovesTheMarkerInOneUndoStep) {
    e.doc.steps[0].marker_hidden = true;
    click(at(0.75f, 0.5f));
    ASSERT_TRUE(e.doc.steps[0].marker);
    EXPECT_NEAR((*e.doc.steps[0].marker)[0], 0.75f, 0.01f);
    EXPECT_NEAR((*e.doc.steps[0].marker)[1], 0.5f, 0.01f);
    EXPECT_FALSE(e.doc.steps[0].marker_hidden) << "pressing shows a hidden marker";
    EXPECT_FALSE(e.marker_drag);
    EXPECT_TRUE(e.dirty);
    EXPECT_EQ(e.undo_stack.size(), 1u);
    e.undo();
    EXPECT_EQ(e.doc.steps[0].marker, (Marker{0.25f, 0.5f}));
}

TEST_F(StepView, AStepWithoutMarkerGetsOne) {
    e.doc.steps[0].marker.reset();
    click(at(0.1f, 0.9f));
    ASSERT_TRUE(e.doc.steps[0].marker);
    EXPECT_NEAR((*e.doc.steps[0].marker)[0], 0.1f, 0.01f);
}

TEST_F(StepView, ADragIsOneUndoStepAndStopsAtTheEdge) {
    // A frame with the pointer resting there comes before the press, so the view is already
    // hovered when the button goes down.
    pointer(at(0.5f, 0.5f));
    frame();
    pointer(at(0.5f, 0.5f), true);
    frame();
    // Each axis is held on its own: (1.5, -0.5) ends at (1, 0), while (0.3, 2) keeps its 0.3 and
    // ends at (0.3, 1).
    const struct {
        ImVec2 to;
        Marker expected;
    } moves[] = {
        {at(0.6f, 0.5f), {0.6f, 0.5f}},
        {at(0.8f, 0.2f), {0.8f, 0.2f}},
        {at(1.5f, -0.5f), {1.0f, 0.0f}},  // past the corner: held on the edge
        {at(0.3f, 2.0f), {0.3f, 1.0f}},
    };
    for (const auto& m : moves) {
        pointer(m.to, true);
        frame();
        EXPECT_TRUE(e.marker_drag);
        ASSERT_TRUE(e.doc.steps[0].marker);
        EXPECT_NEAR((*e.doc.steps[0].marker)[0], m.expected[0], 0.01f);
        EXPECT_NEAR((*e.doc.steps[0].marker)[1], m.expected[1], 0.01f);
    }
    // Released where the last move ended, so letting go does not move the marker again.
    pointer(at(0.3f, 2.0f));
    frame();
    EXPECT_FALSE(e.marker_drag);
    EXPECT_EQ(e.undo_stack.size(), 1u) << "the whole drag";
    e.undo();
    EXPECT_EQ(e.doc.steps[0].marker, (Marker{0.25f, 0.5f}));
}

TEST_F(StepView, APressOnAPictureWithoutAreaChangesNothing) {
    // The step's picture is replaced by a changed copy, so whatever else refers to the first one
    // still sees it whole.
    auto flat = std::make_shared<Shot>(*e.doc.steps[0].shot);
    flat->width = 0;  // nothing to fit: a rectangle without area
    e.doc.steps[0].shot = flat;
    frame();
    const ViewRect r = picture();
    ASSERT_EQ(r.width(), 0.0f);
    // One press on the line the picture has shrunk to and one beside it. A fraction of a zero
    // width has no value, so neither may set a marker.
    click(ImVec2(r.x0, r.y0 + 10));
    click(ImVec2(r.x0 + 5, (r.y0 + r.y1) / 2));
    EXPECT_EQ(e.doc.steps[0].marker, (Marker{0.25f, 0.5f}));
    EXPECT_TRUE(e.undo_stack.empty());
    EXPECT_FALSE(e.dirty);
}

TEST_F(StepView, NavigationRow) {
    struct Case {
        std::size_t selected;
        bool next;  // else the previous button
        std::size_t expected;
    };
    // At either end the button leads nowhere: next on step 2 stays at 2 and previous on step 0
    // stays at 0.
    const Case cases[] = {{0, true, 1}, {1, true, 2}, {2, true, 2}, {2, false, 1}, {0, false, 0}};
    for (const Case& c : cases) {
        e.selected = c.selected;
        frame();
        const ViewRect r = picture();
        const float cx = (r.x0 + r.x1) / 2;
        // The buttons sit 87 points either side of the picture's middle and 28 below its bottom
        // edge, so a change to the row's layout must be followed here.
        click(ImVec2(c.next ? cx + 87 : cx - 87, r.y1 + 28));
        EXPECT_EQ(e.selected, c.expected) << c.selected << (c.next ? " next" : " previous");
    }
    EXPECT_TRUE(e.undo_stack.empty());
}

// The marker pulses unless the desktop's animations are off; a picture still
// decoding asks for frames until it arrives.
TEST_F(StepView, RepaintsOnlyWhileSomethingChangesOnItsOwn) {
    // Dear ImGui reads this position as no mouse at all, so hovering cannot ask for a repaint.
    pointer(ImVec2(-FLT_MAX, -FLT_MAX));
    // The frames must run inside the wait, because frame() is what takes in the decoded pictures.
    ASSERT_TRUE(test_support::wait_until([&] {
        frame();
        return e.pictures.picture_count() >= 2;
    }));
    frame();
    // Taking the count also resets it, so the check below covers just the one frame after this.
    h.gui().context().take_repaint_count();
    frame(false);
    EXPECT_EQ(h.gui().context().take_repaint_count(), 0u) << "decoded, animations off";
    frame(true);
    EXPECT_GT(h.gui().context().take_repaint_count(), 0u) << "the marker pulses";
}

// A step picture whose bytes do not decode: no picture will ever come.
TEST_F(StepView, AnUndecodablePictureSaysSoAndStopsRepainting) {
    auto broken = std::make_shared<Shot>(*e.doc.steps[1].shot);
    // Half of the PNG's bytes are cut off so that it cannot be decoded. The hash is changed as
    // well because pictures are looked up by it, and the whole picture's result must not answer
    // for this one.
    broken->png.resize(broken->png.size() / 2);
    broken->hash ^= 0x5a5a;
    e.doc.steps[1].shot = broken;
    e.doc.steps[1].marker_hidden = true;
    e.selected = 1;
    pointer(ImVec2(-FLT_MAX, -FLT_MAX));
    // The "Loading" text has to be checked in this first frame, before the wait below lets the
    // decoding fail.
    ImDrawData* first = frame();
    // Looked up after the frame: the atlas may have been rebuilt before it.
    ImFont* font = h.gui().fonts().font(shell::Fonts::kProportional, 13);
    EXPECT_NE(testing::text_drawn(first, font).find(testing::glyphs_of(U"Loading\u2026")), std::u32string::npos);
    EXPECT_GT(h.gui().context().take_repaint_count(), 0u) << "still decoding";

    ASSERT_TRUE(test_support::wait_until([&] {
        frame();
        return e.pictures.failed(broken->hash);
    }));
    ImDrawData* data = frame();
    const std::u32string drawn = testing::text_drawn(data, font);
    EXPECT_NE(drawn.find(testing::glyphs_of(U"Couldn't read this step's picture")), std::u32string::npos);
    EXPECT_EQ(drawn.find(testing::glyphs_of(U"Loading\u2026")), std::u32string::npos);
    // Throws away the repaints asked for while waiting.
    h.gui().context().take_repaint_count();
    frame();
    EXPECT_EQ(h.gui().context().take_repaint_count(), 0u) << "no more frames asked for";
}

TEST_F(StepView, WhileAPictureIsMarkedUpTheAreaIsTheAnnotationCanvas) {
    frame();
    // Measured before the editing starts, while the picture is still laid out by the step view.
    const ImVec2 middle = at(0.5f, 0.5f);
    // The fake clipboard keeps the test away from the desktop's own.
    ASSERT_TRUE(e.start_picture_edit(0, std::make_shared<::kivo::editor::testing::FakeClipboard>()));
    click(middle);
    EXPECT_EQ(e.doc.steps[0].marker, (Marker{0.25f, 0.5f})) << "a press draws on the picture instead";
    EXPECT_TRUE(e.undo_stack.empty());
}

class PictureEditBar : public StepView {
protected:
    // Where the bar's two buttons are, from their own responses.
    std::pair<ImVec2, ImVec2> buttons() {
        // Draws the same two buttons in a frame of their own to learn their places. This holds
        // only while their icons, labels, order and spacing match those of picture_edit_bar.
        theme::Response cancel, done;
        h.frame([&](shell::Gui& gui) {
            cancel = theme::toolbar_button(gui, "\ue5cd", "Cancel", false, true);
            ImGui::SameLine();
            done = theme::toolbar_button(gui, "\ue5ca", "Done", true, true);
        });
        const auto centre = [](const theme::Response& r) {
            return ImVec2((r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2);
        };
        return {centre(cancel), centre(done)};
    }
    // Clicks at `p` over the bar; the choice of the frame that reported one.
    std::optional<bool> choose(ImVec2 p) {
        // Empty means nothing was chosen, false is Cancel and true is Done. The bar answers in one
        // frame only, so an empty answer from a later frame must not replace it.
        std::optional<bool> keep;
        const auto bar = [&](shell::Gui& gui) {
            if (auto k = picture_edit_bar(gui)) keep = k;
        };
        pointer(p);
        h.frame(bar);
        pointer(p, true);
        h.frame(bar);
        pointer(p);
        h.frame(bar);
        return keep;
    }
    // The rectangle goes straight into the list of annotations, so the dirty flag is set by hand.
    // A failed ASSERT leaves just this helper, not the test that called it.
    void mark_up() {
        ASSERT_TRUE(e.start_picture_edit(0, std::make_shared<::kivo::editor::testing::FakeClipboard>()));
        e.picture_edit->editor->annotations.push_back(::kivo::editor::testing::rect({2, 2}, {30, 30}));
        e.picture_edit->editor->dirty = true;
    }
};

TEST_F(PictureEditBar, CancelLeavesThePictureAndDoneKeepsIt) {
    const auto [cancel, done] = buttons();
    const ShotRef before = e.doc.steps[0].shot;
    mark_up();
    EXPECT_EQ(choose(cancel), false);
    // The bar only reports the choice; this call carries it out and ends the edit, so the second
    // mark_up() can start a new one.
    EXPECT_EQ(finish_picture_edit_outcome(e, false), PanelOutcome{});
    EXPECT_FALSE(e.picture_edit);
    EXPECT_EQ(e.doc.steps[0].shot, before);

    mark_up();
    EXPECT_EQ(choose(done), true);
    EXPECT_EQ(finish_picture_edit_outcome(e, true), PanelOutcome{});
    EXPECT_FALSE(e.picture_edit);
    EXPECT_NE(e.doc.steps[0].shot, before);
    // The one step is from Done; Cancel took none.
    EXPECT_EQ(e.undo_stack.size(), 1u);
}

}  // namespace
}  // namespace kivo::guide::editor
