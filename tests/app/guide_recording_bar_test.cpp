// The guide-recording bar: its texts, and the bar drawn in a headless window
// of its real size, clicked and looked at.

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <fstream>

#include "app/guide_recording_bar.hpp"
#include "app/recording_bar_ui.hpp"
#include "app/window_state.hpp"
#include "shell/gui.hpp"
#include "shell/headless.hpp"
#include "theme/draw_raster.hpp"
#include "theme/fonts_setup.hpp"
#include "theme/style.hpp"

namespace kivo::app {
namespace {

using namespace std::chrono_literals;

TEST(GuideBarText, TheCounterCountsSteps) {
    // Zero has a text of its own and only 1 is singular; 11 shows that a last digit of 1 doesn't
    // matter.
    const std::vector<std::pair<std::size_t, std::string>> cases = {
        {0, "Click to add steps"}, {1, "1 step"}, {2, "2 steps"}, {11, "11 steps"}};
    for (const auto& [steps, text] : cases) EXPECT_EQ(step_counter_text(steps), text);
}

TEST(GuideBarText, TheStopTooltipNamesTheGuideShortcut) {
    config::Shortcuts shortcuts;  // every action at its default
    EXPECT_EQ(guide_stop_tooltip(shortcuts), "Stop and edit the guide   Ctrl+Alt+G");
    // The modifiers are given as shift, then control, but come out as Ctrl+Shift, and KeyK is
    // shown as K. Video gets another key so that reading the wrong action would show.
    shortcuts[config::CaptureAction::Guide] = "shift+control+KeyK";
    shortcuts[config::CaptureAction::Video] = "shift+control+KeyV";
    EXPECT_EQ(guide_stop_tooltip(shortcuts), "Stop and edit the guide   Ctrl+Shift+K");
    // With no usable shortcut the label and its three spaces remain, and nothing follows them.
    for (const char* unusable : {"", "control+alt+NoSuchKey"}) {
        shortcuts[config::CaptureAction::Guide] = unusable;
        EXPECT_EQ(guide_stop_tooltip(shortcuts), "Stop and edit the guide   ") << unusable;
    }
}

// Draws the bar in a window of exactly its own size, so window coordinates are bar coordinates.
// Each frame reads `view` and overwrites `result`, so a test changes `view` and then runs frames
// to see the effect.
class GuideBarDrawing : public ::testing::Test {
protected:
    GuideBarDrawing() : headless(ImVec2(kRecordingHudSize.x, kRecordingHudSize.y)) {
        theme::register_fonts(headless.gui().fonts());
        ImGuiStyle style = headless.gui().style();
        theme::apply_style(style);
        headless.gui().set_style(style);
        // ImGui finds the hovered window among those of earlier frames, so the bar has to have
        // been drawn before the first click.
        for (int i = 0; i < 2; ++i) frame();
    }

    ImDrawData* frame() {
        return headless.frame([this](shell::Gui& gui) { result = ui_guide_recording_bar(gui, view); });
    }
    // Moving, pressing and releasing each get a frame, because a button must be hovered before the
    // press and reports its click on release. The result returned is that of the release frame
    // alone.
    GuideBarResult click(ImVec2 at) {
        headless.io().MousePos = at;
        frame();
        headless.io().MouseDown[0] = true;
        frame();
        headless.io().MouseDown[0] = false;
        frame();
        return result;
    }
    // The centre of the n-th button from the right edge (0: Stop).
    ImVec2 button(int n) {
        // Button 0 ends 14 points from the bar's right edge. Each further one lies a button's
        // width plus the style's item spacing to the left, so this must follow the bar's own
        // layout.
        const float gap = headless.gui().style().ItemSpacing.x;
        const float right = kRecordingHudSize.x - 14 - float(n) * (kBarButtonSize + gap);
        return ImVec2(right - kBarButtonSize / 2, kRecordingHudSize.y / 2);
    }
    RgbaImage picture(const std::string& name) {
        ImDrawData* data = nullptr;
        // Several frames run first so that a changed `view` has settled; only the last one is
        // rasterised.
        for (int i = 0; i < 3; ++i) data = frame();
        test::DrawRaster raster(std::uint32_t(kRecordingHudSize.x), std::uint32_t(kRecordingHudSize.y), {255, 255, 255});
        raster.add_font_atlas(headless.gui().fonts().atlas());
        raster.draw(data);
        // The PNG is only for looking at. It is written when the variable names a folder, and an
        // encoding that fails is skipped without affecting the test.
        if (const char* dir = std::getenv("KIVO_SNAPSHOT_DIR")) {
            if (const auto png = encode_png(raster.canvas()))
                std::ofstream(std::string(dir) + "/" + name + ".png", std::ios::binary)
                    .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
        }
        return raster.canvas();
    }

