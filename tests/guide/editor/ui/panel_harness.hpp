#pragma once
// The side panel in a headless window of its own width, with a pointer and
// keyboard to drive it, and a way to find where an item was laid out: the
// pointer sweeps along a line and ImGui says which item it is over.

#include <imgui.h>
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "shell/headless.hpp"
#include "theme/themed_gui.hpp"

namespace kivo::guide::editor::test {

class PanelHarness {
public:
    using Ui = std::function<void(shell::Gui&)>;
    static constexpr float kWidth = 280, kHeight = 1500, kMargin = 18;

    explicit PanelHarness(Ui ui) : ui_(std::move(ui)) {
        kivo::test::apply_theme(headless_.gui());
        headless_.io().DisplaySize = ImVec2(600, kHeight + 100);
        pointer(ImVec2(590, kHeight + 90));
        for (int i = 0; i < 2; ++i) frame();
    }

    ImDrawData* frame() {
        return headless_.frame([&](shell::Gui& gui) { draw(gui); });
    }

    void pointer(ImVec2 at, bool down = false) {
        headless_.io().MousePos = at;
        headless_.io().MouseDown[0] = down;
    }

    // Press and release at `at`, then a frame with the pointer moved off.
    void click(ImVec2 at) {
        headless_.click(at, [&](shell::Gui& gui) { draw(gui); });
        pointer(ImVec2(590, kHeight + 90));
        frame();
    }

    void type(const std::string& text) {
        for (char c : text) {
            headless_.io().AddInputCharacter(static_cast<unsigned char>(c));
            frame();
        }
    }

    // The id of an item named `label` in the panel, under the ids `scope` pushes.
    ImGuiID id_of(const std::string& label, const std::function<void()>& scope = {}) {
        ImGuiID id = 0;
        headless_.frame([&](shell::Gui&) {
            ImGui::Begin("panel");
            const int depth = ImGui::GetCurrentWindow()->IDStack.Size;
            if (scope) scope();
            id = ImGui::GetID(label.c_str());
            while (ImGui::GetCurrentWindow()->IDStack.Size > depth) ImGui::PopID();
            ImGui::End();
        });
        frame();
        return id;
    }

    // Where the pointer finds `id` along a sweep from `from` to `to`; the
    // centre of the stretch it covers. Fails the test when it is not there,
    // unless `required` is false: then (-1, -1).
    ImVec2 find(ImGuiID id, ImVec2 from, ImVec2 to, float step = 3, bool required = true) {
        const float length = std::hypot(to.x - from.x, to.y - from.y);
        float first = -1, last = -1;
        for (float s = 0; s <= length; s += step) {
            const ImVec2 at(from.x + (to.x - from.x) * s / length, from.y + (to.y - from.y) * s / length);
            pointer(at);
            frame();
            if (ImGui::GetCurrentContext()->HoveredId == id) {
                if (first < 0) first = s;
                last = s;
            } else if (first >= 0) {
                break;
            }
        }
        pointer(ImVec2(590, kHeight + 90));
        frame();
        if (first < 0) {
            if (required) ADD_FAILURE() << "item not found";
            return ImVec2(-1, -1);
        }
        const float mid = (first + last) / 2;
        return ImVec2(from.x + (to.x - from.x) * mid / length, from.y + (to.y - from.y) * mid / length);
    }

    // Down the panel's left edge, where every row begins.
    ImVec2 find_down_left(ImGuiID id) { return find(id, ImVec2(kMargin + 4, kMargin), ImVec2(kMargin + 4, kHeight)); }
    // Along the row through `row`.
    ImVec2 find_across(ImGuiID id, ImVec2 row, bool required = true) {
        return find(id, ImVec2(kMargin, row.y), ImVec2(kWidth - kMargin, row.y), 2, required);
    }

    shell::HeadlessGui& headless() { return headless_; }

private:
    // The panel as the editor places it: a window of its width at the top left.
    void draw(shell::Gui& gui) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(kMargin, kMargin));
        ImGui::Begin("panel", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
        ImGui::PopStyleVar();
        ui_(gui);
        ImGui::End();
    }

    shell::HeadlessGui headless_;
    Ui ui_;
};

}  // namespace kivo::guide::editor::test
