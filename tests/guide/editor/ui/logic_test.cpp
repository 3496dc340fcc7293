// The steps list's and the step view's rules, without a frame.

#include <gtest/gtest.h>

#include <cmath>

#include "guide/editor/ui/list_logic.hpp"
#include "guide/editor/ui/view_logic.hpp"
#include "guide_ui_harness.hpp"

namespace kivo::guide::editor {
namespace {

using testing::guide_of;
using testing::titles;

TEST(ThumbnailBox, ProportionsKeptBetween60And150) {
    struct Case {
        std::uint32_t w, h;
        float list_width, expected;
    };
    const Case cases[] = {
        {4000, 100, 226, 60},   // very wide: the minimum
        {100, 4000, 226, 150},  // very tall: the maximum
        {420, 210, 226, 105},   // in between: the picture's proportions over W - 16
        {0, 50, 226, 150},      // no width counts as 1
        {1920, 1080, 16, 60},   // no room at all
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(thumbnail_box_height(c.w, c.h, c.list_width), c.expected) << c.w << "x" << c.h;
}

TEST(ReorderTarget, WhereADraggedRowLands) {
    // Four rows 100 high with 8 points between them: middles at 50, 158, 266, 374.
    const RowSpan rows[] = {{0, 100}, {108, 208}, {216, 316}, {324, 424}};
    struct Case {
        std::size_t from;
        float pointer_y;
        std::size_t to;
        std::optional<float> line;
    };
    const Case cases[] = {
        {1, 150, 1, std::nullopt},  // over itself
        {1, 250, 1, std::nullopt},  // just below itself, above the next middle
        {0, 500, 3, 428},           // first below the last: the end
        {3, -20, 0, -4},            // above the first: the front
        {2, 60, 1, 104},            // over the second row's upper half
        {0, 270, 2, 320},           // past the third row's middle
        {1, 420, 3, 428},           // onto the last row's lower half
    };
    for (const Case& c : cases) {
        const ReorderTarget t = reorder_target(rows, c.pointer_y, c.from);
        EXPECT_EQ(t.to, c.to) << c.from << " at " << c.pointer_y;
        EXPECT_EQ(drop_line_y(rows, c.from, t), c.line) << c.from << " at " << c.pointer_y;
    }
}

// The line shows only where the list is seen: a row scrolled out of view
// gets none, and the lines beside the first and last rows sit at the edge.
TEST(ReorderTarget, TheDropLineStaysInTheVisibleList) {
    const RowSpan rows[] = {{0, 100}, {108, 208}, {216, 316}, {324, 424}};
    struct Case {
        std::size_t from;
        float pointer_y;
        float view_top, view_bottom;
        std::optional<float> line;
    };
    const Case cases[] = {
        {3, -20, 0, 424, 1.5f},           // the front, in the gap above the first row
        {0, 500, 0, 428, 426.5f},         // the end, in the gap below the last row
        {0, 270, 0, 424, 320},            // inside
        {0, 270, 0, 200, std::nullopt},   // the third row is scrolled out below
        {3, 60, 150, 424, std::nullopt},  // the second row's top is scrolled out above
        {2, 60, 100, 424, 104},           // just in
    };
    for (const Case& c : cases) {
        const ReorderTarget t = reorder_target(rows, c.pointer_y, c.from);
        EXPECT_EQ(visible_drop_line_y(rows, c.from, t, c.view_top, c.view_bottom), c.line)
            << c.from << " at " << c.pointer_y << " in " << c.view_top << ".." << c.view_bottom;
    }
}

// The rows are stacked with their gaps, and the rows in view are found from
// their places alone, whatever the list's length.
TEST(RowsInView, TheRowsThatReachIntoTheView) {
    const float heights[] = {100, 50, 100, 100};
    const std::vector<RowSpan> rows = stack_rows(heights, 20, 8);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1].top, 128);
    EXPECT_EQ(rows[3].bottom, 20 + 350 + 3 * 8);
    struct Case {
        float view_top, view_bottom;
        std::size_t first, last;
    };
    const Case cases[] = {
        {0, 500, 0, 4},    // all in view
        {125, 180, 1, 2},  // the gap above the second row and the row itself
        {119, 127, 0, 1},  // the first row's last point and the gap below it
        {121, 127, 1, 1},  // only the gap between two rows: none
        {288, 292, 3, 3},  // the gap between the third and fourth rows: none
        {390, 900, 3, 4},  // the last row's bottom
        {500, 900, 4, 4},  // below every row
    };
    for (const Case& c : cases) {
        const RowRange r = rows_in_view(rows, c.view_top, c.view_bottom);
        EXPECT_EQ(r.first, c.first) << c.view_top << ".." << c.view_bottom;
        EXPECT_EQ(r.last, c.last) << c.view_top << ".." << c.view_bottom;
    }
    EXPECT_EQ(rows_in_view({}, 0, 100).last, 0u);
}

// Dragging near the list's edges scrolls it, faster nearer the edge and at
// full speed past it; in between it holds still.
TEST(ReorderTarget, DraggingNearAnEdgeScrolls) {
    struct Case {
        float pointer_y;
        float expected;  // points after half a second, the list from 100 to 500
    };
    const Case cases[] = {
        {300, 0}, {132, 0}, {468, 0},
        {116, -kDragScrollSpeed / 4}, {100, -kDragScrollSpeed / 2}, {20, -kDragScrollSpeed / 2},
        {484, kDragScrollSpeed / 4}, {900, kDragScrollSpeed / 2},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(drag_scroll_by(c.pointer_y, 100, 500, 0.5f), c.expected) << c.pointer_y;
    EXPECT_EQ(drag_scroll_by(20, 100, 500, 0), 0) << "no time, no scroll";
}

// The marker pulses a few times when its step shows or it moves, then holds
// still, so an open guide left alone asks for no frames.
TEST(MarkerPulse, PulsesAFewTimesThenHoldsStill) {
    std::optional<MarkerPulse> pulse;
    const Marker at{0.25f, 0.5f}, moved{0.5f, 0.5f};
    struct Case {
        std::size_t step;
        Marker marker;
        double now;
        std::optional<float> phase;
    };
    const double end = double(kPulsePeriod) * kPulses;
    const Case cases[] = {
        {0, at, 10.0, 0.0f},
        {0, at, 10.8, 0.5f},
        {0, at, 10.0 + end - 0.4, 0.75f},
        {0, at, 10.0 + end, std::nullopt},
        {0, at, 500.0, std::nullopt},   // still over, however long it stays
        {1, at, 501.0, 0.0f},           // another step shows: it pulses again
        {1, at, 501.0 + end, std::nullopt},
        {1, moved, 600.0, 0.0f},        // the marker moved
        {1, moved, 600.4, 0.25f},
    };
    for (const Case& c : cases) {
        const auto phase = marker_pulse_phase(pulse, c.step, c.marker, c.now);
        ASSERT_EQ(phase.has_value(), c.phase.has_value()) << c.now;
        if (phase) {
            EXPECT_NEAR(*phase, *c.phase, 1e-4) << c.now;
        }
    }
}

TEST(Caption, FirstLineOfTheTitleOrTheAction) {
    struct Case {
        std::string title;
        Action action;
        std::string expected;
    };
    const Case cases[] = {
        {"Open the menu", {}, "Open the menu"},
        {"First line\r\nsecond", {}, "First line"},
        {"One\nTwo\nThree", {}, "One"},
        {" \t\n ", {}, "Click here"},
        {"", Action{Action::Key{"Ctrl+S"}}, caption(Action{Action::Key{"Ctrl+S"}})},
    };
    for (const Case& c : cases) {
        GuideStep step;
        step.title = c.title;
        step.action = c.action;
        EXPECT_EQ(caption_line(step), c.expected) << c.title;
    }
}

TEST(Caption, ShortenedToTheRowsWidth) {
    // 174 points hold floor(174 / 6.8) = 25 characters.
    const std::string long_text = "Choose the printer from the list at the top";
    EXPECT_EQ(shortened_caption(long_text, 174), "Choose the printer from \u2026");
    EXPECT_EQ(shortened_caption("Short", 174), "Short");
    EXPECT_EQ(shortened_caption("\u00e9\u00e9\u00e9\u00e9", 21), "\u00e9\u00e9\u2026");  // characters, not bytes
    EXPECT_EQ(shortened_caption("Anything", 3), "\u2026");
    EXPECT_EQ(shortened_caption("Anything", -10), "\u2026");
}

TEST(StepMenu, EnabledStates) {
    struct Case {
        std::size_t row, count;
        bool up, down, duplicate, del;
    };
    const Case cases[] = {
        {0, 1, false, false, true, false},
        {0, 3, false, true, true, true},
        {1, 3, true, true, true, true},
        {2, 3, true, false, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(menu_enabled(MenuChoice::MoveUp, c.row, c.count), c.up) << c.row << "/" << c.count;
        EXPECT_EQ(menu_enabled(MenuChoice::MoveDown, c.row, c.count), c.down) << c.row << "/" << c.count;
        EXPECT_EQ(menu_enabled(MenuChoice::Duplicate, c.row, c.count), c.duplicate) << c.row << "/" << c.count;
        EXPECT_EQ(menu_enabled(MenuChoice::Delete, c.row, c.count), c.del) << c.row << "/" << c.count;
    }
}

TEST(StepMenu, ChoicesRunTheStepOperations) {
    test_support::TempDir dir;
    GuideEditor e(Waker(), dir / "g.html", guide_of(3));
    EXPECT_EQ(apply_menu_choice(e, 1, MenuChoice::MoveUp), PanelOutcome{});
    EXPECT_EQ(titles(e), (std::vector<std::string>{"step 1", "step 0", "step 2"}));
    apply_menu_choice(e, 1, MenuChoice::MoveDown);
    EXPECT_EQ(titles(e), (std::vector<std::string>{"step 1", "step 2", "step 0"}));
    apply_menu_choice(e, 0, MenuChoice::Duplicate);
    EXPECT_EQ(titles(e), (std::vector<std::string>{"step 1", "step 1", "step 2", "step 0"}));
    EXPECT_EQ(apply_menu_choice(e, 3, MenuChoice::Delete),
              (PanelOutcome::done("Step deleted \u2014 Ctrl+Z to undo")));
    EXPECT_EQ(e.doc.steps.size(), 3u);
    EXPECT_EQ(e.undo_stack.size(), 4u);
}

TEST(StepViewRules, PictureFit) {
    const ViewRect available{0, 0, 848, 688};
    const ViewRect area = picture_area(available);
    EXPECT_EQ(area, (ViewRect{24, 24, 824, 624}));  // 800 × 600
    struct Case {
        std::uint32_t w, h;
        ViewRect expected;
    };
    const Case cases[] = {
        {80, 60, {24, 24, 824, 624}},     // smaller than the area: enlarged to fill it
        {1600, 200, {24, 274, 824, 374}},  // very wide: the width decides, centred vertically
        {100, 600, {374, 24, 474, 624}},   // tall: the height decides, centred across
        {0, 0, {424, 324, 424, 324}},      // nothing to show: no area at the centre
    };
    for (const Case& c : cases) EXPECT_EQ(fit_picture(area, c.w, c.h), c.expected) << c.w << "x" << c.h;
}

TEST(StepViewRules, MarkerFromAPress) {
    const ViewRect picture{100, 50, 300, 150};
    struct Case {
        float x, y;
        std::optional<Marker> expected;
    };
    const Case cases[] = {
        {150, 75, Marker{0.25f, 0.25f}},
        {100, 150, Marker{0.0f, 1.0f}},
        {500, -40, Marker{1.0f, 0.0f}},  // past the edges: held on them
        {NAN, 75, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(marker_at(picture, c.x, c.y), c.expected) << c.x << "," << c.y;
    // A picture rectangle without area has no point to mark.
    EXPECT_EQ(marker_at({100, 50, 100, 150}, 100, 60), std::nullopt);
    EXPECT_EQ(marker_at({100, 50, 300, 50}, 150, 50), std::nullopt);
}

TEST(GuideKeysRules, EachKeyAndItsCondition) {
    struct Case {
        const char* name;
        std::size_t steps, selected;
        GuideKeys keys;
        std::size_t expected_selected;
        std::vector<std::string> expected_titles;
        bool deleted_notice = false;
    };
    const std::vector<std::string> abc = {"step 0", "step 1", "step 2"};
    const Case cases[] = {
        {"up on the first", 3, 0, {.previous = true}, 0, abc},
        {"up", 3, 2, {.previous = true}, 1, abc},
        {"down on the last", 3, 2, {.next = true}, 2, abc},
        {"down", 3, 0, {.next = true}, 1, abc},
        {"alt up", 3, 1, {.move_up = true}, 0, {"step 1", "step 0", "step 2"}},
        {"alt up on the first", 3, 0, {.move_up = true}, 0, abc},
        {"alt down on the last", 3, 2, {.move_down = true}, 2, abc},
        {"alt down", 3, 0, {.move_down = true}, 1, {"step 1", "step 0", "step 2"}},
        {"delete", 3, 1, {.erase = true}, 1, {"step 0", "step 2"}, true},
        {"delete on one step", 1, 0, {.erase = true}, 0, {"step 0"}},
        {"only the first that applies", 3, 1, {.previous = true, .move_down = true, .erase = true}, 0, abc},
    };
    for (const Case& c : cases) {
        test_support::TempDir dir;
        GuideEditor e(Waker(), dir / "g.html", guide_of(c.steps));
        e.selected = c.selected;
        e.snapshot_field = 7;
        const PanelOutcome out = apply_guide_keys(e, c.keys);
        EXPECT_EQ(e.selected, c.expected_selected) << c.name;
        EXPECT_EQ(titles(e), c.expected_titles) << c.name;
        if (c.deleted_notice) {
            EXPECT_EQ(out, (PanelOutcome::done("Step deleted \u2014 Ctrl+Z to undo"))) << c.name;
        }
        if (c.keys.erase && c.steps == 1) {
            EXPECT_EQ(out, (PanelOutcome::failed("A guide needs at least one step"))) << c.name;
        }
        if ((c.keys.previous && c.selected > 0) || c.keys.next) {
            EXPECT_FALSE(e.snapshot_field) << c.name;
        }
    }
}

}  // namespace
}  // namespace kivo::guide::editor
