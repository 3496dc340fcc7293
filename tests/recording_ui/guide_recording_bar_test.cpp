// The guide-recording bar: its texts, and the bar drawn in a headless window
// of its real size, clicked and looked at.

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "recording_ui/guide_recording_bar.hpp"
#include "shell/gui.hpp"

#include "bar_drawing.hpp"

namespace kivo::app {
namespace {

using namespace std::chrono_literals;

TEST(GuideBarText, TheCounterCountsSteps) {
    // Zero steps reads as a prompt instead of a count, and one step takes the singular; from two
    // on the number is followed by "steps".
    const std::vector<std::pair<std::size_t, std::string>> cases = {
        {0, "Click to add steps"}, {1, "1 step"}, {2, "2 steps"}, {11, "11 steps"}};
    for (const auto& [steps, text] : cases) EXPECT_EQ(step_counter_text(steps), text);
}

TEST(GuideBarText, TheStopTooltipNamesTheGuideShortcut) {
    config::Shortcuts shortcuts;  // every action at its default
    EXPECT_EQ(guide_stop_tooltip(shortcuts), "Stop and edit the guide   Ctrl+Alt+G");
    shortcuts[config::CaptureAction::Guide] = "shift+control+KeyK";
    // Video gets a different key, so a tooltip built from the wrong action would end in V instead
    // of K.
    shortcuts[config::CaptureAction::Video] = "shift+control+KeyV";
    EXPECT_EQ(guide_stop_tooltip(shortcuts), "Stop and edit the guide   Ctrl+Shift+K");
    // An empty shortcut and one with an unknown key both leave the shortcut out, while the three
    // spaces before it stay.
    for (const char* unusable : {"", "control+alt+NoSuchKey"}) {
        shortcuts[config::CaptureAction::Guide] = unusable;
        EXPECT_EQ(guide_stop_tooltip(shortcuts), "Stop and edit the guide   ") << unusable;
    }
}

class GuideBarDrawing : public BarDrawing {
protected:
    // The base constructor only stores this lambda, because `view` and `result` do not exist yet
    // at that point. The first call comes from warm_up() in the constructor body, once both
    // members are initialised.
    GuideBarDrawing() : BarDrawing([this](shell::Gui& gui) { result = ui_guide_recording_bar(gui, view); }) { warm_up(); }

    // Each frame that press() runs overwrites `result`, so what is returned here belongs to the
    // last one.
    GuideBarResult click(ImVec2 at) {
        press(at);
        return result;
    }

    GuideBarView view{65s, 0, "Stop and edit the guide   Ctrl+Alt+G"};
    GuideBarResult result = GuideBarResult::None;
};

TEST_F(GuideBarDrawing, StopAndDiscardReportTheirClicks) {
    EXPECT_EQ(click(button(0)), GuideBarResult::Stop);
    EXPECT_EQ(click(button(1)), GuideBarResult::Discard);
    EXPECT_EQ(click(ImVec2(60, 26)), GuideBarResult::None) << "the time takes no clicks";
}

TEST_F(GuideBarDrawing, HoveringStopShowsItsTooltip) {
    // The pointer is only moved, not pressed; the frames after it let the tooltip open and take
    // its size.
    headless.io().MousePos = button(0);
    for (int i = 0; i < 3; ++i) frame();
    ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
    ASSERT_NE(tooltip, nullptr);
    // ImGui keeps a window it has once created, so finding it is not enough: Active tells that it
    // was submitted in the latest frame.
    EXPECT_TRUE(tooltip->Active);
    // A content width equal to that of the unwrapped text shows that the whole tooltip stands on
    // one line.
    EXPECT_FLOAT_EQ(tooltip->ContentSize.x, ImGui::CalcTextSize(view.stop_tooltip.c_str()).x);
}

// Columns of the picture between x0 and x1 that hold the colour.
int columns_with(const RgbaImage& image, std::array<std::uint8_t, 3> rgb, std::uint32_t x0 = 0,
                 std::uint32_t x1 = UINT32_MAX) {
    int count = 0;
    // The default x1 is clamped to the width, so leaving it out scans to the right edge. The match
    // is exact, so pixels blended at the edge of a glyph do not count.
    for (std::uint32_t x = x0; x < std::min(x1, image.width); ++x) {
        for (std::uint32_t y = 0; y < image.height; ++y) {
            const std::uint8_t* p = image.at(x, y);
            if (p[0] == rgb[0] && p[1] == rgb[1] && p[2] == rgb[2]) {
                ++count;
                // One matching pixel settles the column; going on would count it once per pixel.
                break;
            }
        }
    }
    return count;
}

TEST_F(GuideBarDrawing, TheLightTheTimeAndTheCounterAreDrawnInTheirColours) {
    const RgbaImage none = picture("guide-bar-no-steps");
    EXPECT_EQ(std::vector<std::uint8_t>(none.at(0, 0), none.at(0, 0) + 3), (std::vector<std::uint8_t>{17, 19, 24}));
    EXPECT_GT(columns_with(none, {255, 94, 122}, 14, 30), 0) << "the live light";
    EXPECT_GT(columns_with(none, {236, 238, 243}), 0) << "the time";
    // The draw lambda reads `view` anew in each frame, so a change here shows in the next picture.
    view.steps = 1;
    const RgbaImage one = picture("guide-bar-one-step");
    view.elapsed = 61min + 5s;
    view.steps = 12;
    const RgbaImage twelve = picture("guide-bar-twelve-steps");
    // "Click to add steps" is wider than "1 step"; "12 steps" wider again.
    const int counter_none = columns_with(none, {139, 147, 167});
    const int counter_one = columns_with(one, {139, 147, 167});
    EXPECT_GT(counter_none, counter_one);
    EXPECT_GT(columns_with(twelve, {139, 147, 167}), counter_one);
    // "61:05" takes more room than "1:05".
    EXPECT_GT(columns_with(twelve, {236, 238, 243}), columns_with(one, {236, 238, 243}));
}

}  // namespace
}  // namespace kivo::app