    shell::HeadlessGui headless;
    // 65 s is drawn as "1:05", and no steps gives the widest hint the counter is compared with
    // below.
    GuideBarView view{65s, 0, "Stop and edit the guide   Ctrl+Alt+G"};
    GuideBarResult result = GuideBarResult::None;
};

TEST_F(GuideBarDrawing, StopAndDiscardReportTheirClicks) {
    EXPECT_EQ(click(button(0)), GuideBarResult::Stop);
    EXPECT_EQ(click(button(1)), GuideBarResult::Discard);
    EXPECT_EQ(click(ImVec2(60, 26)), GuideBarResult::None) << "the time takes no clicks";
}

TEST_F(GuideBarDrawing, HoveringStopShowsItsTooltip) {
    headless.io().MousePos = button(0);
    for (int i = 0; i < 3; ++i) frame();
    // This is the name ImGui itself gives its first tooltip window. A window can still be found
    // after it was last shown, which is why `Active` is checked as well.
    ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
    ASSERT_NE(tooltip, nullptr);
    EXPECT_TRUE(tooltip->Active);
    // Equal widths mean the text stands on one line, unwrapped and uncut.
    EXPECT_FLOAT_EQ(tooltip->ContentSize.x, ImGui::CalcTextSize(view.stop_tooltip.c_str()).x);
}

// Columns of the picture between x0 and x1 that hold the colour.
int columns_with(const RgbaImage& image, std::array<std::uint8_t, 3> rgb, std::uint32_t x0 = 0,
                 std::uint32_t x1 = UINT32_MAX) {
    int count = 0;
    for (std::uint32_t x = x0; x < std::min(x1, image.width); ++x) {
        for (std::uint32_t y = 0; y < image.height; ++y) {
            const std::uint8_t* p = image.at(x, y);
            // Only exact matches count, so the blended pixels at the edges of glyphs are left out.
            // A column counts once however many pixels match, which makes the total a rough
            // measure of how wide a text is.
            if (p[0] == rgb[0] && p[1] == rgb[1] && p[2] == rgb[2]) {
                ++count;
                break;
            }
        }
    }
    return count;
}

TEST_F(GuideBarDrawing, TheLightTheTimeAndTheCounterAreDrawnInTheirColours) {
    const RgbaImage none = picture("guide-bar-no-steps");
    // The raster starts out white, so this colour in the corner shows that the bar paints its
    // background right to the edge.
    EXPECT_EQ(std::vector<std::uint8_t>(none.at(0, 0), none.at(0, 0) + 3), (std::vector<std::uint8_t>{17, 19, 24}));
    EXPECT_GT(columns_with(none, {255, 94, 122}, 14, 30), 0) << "the live light";
    EXPECT_GT(columns_with(none, {236, 238, 243}), 0) << "the time";
    view.steps = 1;
    const RgbaImage one = picture("guide-bar-one-step");
    // Minutes run on past the hour: 61 min 5 s is drawn as "61:05", without an hours field.
    view.elapsed = 61min + 5s;
    view.steps = 12;
    const RgbaImage twelve = picture("guide-bar-twelve-steps");
    // "Click to add steps" is wider than "1 step"; "12 steps" wider again.
    const int counter_none = columns_with(none, {139, 147, 167});
    // The pictures are compared with each other and not with fixed widths, so the checks don't
    // depend on the font's exact metrics.
    const int counter_one = columns_with(one, {139, 147, 167});
    EXPECT_GT(counter_none, counter_one);
    EXPECT_GT(columns_with(twelve, {139, 147, 167}), counter_one);
    // "61:05" takes more room than "1:05".
    EXPECT_GT(columns_with(twelve, {236, 238, 243}), columns_with(one, {236, 238, 243}));
}

}  // namespace
}  // namespace kivo::app
