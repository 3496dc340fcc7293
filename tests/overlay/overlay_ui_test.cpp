// The overlay in headless frames: what it reads of the pointer.

#include <gtest/gtest.h>

#include "overlay/overlay_paint.hpp"
#include "overlay/overlay_ui.hpp"
#include "shell/headless.hpp"

namespace kivo::overlay {
namespace {

// A clipboard that takes any text: these frames pick no colour.
const CopyText any_clipboard = [](std::string_view) -> Result<void> { return {}; };

capture::MonitorShot monitor(std::uint32_t w, std::uint32_t h) {
    capture::MonitorShot s;
    s.image = BgrxImage::from_rgba(RgbaImage::filled(w, h, 0xff203040));
    s.width = w;
    s.height = h;
    s.cursor_x = -1;  // the pointer was on another monitor at the grab
    return s;
}

// One frame of the overlay, full-window at 400 × 300 points, with the pointer
// at `pointer` and the primary button `down`.
OverlayOutcome overlay_frame(shell::HeadlessGui& headless, OverlayState& state, ImVec2 pointer, bool down) {
    OverlayOutcome outcome;
    headless.io().MousePos = pointer;
    headless.io().MouseDown[0] = down;
    headless.frame([&](shell::Gui& gui) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("overlay", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        outcome = ui_overlay(gui, state, any_clipboard);
        ImGui::End();
    });
    return outcome;
}

// The pointer shows what a click does: a cross-hair for choosing a region,
// a hand for picking a whole monitor, nothing while the loupe stands in for it.
TEST(OverlayFrames, ThePointerShapeFollowsTheKindOfChoice) {
    struct Case {
        const char* name;
        CaptureKind kind;
        bool screen_pick;
        shell::PointerShape shape;
    };
    const Case cases[] = {
        {"region", CaptureKind::Image, false, shell::PointerShape::Crosshair},
        {"text region", CaptureKind::Text, false, shell::PointerShape::Crosshair},
        {"whole monitor", CaptureKind::Video, true, shell::PointerShape::Hand},
        {"colour", CaptureKind::Color, false, shell::PointerShape::Hidden},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell::HeadlessGui headless(ImVec2(400, 300));
        OverlayState state(monitor(400, 300), c.kind);
        state.screen_pick = c.screen_pick;
        shell::PointerShape shape = shell::PointerShape::Default;
        headless.io().MousePos = ImVec2(120, 90);
        for (int i = 0; i < 2; ++i) {
            headless.frame([&](shell::Gui& gui) {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(400, 300));
                ImGui::Begin("overlay", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
                (void)ui_overlay(gui, state, any_clipboard);
                shape = shell::pointer_shape();
                ImGui::End();
            });
        }
        EXPECT_EQ(shape, c.shape);
    }
}

// When the last move of a drag and the release reach the same frame, the
// region still ends where the pointer was let go.
TEST(OverlayFrames, ADragWhoseLastMoveComesWithTheReleaseEndsThere) {
    shell::HeadlessGui headless(ImVec2(400, 300));
    OverlayState state(monitor(400, 300), CaptureKind::Image);
    OverlayOutcome outcome;
    const auto frame = [&](ImVec2 pointer, bool down) { outcome = overlay_frame(headless, state, pointer, down); };
    frame(ImVec2(100, 100), false);
    frame(ImVec2(100, 100), true);
    frame(ImVec2(200, 170), true);
    EXPECT_EQ(outcome.tag, OverlayOutcome::Tag::None);
    frame(ImVec2(300, 250), false);
    EXPECT_EQ(outcome, OverlayOutcome::of_region({100, 100, 300, 250}));
}

// A drag on a scaled desktop reaches the overlay in points with fractions
// (pixels divided by the scale); ImGui rounds its pointer down to whole
// points, which would move the region's corners by up to a pixel.
TEST(OverlayFrames, ADragOnAScaledDesktopEndsOnItsExactPixels) {
    const struct {
        float scale;
        ImVec2 press, release;
    } cases[] = {
        {2.0f, {101 / 2.0f, 103 / 2.0f}, {301 / 2.0f, 254 / 2.0f}},
        {1.5f, {101 / 1.5f, 103 / 1.5f}, {301 / 1.5f, 254 / 1.5f}},
        {1.25f, {27 / 1.25f, 29 / 1.25f}, {333 / 1.25f, 211 / 1.25f}},
    };
    for (const auto& c : cases) {
        shell::HeadlessGui headless(ImVec2(400, 300), c.scale);
        capture::MonitorShot shot = monitor(std::uint32_t(400 * c.scale), std::uint32_t(300 * c.scale));
        shot.width = 400, shot.height = 300, shot.scale = c.scale;
        OverlayState state(std::move(shot), CaptureKind::Image);
        OverlayOutcome outcome;
        const auto frame = [&](ImVec2 pointer, bool down) { outcome = overlay_frame(headless, state, pointer, down); };
        frame(c.press, false);
        frame(c.press, true);
        frame(ImVec2((c.press.x + c.release.x) / 2, (c.press.y + c.release.y) / 2), true);
        frame(c.release, true);
        frame(c.release, false);
        EXPECT_EQ(outcome, OverlayOutcome::of_region({c.press.x, c.press.y, c.release.x, c.release.y})) << c.scale;
    }
}

// The hint bar's extent in points, drawn on a desktop of `ppp` pixels per point.
ImVec2 hint_bar_size(float ppp) {
    shell::HeadlessGui headless(ImVec2(1280, 720), ppp);
    ImVec2 low(1e9f, 1e9f), high(-1e9f, -1e9f);
    const auto ui = [&](shell::Gui& gui) {
        ImGui::Begin("overlay");
        ImDrawList* painter = ImGui::GetWindowDrawList();
        const int first = painter->VtxBuffer.Size;
        draw_hint_bar(painter, Rect{0, 0, 1280, 720}, "Capture  \u00B7  drag to select  \u00B7  Esc = cancel",
                      gui.fonts().font(shell::Fonts::kProportional, 15));
        for (int i = first; i < painter->VtxBuffer.Size; ++i) {
            const ImVec2 p = painter->VtxBuffer[i].pos;
            low = ImVec2(std::min(low.x, p.x), std::min(low.y, p.y));
            high = ImVec2(std::max(high.x, p.x), std::max(high.y, p.y));
        }
        ImGui::End();
    };
    headless.frame(ui);
    low = ImVec2(1e9f, 1e9f), high = ImVec2(-1e9f, -1e9f);
    headless.frame(ui);  // with the font built
    return ImVec2(high.x - low.x, high.y - low.y);
}

// On a scaled desktop the overlay's text keeps its size in points (the
// screen then shows it bigger in pixels), and so does the bar around it.
TEST(OverlayPaint, TheHintBarKeepsItsSizeInPointsOnAScaledDesktop) {
    const ImVec2 one = hint_bar_size(1.0f);
    ASSERT_GT(one.x, 100.0f);
    for (float ppp : {1.5f, 2.0f}) {
        const ImVec2 scaled = hint_bar_size(ppp);
        EXPECT_NEAR(scaled.x, one.x, 0.05f * one.x) << ppp;
        EXPECT_NEAR(scaled.y, one.y, 2.0f) << ppp;
    }
}

}  // namespace
}  // namespace kivo::overlay
