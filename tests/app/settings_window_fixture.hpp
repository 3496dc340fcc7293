#pragma once
// The Settings window drawn by the application over a headless toolkit:
// controls are found by sweeping the pointer down a column of the window
// until ImGui reports the item hovered, then clicked as a person would.

#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "fake_shell.hpp"
#include "test_support/files.hpp"
#include "theme/palette.hpp"

namespace kivo::app::testing {

// The settings file that set_shortcut writes goes to the test's own folder.
struct PrivateConfig {
    PrivateConfig() { ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1); }
    test_support::TempDir home;
};

class SettingsWindowTest : public ::testing::Test, public PrivateConfig, public AppFixture {
protected:
    SettingsWindowTest() {
        app->settings_window.open = true;
        frame();
        frame();
    }

    ImGuiWindow* window() { return ImGui::FindWindowByName("Settings"); }

    // The id of `label` in the window, under the ids `scope` pushes.
    // `in_guide_area`: inside the Guide tab's scroll area.
    ImGuiID id_of(const std::string& label, const std::function<void()>& scope = {}, bool in_guide_area = false) {
        ImGuiID id = 0;
        headless.frame([&](shell::Gui&) {
            ImGui::Begin("Settings");
            if (in_guide_area) ImGui::BeginChild("guide-defaults", ImVec2(0, 100));
            const int depth = ImGui::GetCurrentWindow()->IDStack.Size;
            if (scope) scope();
            id = ImGui::GetID(label.c_str());
            while (ImGui::GetCurrentWindow()->IDStack.Size > depth) ImGui::PopID();
            if (in_guide_area) ImGui::EndChild();
            ImGui::End();
        });
        frame();
        return id;
    }

    void pointer(ImVec2 at, bool down = false) {
        headless.io().MousePos = at;
        headless.io().MouseDown[0] = down;
    }
    void pointer_away() { pointer(ImVec2(5, 835)); }

    // Frames until the window stands still (a frame of id_of's draws it
    // without its content).
    void settle() {
        for (int i = 0; i < 8; ++i) {
            const ImVec2 pos = window()->Pos, size = window()->Size;
            frame();
            const ImGuiWindow* w = window();
            if (w->Pos.x == pos.x && w->Pos.y == pos.y && w->Size.x == size.x && w->Size.y == size.y) return;
        }
        ADD_FAILURE() << "the Settings window keeps moving";
    }

    // Down the window at `x` points from its left edge (negative: from its
    // right edge); the middle of the stretch where `id` is hovered. Not
    // there: a failure, unless not `required`; then x is negative.
    ImVec2 find(ImGuiID id, float x, bool required = true) {
        settle();
        ImGuiWindow* w = window();
        const float column = x >= 0 ? w->Pos.x + x : w->Pos.x + w->Size.x + x;
        float first = -1, last = -1;
        for (float y = w->Pos.y; y < w->Pos.y + w->Size.y; y += 2) {
            pointer(ImVec2(column, y));
            frame();
            if (ImGui::GetCurrentContext()->HoveredId == id) {
                if (first < 0) first = y;
                last = y;
            } else if (first >= 0) {
                break;
            }
        }
        pointer_away();
        frame();
        if (first < 0) {
            if (required) ADD_FAILURE() << "item not found";
            return ImVec2(-1, -1);
        }
        return ImVec2(column, (first + last) / 2);
    }

    // A press and release at `at`, then a frame with the pointer moved off.
    void click(ImVec2 at) {
        AppFixture::click(at);
        pointer_away();
        frame();
    }

    // Clicks the item and reports how many saves it took.
    std::size_t saves_of_click(ImVec2 at) {
        const std::size_t before = saved_settings.size();
        click(at);
        return saved_settings.size() - before;
    }

    void show_tab(SettingsTab tab) {
        app->settings_window.tab = tab;
        frame();
        frame();
    }

    ImVec2 switch_at(const std::string& label) { return find(id_of(label + "##switch"), 30); }
    ImVec2 segment_at(const std::string& row, const std::vector<std::string>& labels, int index, float x) {
        return find(id_of(labels[std::size_t(index)],
                          [&] {
                              ImGui::PushID(row.c_str());
                              ImGui::PushID(labels.front().c_str());
                              ImGui::PushID(index);
                          }),
                    x);
    }
    ImVec2 key_cap_at(config::CaptureAction action) {
        return find(id_of("##keycap", [&] { ImGui::PushID(int(action)); }), -80);
    }
    ImVec2 reset_at(config::CaptureAction action) {
        return find(id_of("##icon\uE166Reset to default", [&] { ImGui::PushID(int(action)); }), -26);
    }

    // The rows with something drawn in the error colour left of their
    // key-caps, counted from the row whose key-cap is at `cap`; a frame is
    // drawn for it.
    std::set<int> marked_rows(ImVec2 cap) {
        std::set<int> rows;
        app->toast.reset();
        const ImDrawData* data = frame();
        const ImGuiWindow* w = window();
        for (int l = 0; l < data->CmdListsCount; ++l)
            for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
                if (v.col == theme::DANGER.u32() && v.pos.x > w->Pos.x && v.pos.x < cap.x && v.pos.y > w->Pos.y &&
                    v.pos.y < w->Pos.y + w->Size.y)
                    rows.insert(int(std::lround((v.pos.y - cap.y) / 32)));
        return rows;
    }

    std::string notice() const { return app->toast ? app->toast->text : ""; }
};

}  // namespace kivo::app::testing
