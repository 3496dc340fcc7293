// Popups hanging from a control stay on the window.

#include <gtest/gtest.h>

#include "theme/popups.hpp"
#include "theme/widget_harness.hpp"

namespace kivo::theme {
namespace {

TEST(KeepInside, MovesLeftAndUpOnlyAsFarAsNeeded) {
    struct Case {
        ImVec2 corner, size, display, expected;
    };
    const Case cases[] = {
        {{10, 20}, {100, 50}, {800, 600}, {10, 20}},      // fits where it is
        {{750, 20}, {100, 50}, {800, 600}, {700, 20}},    // past the right edge
        {{10, 580}, {100, 50}, {800, 600}, {10, 550}},    // past the bottom
        {{790, 590}, {100, 50}, {800, 600}, {700, 550}},  // past both
        {{-30, -5}, {100, 50}, {800, 600}, {0, 0}},       // before the top-left
        {{50, 50}, {900, 700}, {800, 600}, {0, 0}},       // larger than the display: top-left shows
    };
    for (const Case& c : cases) {
        const ImVec2 at = keep_inside(c.corner, c.size, c.display);
        EXPECT_EQ(at.x, c.expected.x) << c.corner.x << "," << c.corner.y;
        EXPECT_EQ(at.y, c.expected.y) << c.corner.x << "," << c.corner.y;
    }
}

// A menu under a button at the window's right edge ends inside the window
// once it knows its size, right-aligned or not.
TEST(PopupPlacement, AMenuAtTheRightEdgeStaysOnTheWindow) {
    for (const bool right_aligned : {false, true}) {
        test::WidgetHarness h(false, ImVec2(400, 300));
        const ImVec2 display = ImGui::GetIO().DisplaySize;
        ImVec2 pos, size;
        const auto ui = [&](shell::Gui& gui) {
            if (ImGui::GetFrameCount() == 3) ImGui::OpenPopup("menu");
            next_popup_at(gui, "menu", ImVec2(display.x - 20, 40), right_aligned);
            if (ImGui::BeginPopup("menu")) {
                ImGui::TextUnformatted("A menu item wider than twenty points");
                pos = ImGui::GetWindowPos();
                size = ImGui::GetWindowSize();
                remember_popup_size(gui, "menu");
                ImGui::EndPopup();
            }
        };
        // Frames come only when asked for: each one that sees the popup's
        // size change asks for the next.
        h.frame(ui);
        h.frame(ui);
        h.frame(ui);
        for (int i = 0; i < 5 && h.gui().context().take_repaint_count() > 0; ++i) h.frame(ui);
        EXPECT_EQ(h.gui().context().take_repaint_count(), 0u) << "settled";
        ASSERT_GT(size.x, 20.0f);
        EXPECT_LE(pos.x + size.x, display.x);
        EXPECT_EQ(pos.y, 40.0f);
    }
}

}  // namespace
}  // namespace kivo::theme
