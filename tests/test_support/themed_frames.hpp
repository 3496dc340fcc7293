#pragma once
// Headless frames drawn with the program's fonts, style and logo, for the
// windows drawn from plain state: each frame's logged texts are kept, and a
// click is a press and release over frames of the same drawing.

#include <string>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "shell/gui.hpp"
#include "shell/headless.hpp"
#include "theme/fonts_setup.hpp"
#include "theme/startup_textures.hpp"
#include "theme/style.hpp"

namespace kivo::test_support {

class ThemedFrames : public ::testing::Test {
protected:
    ThemedFrames() {
        theme::register_fonts(headless.gui().fonts());
        ImGuiStyle style = headless.gui().style();
        theme::apply_style(style);
        headless.gui().set_style(style);
        theme::create_startup_textures(headless.gui());
    }

    // A frame of `draw` with ImGui's text log on; `draw` is run several
    // times first so that fonts and right-aligned rows settle.
    template <typename Draw>
    std::string frame(Draw&& draw, int frames = 1) {
        std::string logged;
        for (int i = 0; i < frames; ++i) {
            headless.frame([&](shell::Gui& gui) {
                ImGui::Begin("host");
                ImGui::LogToBuffer();
                draw(gui);
                logged = ImGui::GetCurrentContext()->LogBuffer.c_str();
                ImGui::LogFinish();
                ImGui::End();
            });
        }
        return logged;
    }

    // Moves to `at`, presses and releases; `draw` runs in each frame.
    template <typename Draw>
    void click(ImVec2 at, Draw&& draw) {
        headless.io().MousePos = at;
        frame(draw);
        headless.io().MouseDown[0] = true;
        frame(draw);
        headless.io().MouseDown[0] = false;
        frame(draw);
    }

    shell::HeadlessGui headless;
};

inline bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

}  // namespace kivo::test_support
