// The steps list in real toolkit frames without a window.

#include <gtest/gtest.h>

#include <cmath>

#include "editor/editor_fixtures.hpp"
#include "guide/editor/ui/steps_list.hpp"
#include "guide_ui_harness.hpp"
#include "test_support/process.hpp"
#include "theme/palette.hpp"

namespace kivo::guide::editor {
namespace {

using testing::child_window;
using testing::guide_of;
using testing::titles;

class StepsList : public ::testing::Test {
protected:
    explicit StepsList(std::size_t steps = 4, std::uint32_t w = 396, std::uint32_t h = 120)
        : e(Waker(), dir / "g.html", guide_of(steps, w, h)) {
        frame();
    }

    // One frame of the list as the main window runs it; whether a drop line was drawn.
    bool frame() {
        bool line = false;
        h.frame([&](shell::Gui& gui) {
            guide_steps_list(gui, e, outcomes);
            e.pictures.drain(gui.textures());
            line = drop_line_in(child_window("steps"));
            const ImDrawList* front = ImGui::GetForegroundDrawList();
            for (const ImDrawVert& v : front->VtxBuffer)
                EXPECT_NE(v.col, theme::ACCENT.u32()) << "the line is drawn in the list, under what covers it";
        });
        return line;
    }
    // A horizontal accent line across the list, 4 points in from each side,
    // inside the list's visible part.
    static bool drop_line_in(const ImGuiWindow* list) {
        const float span = list->Size.x - 8;
        const auto& v = list->DrawList->VtxBuffer;
        for (int i = 0; i < v.Size; ++i) {
            if (v[i].col != theme::ACCENT.u32()) continue;
            for (int j = i + 1; j < v.Size && j < i + 8; ++j)
                if (v[j].col == theme::ACCENT.u32() && std::abs(v[j].pos.y - v[i].pos.y) < 0.1f &&
                    std::abs(std::abs(v[j].pos.x - v[i].pos.x) - span) < 0.5f) {
                    // An edge of the 3-point line (with its smoothing) may reach past the list's edge.
                    EXPECT_GE(v[i].pos.y, list->Pos.y - 3);
                    EXPECT_LE(v[i].pos.y, list->Pos.y + list->Size.y + 3);
                    return true;
                }
        }
        return false;
    }
    void pointer(ImVec2 at, bool down = false, bool right = false) {
        h.headless().io().MousePos = at;
        h.headless().io().MouseDown[0] = down && !right;
        h.headless().io().MouseDown[1] = down && right;
    }
    void click(ImVec2 at, bool right = false) {
        pointer(at);
        frame();
        pointer(at, true, right);
        frame();
        pointer(at, false, right);
        frame();
    }

    // Row geometry from the list's scroll area.
    float top() { return child_window("steps")->Pos.y; }
    float width() { return child_window("steps")->Size.x; }
    float row_height() {
        return thumbnail_box_height(e.doc.steps[0].shot->width, e.doc.steps[0].shot->height, width()) + 44;
    }
    ImVec2 row_centre(std::size_t i) {
        return ImVec2(child_window("steps")->Pos.x + width() / 2, top() + float(i) * (row_height() + 8) + row_height() / 2);
    }

