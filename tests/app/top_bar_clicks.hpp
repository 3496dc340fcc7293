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

// One frame of the application; what it drew.
inline ImDrawData* app_frame(AppFixture& f) {
    return f.headless.frame([&f](shell::Gui& gui) {
        f.app->logic(gui);
        f.app->ui(gui);
    });
}

// Press and release at `at`, a frame each.
inline void click_at(AppFixture& f, ImVec2 at) {
    f.headless.io().MousePos = at;
    app_frame(f);
    f.headless.io().MouseDown[0] = true;
    app_frame(f);
    f.headless.io().MouseDown[0] = false;
    app_frame(f);
}

// The top-bar button showing `tooltip` under the pointer, clicked.
inline ::testing::AssertionResult click_top_bar_button(AppFixture& f, std::u32string_view tooltip) {
    app_frame(f);
    ImGuiWindow* bar = panel_window("##top-bar");
    if (!bar) return ::testing::AssertionFailure() << "no top bar";
    const std::u32string tip = guide::editor::testing::glyphs_of(tooltip);
    for (float x = bar->Pos.x + 4; x < bar->Pos.x + bar->Size.x; x += 8) {
        const ImVec2 at(x, bar->Pos.y + bar->Size.y / 2);
        f.headless.io().MousePos = at;
        app_frame(f);
        const ImDrawData* drawn = app_frame(f);
        if (guide::editor::testing::text_drawn(drawn, ImGui::GetIO().Fonts->Fonts[0]).find(tip) == std::u32string::npos)
            continue;
        click_at(f, at);
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no top-bar button with that tooltip";
}

}  // namespace kivo::app::testing
