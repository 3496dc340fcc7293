// The overlay in headless frames: what it reads of the pointer.

#include <gtest/gtest.h>

#include "overlay/overlay_ui.hpp"
#include "shell/headless.hpp"

namespace kivo::overlay {
namespace {

capture::MonitorShot monitor(std::uint32_t w, std::uint32_t h) {
    capture::MonitorShot s;
    s.image = RgbaImage::filled(w, h, 0xff203040);
    s.width = w;
    s.height = h;
    s.cursor_x = -1;  // the pointer was on another monitor at the grab
    return s;
}

// When the last move of a drag and the release reach the same frame, the
// region still ends where the pointer was let go.
TEST(OverlayFrames, ADragWhoseLastMoveComesWithTheReleaseEndsThere) {
    shell::HeadlessGui headless(ImVec2(400, 300));
    OverlayState state(monitor(400, 300), CaptureKind::Image);
    OverlayOutcome outcome;
    const auto frame = [&](ImVec2 pointer, bool down) {
        headless.io().MousePos = pointer;
        headless.io().MouseDown[0] = down;
        headless.frame([&](shell::Gui& gui) {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 300));
            ImGui::Begin("overlay", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            outcome = ui_overlay(gui, state);
            ImGui::End();
        });
    };
    frame(ImVec2(100, 100), false);
    frame(ImVec2(100, 100), true);
    frame(ImVec2(200, 170), true);
    EXPECT_EQ(outcome.tag, OverlayOutcome::Tag::None);
    frame(ImVec2(300, 250), false);
    EXPECT_EQ(outcome, OverlayOutcome::of_region({100, 100, 300, 250}));
}

}  // namespace
}  // namespace kivo::overlay
