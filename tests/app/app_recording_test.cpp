// The application showing the recording bar and the frame around the region
// while a video is recorded, and taking them away however it ends.

#include <gtest/gtest.h>

#include <cmath>

#include "recording_ui/recording_frame.hpp"
#include "recording_ui/recording_bar_ui.hpp"
#include "recording_ui/recording_frame_ui.hpp"
#include "fake_shell.hpp"
#include "title_tray.hpp"

namespace kivo::app {
namespace {

using namespace std::chrono_literals;

// Position first, then width and height: the region covers x 100 to 900 and y 100 to 700.
constexpr FrameRect kRegion{100, 100, 800, 600};

// The application while a video is recorded, in a main window of the bar's size.
class AppRecordingTest : public ::testing::Test, public testing::AppFixture {
protected:
    AppRecordingTest() : AppFixture(ImVec2(kRecordingHudSize.x, kRecordingHudSize.y)) {
        // The recording state is put together by hand, with no recorder started, so a test sees
        // only what the application itself does with it.
        RecordingSession session;
        session.started_at = clock->now();
        // Copied before the session moves into the mode. Both pointers then share one flags
        // object, so a test reads here what a click on the bar set, even after the mode has
        // changed.
        flags = session.flags;
        app->mode = mode::Recording{std::move(session)};
        app->window_state = WindowState::RecordingHud;
        app->recording_frame = RecordingFrame{clock->now(), kRegion, 0, true};
    }


    // The centre of the nth button counted from the bar's right edge, which it leaves 14 clear: 0
    // is discard, 1 is stop and 2 is pause or resume. Each step goes left by one button and one
    // gap, so the order of the buttons in the bar matters to every click below.
    ImVec2 button(int n) {
        const float gap = headless.gui().style().ItemSpacing.x;
        return ImVec2(kRecordingHudSize.x - 14 - float(n) * (kBarButtonSize + gap) - kBarButtonSize / 2,
                      kRecordingHudSize.y / 2);
    }

    std::shared_ptr<RecordingFlags> flags;
};

TEST_F(AppRecordingTest, TurningTheWindowIntoTheBarOutlinesTheRegionOnTheScreen) {
    // The fixture has already set a frame; without this the checks below could pass on the old
    // one.
    app->recording_frame.reset();
    // The region is relative to the display, whose origin is added: 1920 + 100 gives x 2020, and
    // 900 - 100 gives the width 800.
    app->show_recording_hud(headless.gui(), {1920, 0}, {1280, 720}, Rect{{100, 100}, {900, 700}});
    ASSERT_TRUE(app->recording_frame);
    EXPECT_EQ(app->recording_frame->region, (FrameRect{2020, 100, 800, 600}));
    EXPECT_EQ(app->recording_frame->start, clock->now());
    EXPECT_EQ(app->window_state, WindowState::RecordingHud);
}

TEST_F(AppRecordingTest, ShowsTheFourStripsEveryFrameWhileRecording) {
    for (int i = 0; i < 2; ++i) {
        // Cleared on each pass, so the second one proves that the strips are shown anew and not
        // just left from the first.
        host.shown.clear();
        frame();
        ASSERT_EQ(host.shown.size(), 4u);
        const std::array<FrameRect, 4> strips = frame_strips(kRegion);
        for (int s = 0; s < 4; ++s) {
            EXPECT_EQ(host.shown[std::size_t(s)].first, frame_strip_viewport(s));
            const auto& at = host.shown[std::size_t(s)].second.position;
            ASSERT_TRUE(at);
            EXPECT_EQ(std::make_pair(at->x, at->y), std::make_pair(strips[std::size_t(s)].x, strips[std::size_t(s)].y));
        }
    }
}

// The tray's text is the recording's time, which changes once a second; the
// frames between (the frame around the region turns 30 times a second) send
// the desktop's tray nothing.
TEST_F(AppRecordingTest, TheTrayHearsOfTheTimeOnlyWhenItChanges) {
    std::vector<std::string> titles;
    app->tray_and_menus = TrayAndMenus(Menus{}, std::make_unique<TitleTray>(titles));
    // The last of the 45 frames is drawn at 44 × 33 = 1452 ms, so the time passes one second once,
    // at the frame of 1023 ms.
    for (int i = 0; i < 45; ++i) {
        frame();
        clock->advance(33ms);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"\u25CF 0:00", "\u25CF 0:01"}));
}

TEST_F(AppRecordingTest, PauseStopsTheClockUntilResume) {
    frame();
    clock->advance(10s);
    click(button(2));
    EXPECT_TRUE(flags->pause);
    clock->advance(5s);
    click(button(2));
    EXPECT_FALSE(flags->pause);
    const auto* recording = std::get_if<mode::Recording>(&app->mode);
    ASSERT_NE(recording, nullptr);
    EXPECT_EQ(recording->session.paused_for, 5s);
    // 15 seconds have gone by on the clock, and the 5 spent paused are taken off.
    EXPECT_EQ(recording->session.elapsed(clock->now()), 10s);
}

TEST_F(AppRecordingTest, StopSavesAndTheFrameAndBarGo) {
    frame();
    click(button(1));
    ASSERT_TRUE(std::holds_alternative<mode::SavingVideo>(app->mode));
    EXPECT_TRUE(flags->stop);
    EXPECT_FALSE(flags->discard);
    EXPECT_FALSE(app->recording_frame);
    EXPECT_EQ(app->window_state, WindowState::Hidden);
    ASSERT_TRUE(app->toast);
    EXPECT_EQ(app->toast->text, "Saving video…");
    host.shown.clear();
    frame();
    EXPECT_TRUE(host.shown.empty()) << "no strip is shown once the recording has stopped";
}

TEST_F(AppRecordingTest, DiscardWhilePausedEndsTheRecordingAtOnce) {
    frame();
    click(button(2));
    ASSERT_TRUE(flags->pause);
    // Stop and discard both lead to the saving mode, so the discard flag is what tells them apart.
    // Discard also clears the pause.
    click(button(0));
    ASSERT_TRUE(std::holds_alternative<mode::SavingVideo>(app->mode));
    EXPECT_TRUE(flags->discard);
    EXPECT_TRUE(flags->stop);
    EXPECT_FALSE(flags->pause);
}

TEST_F(AppRecordingTest, TheFrameGoesWithTheRecordingWhateverEndedIt) {
    frame();
    // The mode is changed directly, past the stop and discard buttons, so the next frame has to
    // notice by itself that no recording is left.
    app->mode = mode::Idle{};
    app->window_state = WindowState::Hidden;
    host.shown.clear();
    frame();
    EXPECT_FALSE(app->recording_frame);
    EXPECT_TRUE(host.shown.empty());
}

}  // namespace
}  // namespace kivo::app
