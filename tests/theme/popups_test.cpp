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

// Menus and popups sit 8 points inside their edge, not the windows' 18, and
// cast the popups' shadow below them.
TEST(PopupLook, MarginOfEightAndAShadowBelow) {
    test::WidgetHarness h(false, ImVec2(600, 500));
    ImVec2 pos, size, content;
    const auto ui = [&](shell::Gui& gui) {
        Response control;
        control.clicked = ImGui::GetFrameCount() == 3;
        control.visible = true;
        toggled_popup(gui, "menu", control, ImVec2(100, 60), [&] {
            pos = ImGui::GetWindowPos();
            size = ImGui::GetWindowSize();
            content = ImGui::GetCursorScreenPos();
            ImGui::TextUnformatted("An entry");
        });
    };
    ImDrawData* drawn = nullptr;
    for (int i = 0; i < 4; ++i) drawn = h.frame(ui);
    ASSERT_GT(size.x, 0.0f) << "the popup never opened";
    EXPECT_EQ(content.x - pos.x, 8.0f);
    EXPECT_EQ(content.y - pos.y, 8.0f);
    EXPECT_EQ(ImGui::GetStyle().WindowPadding.x, 18.0f) << "windows keep their own margin";

    // Black at some opacity, only outside the popup: most of it beneath the
    // bottom edge (the shadow falls 8 points down), none of it on the popup.
    const float bottom = pos.y + size.y;
    int below = 0, above = 0, inside = 0;
    for (int l = 0; l < drawn->CmdListsCount; ++l) {
        const ImDrawList* list = drawn->CmdLists[l];
        for (const ImDrawCmd& cmd : list->CmdBuffer)
            for (unsigned i = 0; i < cmd.ElemCount; ++i) {
                const ImDrawVert& v = list->VtxBuffer[cmd.VtxOffset + list->IdxBuffer[cmd.IdxOffset + i]];
                const bool shadow = (v.col & 0x00FFFFFF) == 0 && (v.col >> 24) > 0;
                if (!shadow) continue;
                const bool may_cover = cmd.ClipRect.x < pos.x + size.x && cmd.ClipRect.z > pos.x &&
                                       cmd.ClipRect.y < bottom && cmd.ClipRect.w > pos.y;
                if (may_cover) ++inside;
                if (v.pos.y > bottom + 8) ++below;
                if (v.pos.y < pos.y - 8) ++above;
            }
    }
    EXPECT_GT(below, 0) << "no shadow under the popup";
    EXPECT_GT(below, above) << "the shadow does not fall downwards";
    EXPECT_EQ(inside, 0) << "the shadow may darken the popup itself";
}

// A click on a control while another control's popup is open opens the
// control's own popup: no second click needed.
TEST(PopupToggle, OneClickMovesFromAnOpenPopupToAnother) {
    test::WidgetHarness h(false, ImVec2(600, 400));
    bool first_open = false, second_open = false;
    const auto ui = [&](shell::Gui& gui) {
        const Response a = allocate_item("First", ImVec2(80, 40), true);
        ImGui::SameLine();
        const Response b = allocate_item("Second", ImVec2(80, 40), true);
        first_open = second_open = false;
        toggled_popup(gui, "first", a, ImVec2(a.min.x, a.max.y + 4), [&] {
            first_open = true;
            ImGui::TextUnformatted("First menu");
        });
        toggled_popup(gui, "second", b, ImVec2(b.min.x, b.max.y + 4), [&] {
            second_open = true;
            ImGui::TextUnformatted("Second menu");
        });
    };
    // The harness window's margin puts the first control at (18, 18), the second 8 points after it.
    h.click(ImVec2(50, 30), ui);
    h.frame(ui);
    ASSERT_TRUE(first_open);
    h.click(ImVec2(150, 30), ui);
    h.frame(ui);
    EXPECT_TRUE(second_open);
    EXPECT_FALSE(first_open);
    // And back again.
    h.click(ImVec2(50, 30), ui);
    h.frame(ui);
    EXPECT_TRUE(first_open);
    EXPECT_FALSE(second_open);
}

}  // namespace
}  // namespace kivo::theme
