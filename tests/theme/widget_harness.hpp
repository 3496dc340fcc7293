#pragma once
// One window at the top-left of a headless ImGui context, with the theme's
// fonts, style and (optionally) its textures, and a pointer to drive it.

#include <functional>

#include "shell/headless.hpp"
#include "theme/themed_gui.hpp"

namespace kivo::test {

class WidgetHarness {
public:
    explicit WidgetHarness(bool textures = true, ImVec2 window = ImVec2(400, 300)) : window_(window) {
        apply_theme(headless_.gui(), textures);
        // Fonts asked for in a frame are built before the next one.
        for (int i = 0; i < 2; ++i) frame([](shell::Gui&) {});
    }

    // Runs `ui` inside the window; `dt` seconds pass first.
    ImDrawData* frame(const std::function<void(shell::Gui&)>& ui, double dt = 1.0 / 60.0) {
        return headless_.frame(
            [&](shell::Gui& gui) {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(window_);
                ImGui::Begin("harness", nullptr,
                             ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoSavedSettings);
                ui(gui);
                ImGui::End();
            },
            dt);
    }

    void pointer(ImVec2 at, bool down = false) {
        headless_.io().MousePos = at;
        headless_.io().MouseDown[0] = down;
    }

    // Moves there, presses and releases: the frame of the release reports the click.
    template <typename Ui>
    void click(ImVec2 at, Ui&& ui) {
        pointer(at);
        frame(ui);
        pointer(at, true);
        frame(ui);
        pointer(at, false);
        frame(ui);
    }

    shell::Gui& gui() { return headless_.gui(); }
    shell::HeadlessGui& headless() { return headless_; }

private:
    shell::HeadlessGui headless_;
    ImVec2 window_;
};

// Whether any vertex of the draw data has exactly this colour.
inline bool has_vertex_colour(const ImDrawData* data, ImU32 colour) {
    for (int l = 0; l < data->CmdListsCount; ++l)
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
            if (v.col == colour) return true;
    return false;
}

// Whether a draw command samples `texture` with a vertex of this colour.
inline bool has_textured_colour(const ImDrawData* data, ImTextureID texture, ImU32 colour) {
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.TextureId != texture) continue;
            for (unsigned i = 0; i < cmd.ElemCount; ++i)
                if (list->VtxBuffer[cmd.VtxOffset + list->IdxBuffer[cmd.IdxOffset + i]].col == colour) return true;
        }
    }
    return false;
}

}  // namespace kivo::test
