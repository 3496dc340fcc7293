// The recording bar: its time text, the pause bookkeeping over instants the
// test chooses, what one frame's clicks do to the session, and the bar drawn
// in a headless window of its real size, clicked and hovered.

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "recording_ui/recording_bar.hpp"
#include "recording_ui/recording_bar_ui.hpp"
#include "shell/gui.hpp"

#include "bar_drawing.hpp"

namespace kivo::app {
namespace {

using namespace std::chrono_literals;
using Duration = Clock::Instant::duration;

TEST(RecordingBarText, WholeMinutesAndTwoDigitSeconds) {
    const std::vector<std::pair<Duration, std::string>> cases = {
        {0s, "0:00"},       {59s, "0:59"},      {59s + 999ms, "0:59"}, {60s, "1:00"},
        {3725s, "62:05"},   {75min, "75:00"},   {10h, "600:00"},
    };
    for (const auto& [elapsed, text] : cases) EXPECT_EQ(elapsed_text(elapsed), text) << text;
}

TEST(RecordingBarText, TheStopTooltipNamesTheVideoShortcut) {
    config::Shortcuts shortcuts;  // every action at its default
    EXPECT_EQ(stop_tooltip(shortcuts), "Stop and save   Ctrl+Alt+R");
    shortcuts[config::CaptureAction::Video] = "shift+control+KeyV";
    EXPECT_EQ(stop_tooltip(shortcuts), "Stop and save   Ctrl+Shift+V");
    for (const char* unusable : {"", "control+alt+NoSuchKey"}) {
        shortcuts[config::CaptureAction::Video] = unusable;
        EXPECT_EQ(stop_tooltip(shortcuts), "Stop and save   ") << unusable;
    }
}

class RecordingPause : public ::testing::Test {
protected:
    RecordingSession session;
    const Clock::Instant t0 = Clock::Instant{} + 1000h;

    RecordingPause() { session.started_at = t0; }
};

TEST_F(RecordingPause, PausedTimeIsNotCounted) {
    EXPECT_EQ(session.elapsed(t0 + 30s), 30s);

    session.toggle_pause(t0 + 30s);
    EXPECT_TRUE(session.flags->pause);
    // The time stands while paused.
    EXPECT_EQ(session.elapsed(t0 + 30s), 30s);
    EXPECT_EQ(session.elapsed(t0 + 35s), 30s);

    session.toggle_pause(t0 + 35s);
    EXPECT_FALSE(session.flags->pause);
    EXPECT_EQ(session.paused_for, 5s);
    EXPECT_FALSE(session.paused_at);
    // ...and goes on from where it stood.
    EXPECT_EQ(session.elapsed(t0 + 36s), 31s);

    // A second pause adds to the first.
    session.toggle_pause(t0 + 40s);
    session.toggle_pause(t0 + 50s);
    EXPECT_EQ(session.paused_for, 15s);
    EXPECT_EQ(session.elapsed(t0 + 60s), 45s);
}

TEST_F(RecordingPause, AClockReadingBeforeAnInstantCountsAsZero) {
    EXPECT_EQ(session.elapsed(t0 - 1s), 0s);
    session.toggle_pause(t0 + 10s);
    // Read before the pause began: the running pause counts nothing.
    EXPECT_EQ(session.elapsed(t0 + 5s), 5s);
    // A resume read before the pause began adds nothing.
    session.toggle_pause(t0 + 8s);
    EXPECT_EQ(session.paused_for, 0s);
    EXPECT_FALSE(session.flags->pause);
}

struct ClickCase {
    const char* name;
    bool paused_before;
    RecordingBarClicks clicks;
    RecordingBarEnd end;
    bool stop, pause, discard;
};

TEST(RecordingBarClicksTest, EachFrameOfClicksActsOnTheSession) {
    const std::vector<ClickCase> cases = {
        {"nothing", false, {}, RecordingBarEnd::None, false, false, false},
        {"pause", false, {.pause = true}, RecordingBarEnd::None, false, true, false},
        {"resume", true, {.pause = true}, RecordingBarEnd::None, false, false, false},
        {"stop", false, {.stop = true}, RecordingBarEnd::Stop, true, false, false},
        {"stop while paused", true, {.stop = true}, RecordingBarEnd::Stop, true, false, false},
        {"discard", false, {.discard = true}, RecordingBarEnd::Discard, true, false, true},
        {"discard while paused", true, {.discard = true}, RecordingBarEnd::Discard, true, false, true},
        {"stop and discard together", false, {.stop = true, .discard = true}, RecordingBarEnd::Discard, true, false,
         true},
    };
    const Clock::Instant now = Clock::Instant{} + 100s;
    for (const ClickCase& c : cases) {
        RecordingSession session;
        if (c.paused_before) session.toggle_pause(now - 5s);
        EXPECT_EQ(apply_bar_clicks(session, c.clicks, now), c.end) << c.name;
        EXPECT_EQ(session.flags->stop.load(), c.stop) << c.name;
        EXPECT_EQ(session.flags->pause.load(), c.pause) << c.name;
        EXPECT_EQ(session.flags->discard.load(), c.discard) << c.name;
    }
}

class RecordingBarDrawing : public BarDrawing {
protected:
    RecordingBarDrawing() : BarDrawing([this](shell::Gui& gui) { clicks = ui_recording_hud(gui, view); }) { warm_up(); }

