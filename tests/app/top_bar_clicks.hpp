#pragma once
// Presses on the main window's top bar in an application test: a button is
// found by the tooltip it shows under the pointer.

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <string_view>

#include "fake_shell.hpp"
#include "guide/editor/ui/guide_ui_harness.hpp"
#include "guide_window_checks.hpp"

namespace kivo::app::testing {

// The top-bar button showing `tooltip` under the pointer, clicked.
inline ::testing::AssertionResult click_top_bar_button(AppFixture& f, std::u32string_view tooltip) {
    f.frame();
    ImGuiWindow* bar = panel_window("##top-bar");
    if (!bar) return ::testing::AssertionFailure() << "no top bar";
    const std::u32string tip = guide::editor::testing::glyphs_of(tooltip);
    for (float x = bar->Pos.x + 4; x < bar->Pos.x + bar->Size.x; x += 8) {
        const ImVec2 at(x, bar->Pos.y + bar->Size.y / 2);
        f.headless.io().MousePos = at;
        f.frame();
        const ImDrawData* drawn = f.frame();
        if (guide::editor::testing::text_drawn(drawn, ImGui::GetIO().Fonts->Fonts[0]).find(tip) == std::u32string::npos)
            continue;
        f.click(at);
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no top-bar button with that tooltip";
}

}  // namespace kivo::app::testing