    test_support::TempDir dir;
    ::kivo::test::WidgetHarness h{true, ImVec2(250, 800)};
    GuideEditor e;
    std::vector<PanelOutcome> outcomes;
};

TEST_F(StepsList, AClickSelectsTheRow) {
    for (std::size_t row : {2u, 0u, 3u, 1u}) {
        e.snapshot_field = 7;
        click(row_centre(row));
        EXPECT_EQ(e.selected, row);
        EXPECT_FALSE(e.snapshot_field) << row;
    }
    EXPECT_TRUE(e.undo_stack.empty());
    EXPECT_EQ(titles(e), (std::vector<std::string>{"step 0", "step 1", "step 2", "step 3"}));
}

TEST_F(StepsList, DragReorder) {
    struct Case {
        const char* name;
        std::size_t from;
        // Where the pointer lets go: a row's middle, moved by `dy`.
        std::size_t over;
        float dy;
        std::vector<std::string> expected;
        bool line;
    };
    const std::vector<std::string> same = {"step 0", "step 1", "step 2", "step 3"};
    const Case cases[] = {
        {"onto itself", 1, 1, 10, same, false},
        {"just below itself", 1, 2, -20, same, false},
        {"first below the last", 0, 3, 80, {"step 1", "step 2", "step 3", "step 0"}, true},
        {"above the first", 2, 0, -70, {"step 2", "step 0", "step 1", "step 3"}, true},
        {"last above the first", 3, 0, -70, {"step 3", "step 0", "step 1", "step 2"}, true},
        {"one down", 0, 1, 10, {"step 1", "step 0", "step 2", "step 3"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e.doc = guide_of(4);
        e.undo_stack.clear();
        e.selected = 0;
        const ImVec2 start(row_centre(c.from).x, row_centre(c.from).y - 10);
        const ImVec2 end(start.x, row_centre(c.over).y + c.dy);
        pointer(start);
        frame();
        pointer(start, true);
        frame();
        pointer(end, true);
        EXPECT_EQ(frame(), c.line);
        EXPECT_TRUE(e.reorder_drag);
        pointer(end, false);
        frame();
        EXPECT_FALSE(e.reorder_drag);
        EXPECT_EQ(titles(e), c.expected);
        EXPECT_EQ(e.undo_stack.size(), c.expected == same ? 0u : 1u);
        if (c.expected == same) {
            EXPECT_EQ(e.selected, 0u) << "a drag is no click";
        }
    }
}

TEST_F(StepsList, ReleasedOutsideTheListTheStepGoesWhereTheLineWas) {
    const ImVec2 start = row_centre(0);
    pointer(start);
    frame();
    pointer(start, true);
    frame();
    pointer(ImVec2(start.x, row_centre(2).y + 10), true);  // below the third row's middle
    EXPECT_TRUE(frame());
    pointer(ImVec2(-FLT_MAX, -FLT_MAX), true);  // off the window: no pointer position
    frame();
    EXPECT_TRUE(e.reorder_drag) << "still held";
    pointer(ImVec2(-FLT_MAX, -FLT_MAX), false);
    frame();
    EXPECT_FALSE(e.reorder_drag);
    EXPECT_EQ(titles(e), (std::vector<std::string>{"step 1", "step 2", "step 0", "step 3"}));
}

class LongStepsList : public StepsList {
protected:
    LongStepsList() : StepsList(12) {}
};

// Held near the list's bottom edge, a dragged row scrolls the list down; a
// target row scrolled out of view gets no line over what lies below the list.
TEST_F(LongStepsList, DraggingScrollsTheListAndTheLineStaysInIt) {
    frame();
    ImGuiWindow* list = child_window("steps");
    ASSERT_GT(list->ScrollMax.y, 0) << "the rows are taller than the list";
    const ImVec2 start = row_centre(0);
    pointer(start);
    frame();
    pointer(start, true);
    frame();
    const ImVec2 near_bottom(start.x, list->Pos.y + list->Size.y - 4);
    pointer(near_bottom, true);
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_GT(child_window("steps")->Scroll.y, 0) << "the list follows the drag down";
    pointer(ImVec2(start.x, list->Pos.y + list->Size.y / 2), true);
    frame();
    pointer(start, false);
    frame();
    EXPECT_FALSE(e.reorder_drag);
}

class StepsMenu : public StepsList {
protected:
    // Opens row `row`'s menu and clicks its item number `item`.
    void choose(std::size_t row, std::size_t item) {
        click(row_centre(row), true);
        frame();
        ImGuiWindow* popup = nullptr;
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active && std::string_view(w->Name).starts_with("##Popup_")) popup = w;
        ASSERT_TRUE(popup) << "the menu opened";
        const float line = popup->CalcFontSize();
        const ImVec2 at(popup->DC.CursorStartPos.x + 20,
                        popup->DC.CursorStartPos.y + float(item) * (line + ImGui::GetStyle().ItemSpacing.y) + line / 2);
        click(at);
    }
};

TEST_F(StepsMenu, DisabledItemsDoNothingAndEnabledOnesAct) {
    choose(0, 0);  // "Move up" on the first row
    EXPECT_TRUE(e.undo_stack.empty());
    choose(3, 1);  // "Move down" on the last row
    EXPECT_TRUE(e.undo_stack.empty());
    choose(1, 1);
    EXPECT_EQ(titles(e), (std::vector<std::string>{"step 0", "step 2", "step 1", "step 3"}));
    choose(2, 0);
    EXPECT_EQ(titles(e), (std::vector<std::string>{"step 0", "step 1", "step 2", "step 3"}));
    choose(3, 2);
    EXPECT_EQ(e.doc.steps.size(), 5u);
    outcomes.clear();
    choose(4, 3);
    EXPECT_EQ(e.doc.steps.size(), 4u);
    EXPECT_NE(std::find(outcomes.begin(), outcomes.end(),
                        PanelOutcome::done("Step deleted \u2014 Ctrl+Z to undo")),
              outcomes.end());
}

class OneStepMenu : public StepsMenu {
protected:
    OneStepMenu() : StepsMenu() {
        e.doc = guide_of(1);
        frame();
    }
};

TEST_F(OneStepMenu, OnlyDuplicateIsEnabled) {
    for (std::size_t item : {0u, 1u, 3u}) {
        choose(0, item);
        EXPECT_EQ(e.doc.steps.size(), 1u) << item;
        EXPECT_TRUE(e.undo_stack.empty()) << item;
        pointer(ImVec2(600, 600));
        click(ImVec2(600, 600));  // closes the menu
    }
    choose(0, 2);
    EXPECT_EQ(e.doc.steps.size(), 2u);
}

TEST_F(StepsList, WhileAPictureIsMarkedUpTheListIsDisabled) {
    ASSERT_TRUE(e.start_picture_edit(0, std::make_shared<::kivo::editor::testing::FakeClipboard>()));
    frame();
    click(row_centre(2));
    EXPECT_EQ(e.selected, 0u);
    const ImVec2 start = row_centre(0);
    pointer(start, true);
    frame();
    pointer(ImVec2(start.x, row_centre(3).y + 20), true);
    frame();
    pointer(ImVec2(start.x, row_centre(3).y + 20));
    frame();
    EXPECT_FALSE(e.reorder_drag);
    click(row_centre(1), true);
    for (ImGuiWindow* w : GImGui->Windows)
        EXPECT_FALSE(w->Active && std::string_view(w->Name).starts_with("##Popup_")) << "no menu";
    EXPECT_EQ(titles(e), (std::vector<std::string>{"step 0", "step 1", "step 2", "step 3"}));
}

// The thumbnail box's height on a one-step guide of a w × h picture.
float box_height(std::uint32_t w, std::uint32_t h) {
    test_support::TempDir dir;
    ::kivo::test::WidgetHarness harness{true, ImVec2(250, 800)};
    GuideEditor e(Waker(), dir / "g.html", guide_of(1, w, h));
    std::vector<PanelOutcome> outcomes;
    float lo = FLT_MAX, hi = -FLT_MAX;
    harness.frame([&](shell::Gui& gui) { guide_steps_list(gui, e, outcomes); });
    for (const ImDrawVert& v : child_window("steps")->DrawList->VtxBuffer) {
        if (v.col != theme::BG_DEEP.u32()) continue;
        lo = std::min(lo, v.pos.y);
        hi = std::max(hi, v.pos.y);
    }
    // The solid part of an anti-aliased fill lies half a pixel inside each edge.
    return hi - lo + 1;
}

TEST(StepsListRows, ThumbnailBoxBetween60And150) {
    EXPECT_NEAR(box_height(4000, 100), 60, 0.01);
    EXPECT_NEAR(box_height(100, 4000), 150, 0.01);
    EXPECT_NEAR(box_height(396, 198), 99, 0.01);  // (250 - 36 - 16) / 2
}

TEST_F(StepsList, ALongCaptionIsShortenedInTheMutedColour) {
    e.doc.steps[0].title = "Open the settings window and choose the printer you use most often\nsecond line";
    e.doc.steps[1].title = "Short";
    frame();
    const ImDrawData* data = h.frame([&](shell::Gui& gui) { guide_steps_list(gui, e, outcomes); });
    const std::u32string drawn = testing::text_drawn(data, h.gui().fonts().font(theme::kMedium, 12.5f));
    const std::size_t n = std::size_t((width() - 40) / 6.8f);
    const std::u32string expected = testing::glyphs_of(
        std::u32string(U"Open the settings window and choose the printer you use most often").substr(0, n - 1) + U"\u2026");
    EXPECT_EQ(drawn.substr(0, expected.size()), expected);
    EXPECT_NE(drawn.find(U"Short"), std::u32string::npos);
    bool selected_colour = false;
    for (const ImDrawVert& v : child_window("steps")->DrawList->VtxBuffer) selected_colour |= v.col == theme::TEXT.u32();
    EXPECT_FALSE(selected_colour) << "the shortened caption of the selected row is drawn muted";
}

TEST_F(StepsList, TheSelectedRowIsScrolledIntoView) {
    e.doc = guide_of(12);
    frame();
    ASSERT_EQ(child_window("steps")->Scroll.y, 0.0f);
    e.selected = 11;
    e.scroll_to_selection = true;
    frame();
    frame();
    EXPECT_FALSE(e.scroll_to_selection);
    ImGuiWindow* list = child_window("steps");
    const float row_bottom = list->Pos.y + 12 * (row_height() + 8) - 8 - list->Scroll.y;
    EXPECT_GT(list->Scroll.y, 0.0f);
    EXPECT_LE(row_bottom, list->Pos.y + list->Size.y + 0.5f) << "the last row is in view";
}

// A guide of 100,000 steps: the list is as long as all its rows, the last
// one scrolls into view, and a click on the row above it selects that row.
// Only the rows in view are the toolkit's rows, wherever the list is scrolled.
TEST_F(StepsList, AHundredThousandStepsScrollAndTakeClicksAtTheEnd) {
    constexpr std::size_t kSteps = 100'000;
    const GuideStep one = e.doc.steps[0];
    e.doc.steps.assign(kSteps, one);
    frame();
    frame();  // the list's size is known a frame after its rows
    const float pitch = row_height() + 8;
    EXPECT_NEAR(child_window("steps")->ContentSize.y, float(kSteps) * pitch - 8, 16.0f);

    e.selected = kSteps - 1;
    e.scroll_to_selection = true;
    frame();
    frame();
    const ImGuiWindow* list = child_window("steps");
    ASSERT_GT(list->Scroll.y, 0.0f);
    const float last_top = list->Pos.y + float(kSteps - 1) * pitch - list->Scroll.y;
    EXPECT_LE(last_top + row_height(), list->Pos.y + list->Size.y + 16) << "the last row is in view";
    const ImVec2 above(list->Pos.x + width() / 2, last_top - pitch + row_height() / 2);
    ASSERT_GT(above.y, list->Pos.y) << "the row above the last is in view too";
    click(above);
    EXPECT_EQ(e.selection(), kSteps - 2);
}

// A long guide whose steps all have pictures of their own, scrolled through
// from the first row to the last: the thumbnails kept stay within their
// bound however many rows went by, and the rows in view keep theirs.
TEST_F(StepsList, ScrollingALongGuideKeepsOnlyTheThumbnailsNearTheRowsInView) {
    const std::size_t steps = 3 * kThumbnailsKept;
    e.doc = guide_of(steps, 24, 8);
    std::size_t most = 0;
    const auto shown = [&](std::size_t row) {
        frame();
        most = std::max(most, e.pictures.thumbnail_count());
        return e.pictures.thumbnail(e.doc.steps[row].shot).has_value();
    };
    for (std::size_t row = 0; row < steps; row += 5) {
        e.selected = row;
        e.scroll_to_selection = true;
        ASSERT_TRUE(test_support::wait_until([&] { return shown(row); })) << "row " << row;
    }
    EXPECT_EQ(most, kThumbnailsKept) << "more rows went by than thumbnails are kept";
    // The row in view keeps its thumbnail while others arrive and go.
    const std::size_t last = (steps - 1) / 5 * 5;
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_TRUE(e.pictures.thumbnail(e.doc.steps[last].shot).has_value());
    EXPECT_LE(e.pictures.thumbnail_count(), kThumbnailsKept);
}

// The filled marker dot over row 0's thumbnail: the middle of its vertices
// of the marker colour, or none when no dot was drawn.
std::optional<ImVec2> dot_centre(const ImDrawList* list, ImU32 colour) {
    ImVec2 sum(0, 0);
    int n = 0;
    for (const ImDrawVert& v : list->VtxBuffer) {
        if (v.col != colour) continue;
        sum.x += v.pos.x;
        sum.y += v.pos.y;
        ++n;
    }
    if (n == 0) return std::nullopt;
    return ImVec2(sum.x / float(n), sum.y / float(n));
}

TEST_F(StepsList, TheMarkerDotSitsOnTheThumbnail) {
    e.doc = guide_of(1);
    e.doc.steps[0].marker = Marker{0.75f, 0.25f};
    ASSERT_TRUE(test_support::wait_until([&] {
        frame();
        return e.pictures.thumbnail(e.doc.steps[0].shot).has_value();
    }));
    frame();
    const ImU32 coral = IM_COL32(255, 94, 98, 255);
    const auto centre = dot_centre(child_window("steps")->DrawList, coral);
    ASSERT_TRUE(centre);
    // A 396 × 120 picture has a 360 × 109 thumbnail, fitted into the box
    // (the list's width less 16, by 60) and centred there.
    const float box_w = width() - 16, box_h = 60;
    const float scale = std::min(box_w / 360, box_h / 109);
    const float x0 = child_window("steps")->Pos.x + 8 + (box_w - 360 * scale) / 2;
    const float y0 = top() + 8 + (box_h - 109 * scale) / 2;
    EXPECT_NEAR(centre->x, x0 + 0.75f * 360 * scale, 0.5f);
    EXPECT_NEAR(centre->y, y0 + 0.25f * 109 * scale, 0.5f);

    e.doc.steps[0].marker_hidden = true;
    frame();
    EXPECT_FALSE(dot_centre(child_window("steps")->DrawList, coral)) << "a hidden marker has no dot";
}

}  // namespace
}  // namespace kivo::guide::editor
