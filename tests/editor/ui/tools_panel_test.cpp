// The tools panel and status row in real toolkit frames without a window.

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "editor/editor_fixtures.hpp"
#include "editor/ui/editor_keys.hpp"
#include "editor/ui/tools_panel.hpp"
#include "theme/widget_harness.hpp"
#include "theme/palette.hpp"
#include "theme/widgets.hpp"

namespace kivo::editor {
namespace {

using namespace testing;

class ToolsPanelTest : public ::testing::Test {
protected:
    ToolsPanelTest() : h(true, ImVec2(300, 900)) {}

    // One frame of the panel and the key handler, as the host runs them.
    void frame() {
        h.frame([&](shell::Gui& gui) {
            show_tools_panel(gui, e);
            handle_keys_and_clipboard(e);
        });
    }
    // The rectangle of the palette button of `tool` (four to a row of 46 + 8 points).
    ImVec2 palette_centre(Tool t) {
        const int i = int(t);
        return ImVec2(origin.x + (i % 4) * 54 + 23, origin.y + (i / 4) * 54 + 23);
    }

    test::WidgetHarness h;
    Fixture f;
    Editor e = f.make(640, 480);
    ImVec2 origin;
};

TEST_F(ToolsPanelTest, EveryToolAndSelectedKindDraws) {
    for (std::size_t t = 0; t < kToolCount; ++t) {
        e.tool = Tool(t);
        frame();
    }
    const std::vector<Annotation> marks = {
        arrow({1, 1}, {50, 50}), rect({1, 1}, {9, 9}), mark(Kind::Text{{1, 1}, "hi", 20, false}),
        mark(Kind::Step{{5, 5}, 1, 10}), blur({1, 1}, {20, 20}), mark(Kind::Magnify{{1, 1}, {20, 20}, 2}),
        mark(Kind::Stamp{{5, 5}, 20, model::StampShape::Star}), mark(Kind::Fill{{5, 5}, 12, {}}),
        image_mark(solid(4, 4, {0, 0, 255, 255}), {2, 2}),
    };
    e.tool = Tool::Select;
    e.annotations = marks;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        e.selected = i;
        frame();
        frame();
    }
    // Shown for many frames, nothing changed the document.
    EXPECT_EQ(e.annotations, marks);
    EXPECT_TRUE(e.undo_stack.empty());
    EXPECT_FALSE(e.dirty);
}

TEST_F(ToolsPanelTest, ShowingTheToleranceRowLeavesAFillAlone) {
    e.annotations.push_back(mark(Kind::Fill{{5, 5}, 12, {P{0, 0}, P{10, 10}}}));
    e.fill_tolerance = 12;
    e.tool = Tool::Select;
    e.selected = 0;
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(e.fill_tolerance, 12);
    EXPECT_EQ(e.annotations[0].kind.get<Kind::Fill>()->tolerance, 12);
    EXPECT_FALSE(e.dirty);
    EXPECT_TRUE(e.undo_stack.empty());
}

TEST_F(ToolsPanelTest, APaletteClickShowsFromTheNextFrame) {
    frame();
    origin = ImVec2(8, 8);  // the harness window's padding
    // Find the palette's origin: the first button sits under the "Tools" label.
    h.frame([&](shell::Gui& gui) {
        theme::section_label(gui, "Tools");
        origin = ImGui::GetCursorScreenPos();
    });
    e.tool = Tool::Arrow;
    h.click(palette_centre(Tool::Fill), [&](shell::Gui& gui) { show_tools_panel(gui, e); });
    EXPECT_EQ(e.tool, Tool::Fill);
}

TEST_F(ToolsPanelTest, ASliderDraggedOverManyFramesIsOneUndoStep) {
    e.annotations.push_back(arrow({1, 1}, {50, 50}, 3));
    e.tool = Tool::Select;
    e.selected = 0;
    frame();
    // The width slider: find it by hovering down the panel until the toolkit names it hovered.
    ImVec2 at;
    for (float y = 100; y < 600 && at.x == 0; y += 2) {
        h.pointer(ImVec2(150, y));
        h.frame([&](shell::Gui& gui) {
            show_tools_panel(gui, e);
            if (ImGui::GetCurrentContext()->HoveredId == ImGui::GetID("##width")) at = ImVec2(150, y);
        });
    }
    ASSERT_GT(at.x, 0);
    h.pointer(ImVec2(20, at.y), true);
    frame();
    for (float x = 20; x < 260; x += 20) {
        h.pointer(ImVec2(x, at.y), true);
        frame();
    }
    h.pointer(ImVec2(260, at.y), false);
    frame();
    EXPECT_GT(e.annotations[0].width, 20);
    EXPECT_EQ(e.undo_stack.size(), 1u);
    e.undo();
    EXPECT_EQ(e.annotations[0].width, 3);
}

TEST_F(ToolsPanelTest, StatusBarZooms) {
    e.zoom = 1;
    e.fit = true;
    // A desktop scaled by 1.5, as the shell gives it to the toolkit.
    const auto status = [&](shell::Gui& gui) {
        ImGui::GetIO().DisplayFramebufferScale = ImVec2(1.5f, 1.5f);
        show_status_bar(gui, e);
    };
    h.frame(status);
    // Zoom out is the first button at the window's content origin.
    h.click(ImVec2(8 + 14, 8 + 14), status);
    EXPECT_FLOAT_EQ(e.zoom, 0.8f);
    EXPECT_FALSE(e.fit);
}

// "1:1" is bare text without an outline, wherever the pointer is on the row.
TEST_F(ToolsPanelTest, TheActualSizeControlHasNoFrame) {
    const auto status = [&](shell::Gui& gui) { show_status_bar(gui, e); };
    // Outlines drawn on the row, away from the harness window's own rounded
    // border; tooltips have theirs.
    const auto outlined = [](const ImDrawData* data) {
        for (int l = 0; l < data->CmdListsCount; ++l) {
            const std::string_view owner = data->CmdLists[l]->_OwnerName ? data->CmdLists[l]->_OwnerName : "";
            if (owner.starts_with("##Tooltip")) continue;
            for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
                if (v.col == theme::BORDER.u32() && v.pos.x > 16 && v.pos.x < 284 && v.pos.y > 6 && v.pos.y < 60)
                    return true;
        }
        return false;
    };
    for (float x = 0; x < 300; x += 2) {
        h.pointer(ImVec2(x, 8 + 14));
        EXPECT_FALSE(outlined(h.frame(status))) << "an outline with the pointer at " << x;
    }
}

// The Blur tool's Strength slider at 50: its handle stands in the middle of
// the rail, and the value must still be readable, not under the handle.
TEST_F(ToolsPanelTest, TheStrengthSlidersHandleLeavesItsValueInSight) {
    e.tool = Tool::Blur;
    e.blur_strength = 50;
    frame();
    ImDrawData* data = h.frame([&](shell::Gui& gui) { show_tools_panel(gui, e); });
    // The handle: the only accent-coloured shape of this panel.
    ImVec2 lo(1e9f, 1e9f), hi(-1e9f, -1e9f);
    for (int l = 0; l < data->CmdListsCount; ++l)
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
            if (v.col == theme::ACCENT.u32()) {
                lo = ImVec2(std::min(lo.x, v.pos.x), std::min(lo.y, v.pos.y));
                hi = ImVec2(std::max(hi.x, v.pos.x), std::max(hi.y, v.pos.y));
            }
    ASSERT_LT(lo.x, hi.x) << "no slider handle drawn";
    ASSERT_LT(hi.x - lo.x, 40.0f) << "more than the handle is accent-coloured";
    // Text of the value's colour whose glyphs reach over the handle.
    const ImTextureID font = ImGui::GetIO().Fonts->TexID;
    int covered = 0;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.TextureId != font) continue;
            for (unsigned i = 0; i < cmd.ElemCount; ++i) {
                const ImDrawVert& v = list->VtxBuffer[cmd.VtxOffset + list->IdxBuffer[cmd.IdxOffset + i]];
                if (v.col == theme::TEXT.u32() && v.pos.x >= lo.x && v.pos.x <= hi.x && v.pos.y >= lo.y &&
                    v.pos.y <= hi.y)
                    ++covered;
            }
        }
    }
    EXPECT_EQ(covered, 0) << "the value is drawn under the slider's handle";
}

}  // namespace
}  // namespace kivo::editor
