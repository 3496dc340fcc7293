#pragma once
// The editor's canvas filling a headless window, driven by scripted pointer
// frames in picture points.

#include <cmath>
#include <cstring>
#include <functional>

#include <imgui_internal.h>

#include "editor/editor_fixtures.hpp"
#include "editor/ui/canvas.hpp"
#include "shell/headless.hpp"
#include "shell/input.hpp"
#include "theme/fonts_setup.hpp"

namespace kivo::editor::testing {

// The canvas's scrolling child window in the current ImGui context; none before the canvas's first frame.
inline ImGuiWindow* canvas_child() {
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::strstr(w->Name, "##editor-canvas")) return w;
    return nullptr;
}

class CanvasHarness {
public:
    explicit CanvasHarness(RgbaImage picture, float zoom = 1.0f, ImVec2 window = ImVec2(800, 600))
        : window_(window), e(f.make(std::move(picture))) {
        theme::register_fonts(h.gui().fonts());
        e.fit = false;
        e.zoom = zoom;
        for (int i = 0; i < 2; ++i) frame();
    }

    // One frame of the canvas; `dt` seconds pass first.
    ImDrawData* frame(double dt = 1.0 / 60.0) {
        return h.frame(
            [&](shell::Gui& gui) {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(window_);
                ImGui::Begin("editor", nullptr,
                             ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
                show_canvas(gui, e);
                shape = shell::pointer_shape();
                also();
                ImGui::End();
            },
            dt);
    }

    ImVec2 screen(P p) const { return {e.canvas_origin.x + p.x * e.zoom, e.canvas_origin.y + p.y * e.zoom}; }

    void move(P p, bool down = false, int button = 0) {
        h.io().MousePos = screen(p);
        h.io().MouseDown[button] = down;
        frame();
    }
    // Press at `a`, move in steps to `b`, release there.
    void drag(P a, P b, int steps = 4) {
        move(a);
        move(a, true);
        for (int i = 1; i <= steps; ++i)
            move(P{a.x + (b.x - a.x) * float(i) / float(steps), a.y + (b.y - a.y) * float(i) / float(steps)}, true);
        move(b, false);
        settle();
    }
    void click(P p, int button = 0) {
        move(p);
        move(p, true, button);
        move(p, false, button);
        settle();
    }
    void double_click(P p) {
        move(p);
        move(p, true);
        move(p, false);
        move(p, true);
        move(p, false);
        settle();
    }
    // Time passes so that the next click is not taken for a double click.
    void settle() { frame(0.5); }
    void modifiers(bool shift, bool alt = false, bool ctrl = false) {
        h.io().KeyShift = shift;
        h.io().KeyAlt = alt;
        h.io().KeyCtrl = ctrl;
    }

    shell::HeadlessGui h;
    ImVec2 window_;
    Fixture f;
    Editor e;
    shell::PointerShape shape = shell::PointerShape::Default;
    std::function<void()> also = [] {};
};

}  // namespace kivo::editor::testing
