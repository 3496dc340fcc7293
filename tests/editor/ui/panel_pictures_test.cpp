// What the panels paint, through the software rasteriser. With
// KIVO_SNAPSHOT_DIR set the pictures are written there to be looked at.

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "editor/editor_fixtures.hpp"
#include "editor/ui/image_size_dialog.hpp"
#include "editor/ui/menus.hpp"
#include "editor/ui/tools_panel.hpp"
#include "test_support/snapshots.hpp"
#include "theme/gui_picture.hpp"
#include "theme/widget_harness.hpp"

namespace kivo::editor {
namespace {

using namespace testing;
using test_support::keep_snapshot;

// The class has one Editor per test, and a test sets its state directly before asking for a
// picture. Whatever callback is passed draws with that same editor, so a change made between two
// pictures shows in the second.
class PanelPictures : public ::testing::Test {
protected:
    PanelPictures() : h(true, ImVec2(300, 860)) {}

    // Draws a few frames of `ui` and rasterises the last one.
    RgbaImage picture(const std::function<void(shell::Gui&)>& ui, ImVec2 size = ImVec2(300, 860)) {
        // ImGui places some things from what it measured the frame before, so a first frame may
        // not be settled. Each pass overwrites `data`, and the third frame is the one rasterised.
        ImDrawData* data = nullptr;
        for (int i = 0; i < 3; ++i) data = h.frame(ui);
        // `size` sets only the raster's dimensions; the harness keeps the display size given in
        // the constructor.
        return test::gui_picture(h.gui(), data, std::uint32_t(size.x), std::uint32_t(size.y));
    }

    test::WidgetHarness h;
    // Must stay declared before `e`, whose initialiser calls it.
    Fixture f;
    Editor e = f.make(640, 480);
};

TEST_F(PanelPictures, EachToolMarksItsPaletteButton) {
    for (std::size_t t = 0; t < kToolCount; ++t) {
        e.tool = Tool(t);
        const RgbaImage shot = picture([&](shell::Gui& gui) { show_tools_panel(gui, e); });
        keep_snapshot(shot, "panel-tool-" + std::string(kToolNames[t]));
        // The current tool's button (46 points, 8 apart, under the heading) carries the gradient: a coral left edge.
        const std::uint32_t x = 18 + std::uint32_t(t % 4) * 54 + 4, y = 44 + std::uint32_t(t / 4) * 54 + 23;
        // For tool 5 (column 1, row 1) the point is x = 18 + 54 + 4 = 76, y = 44 + 54 + 23 = 121:
        // just inside the left edge, at half the button's height. Rows 111 to 130 are searched,
        // and one pixel with strong red and weak green is enough.
        bool gradient = false;
        for (std::uint32_t dy = 0; dy < 20 && !gradient; ++dy) {
            const std::uint8_t* px = shot.at(x, y - 10 + dy);
            gradient = px[0] > 180 && px[1] < 150;
        }
        EXPECT_TRUE(gradient) << kToolNames[t];
    }
}

TEST_F(PanelPictures, SelectedMarks) {
    const std::vector<std::pair<std::string, Annotation>> marks = {
        {"arrow", arrow({1, 1}, {50, 50})},
        {"rect", rect({1, 1}, {90, 90})},
        {"text", mark(Kind::Text{{1, 1}, "hi", 20, false})},
        {"step", mark(Kind::Step{{5, 5}, 3, 10})},
        {"blur", blur({1, 1}, {20, 20})},
        {"spotlight", mark(Kind::Spotlight{{1, 1}, {20, 20}})},
        {"magnify", mark(Kind::Magnify{{1, 1}, {20, 20}, 2})},
        {"stamp", mark(Kind::Stamp{{5, 5}, 20, model::StampShape::Star})},
        {"fill", mark(Kind::Fill{{5, 5}, 12, {}})},
        {"image", image_mark(solid(4, 4, {0, 0, 255, 255}), {2, 2})},
    };
    e.tool = Tool::Select;
    for (const auto& [name, m] : marks) {
        // The list is replaced each time, so the mark under test is at index 0, and rotating it
        // leaves the table's entry as it was.
        e.annotations = {m};
        e.annotations[0].rotation = 0.3f;
        e.select_element(0);
        keep_snapshot(picture([&](shell::Gui& gui) { show_tools_panel(gui, e); }), "panel-selected-" + name);
    }
    // Nothing clears the stack between marks, so an edit recorded while showing any of them would
    // still be here.
    EXPECT_TRUE(e.undo_stack.empty());
}

TEST_F(PanelPictures, ColourPopupMenusAndNewImage) {
    e.tool = Tool::Arrow;
    // Open the picker: click the custom colour button under the swatches.
    const auto panel = [&](shell::Gui& gui) { show_tools_panel(gui, e); };
    // ImGui decides what is hovered from windows laid out earlier, so the panel needs a frame
    // before the search.
    h.frame(panel);
    float button_y = 0;
    for (float y = 150; y < 400 && button_y == 0; y += 2) {
        h.pointer(ImVec2(20, y));
        h.frame([&](shell::Gui& gui) {
            show_tools_panel(gui, e);
            // GetID hashes the label with the ID stack of the current window, so it has to be
            // asked inside the frame. The first hit ends the search, and 0 means not found.
            if (ImGui::GetCurrentContext()->HoveredId == ImGui::GetID("Custom color")) button_y = y;
        });
    }
    ASSERT_GT(button_y, 0);
    h.click(ImVec2(20, button_y), panel);
    // Moving without a press takes the hover off the button and leaves the popup open.
    h.pointer(ImVec2(200, 700));
    bool open = false;
    h.frame([&](shell::Gui& gui) {
        show_tools_panel(gui, e);
        // With AnyPopupId the name is ignored, so an empty one will do.
        open = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
    });
    EXPECT_TRUE(open);
    keep_snapshot(picture(panel), "colour-popup");

    MenuOutcome outcome;
    keep_snapshot(picture([&](shell::Gui& gui) { show_menus(gui, e); }), "top-bar");
    keep_snapshot(picture([&](shell::Gui& gui) { export_as_menu(gui, e, outcome); }), "menu-export");
    keep_snapshot(picture([&](shell::Gui& gui) { resize_image_menu(gui, e, outcome); }), "menu-resize");
    keep_snapshot(picture([&](shell::Gui& gui) { rotate_image_menu(gui, e, outcome); }), "menu-rotate");
    NewImageSettings settings;
    bool create = false;
    keep_snapshot(picture([&](shell::Gui& gui) { new_image_window_body(gui, settings, create); }), "new-image");
    keep_snapshot(picture([&](shell::Gui& gui) { show_status_bar(gui, e); }), "status-bar");
    // The form was drawn but nothing in it was clicked, so it must not have asked for an image.
    EXPECT_FALSE(create);
}

}  // namespace
}  // namespace kivo::editor