    // Presses and releases at `at`; the clicks of the release frame.
    RecordingBarClicks click(ImVec2 at) {
        press(at);
        return clicks;
    }

    RecordingBarView view{62s, false, "Stop and save   Ctrl+Alt+R"};
    RecordingBarClicks clicks;
};

TEST_F(RecordingBarDrawing, EachButtonReportsItsOwnClick) {
    EXPECT_EQ(click(button(0)), (RecordingBarClicks{.discard = true}));
    EXPECT_EQ(click(button(1)), (RecordingBarClicks{.stop = true}));
    EXPECT_EQ(click(button(2)), (RecordingBarClicks{.pause = true}));
    view.paused = true;  // now Resume
    EXPECT_EQ(click(button(2)), (RecordingBarClicks{.pause = true}));
    // The time and the word take no clicks.
    EXPECT_EQ(click(ImVec2(60, 26)), RecordingBarClicks{});
}

TEST_F(RecordingBarDrawing, HoveringStopShowsItsTooltip) {
    headless.io().MousePos = button(1);
    for (int i = 0; i < 3; ++i) frame();
    ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
    ASSERT_NE(tooltip, nullptr);
    EXPECT_TRUE(tooltip->Active);
    EXPECT_FLOAT_EQ(tooltip->ContentSize.x, ImGui::CalcTextSize(view.stop_tooltip.c_str()).x);
}

// The bar is too low for a tooltip above or below it: beside the pointer,
// Pause's and Resume's hid Stop and Discard. Every tooltip stands left of
// the buttons.
TEST_F(RecordingBarDrawing, NoTooltipCoversAButton) {
    const float half = kBarButtonSize / 2;
    for (const bool paused : {false, true}) {
        view.paused = paused;
        for (int n = 0; n < 3; ++n) {
            SCOPED_TRACE(::testing::Message() << "button " << n << (paused ? ", paused" : ""));
            headless.io().MousePos = button(n);
            for (int i = 0; i < 3; ++i) frame();
            ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
            ASSERT_NE(tooltip, nullptr);
            ASSERT_TRUE(tooltip->Active);
            EXPECT_LE(tooltip->Pos.x + tooltip->Size.x, button(2).x - half) << "over the buttons";
            EXPECT_GE(tooltip->Pos.x, 0.0f);
        }
    }
    headless.io().MousePos = ImVec2(-100, -100);
    frame();
}

// Whether some pixel of the row's left part has this colour.
bool shows_colour(const RgbaImage& image, std::array<std::uint8_t, 3> rgb, std::uint32_t x0, std::uint32_t x1) {
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = x0; x < x1; ++x) {
            const std::uint8_t* p = image.at(x, y);
            if (p[0] == rgb[0] && p[1] == rgb[1] && p[2] == rgb[2]) return true;
        }
    return false;
}

TEST_F(RecordingBarDrawing, TheLightIsRedWhileRecordingAndAmberWhilePaused) {
    const RgbaImage recording = picture("recording-bar");
    // The dark fill over the whole window, to its corners.
    EXPECT_EQ(std::vector<std::uint8_t>(recording.at(0, 0), recording.at(0, 0) + 3),
              (std::vector<std::uint8_t>{17, 19, 24}));
    EXPECT_TRUE(shows_colour(recording, {255, 84, 104}, 14, 30));
    EXPECT_FALSE(shows_colour(recording, {255, 196, 0}, 14, 30));
    view.paused = true;
    const RgbaImage paused = picture("recording-bar-paused");
    EXPECT_TRUE(shows_colour(paused, {255, 196, 0}, 14, 30));
    EXPECT_FALSE(shows_colour(paused, {255, 84, 104}, 14, 30));
}

// Columns of the picture that hold the colour.
int columns_with(const RgbaImage& image, std::array<std::uint8_t, 3> rgb) {
    int count = 0;
    for (std::uint32_t x = 0; x < image.width; ++x) count += shows_colour(image, rgb, x, x + 1);
    return count;
}

TEST_F(RecordingBarDrawing, TheTimeAndTheWordAreDrawnInTheirColours) {
    view.elapsed = 59s;
    const RgbaImage short_time = picture("recording-bar-0-59");
    view.elapsed = 3725s;
    const RgbaImage long_time = picture("recording-bar-62-05");
    // Five monospace characters take more room than four.
    EXPECT_GT(columns_with(short_time, {236, 238, 243}), 0);
    EXPECT_GT(columns_with(long_time, {236, 238, 243}), columns_with(short_time, {236, 238, 243}));
    EXPECT_GT(columns_with(long_time, {139, 147, 167}), 0);
}

}  // namespace
}  // namespace kivo::app
