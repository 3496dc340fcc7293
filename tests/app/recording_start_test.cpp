#include "app/recording_start.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "fake_shell.hpp"
#include "test_support/process.hpp"

namespace kivo::app {
namespace {

TEST(RecordingStart, TheRegionIsAtLeast16PointsAndNeverPastTheMonitor) {
    struct Case {
        const char* name;
        float x0, y0, x1, y1;
        recorder::RegionPoints region;
    };
    // On a monitor of 1280 x 720 points.
    const Case cases[] = {
        {"3 x 3 in the middle records 16 x 16", 600, 300, 603, 303, {600, 300, 16, 16}},
        {"a region ending at the right edge keeps its width", 1180, 10, 1280, 110, {1180, 10, 100, 100}},
        {"10 points from the right edge the minimum is cut there", 1270, 700, 1273, 703, {1270, 700, 10, 16}},
        {"fractions are cut and a corner above the monitor is raised to 0", -4.5f, 20.9f, 100.9f, 60.2f,
         {0, 20, 105, 39}},
        // On a monitor at scale 2 a drag starts on half points.
        {"a region dragged to the corner from half points reaches the edges", 1000.5f, 600.5f, 1280, 720,
         {1000, 600, 280, 120}},
        {"one ending before the corner keeps its cut size", 1000.5f, 600.5f, 1279.5f, 719.5f, {1000, 600, 279, 119}},
    };
    for (const Case& c : cases) {
        const recorder::RegionPoints r = recording_region(c.x0, c.y0, c.x1, c.y1, 1280, 720);
        EXPECT_EQ((std::array{r.x, r.y, r.width, r.height}),
                  (std::array{c.region.x, c.region.y, c.region.width, c.region.height}))
            << c.name;
    }
}

TEST(RecordingStart, FrameRateWidthCapAndPaletteFollowTheSettings) {
    using config::GifQuality;
    using config::VideoFormat;
    struct Case {
        const char* name;
        VideoFormat format;
        std::uint32_t fps, max_width;
        GifQuality quality;
        VideoParameters expected;
    };
    const Case cases[] = {
        {"0 fps records at 1", VideoFormat::Mp4, 0, 1920, GifQuality::Balanced, {1, 1920, 128, false}},
        {"120 fps records at 60", VideoFormat::Mp4, 120, 1920, GifQuality::Balanced, {60, 1920, 128, false}},
        {"an MP4 width cap of 100 becomes 320", VideoFormat::Mp4, 30, 100, GifQuality::Small, {30, 320, 64, false}},
        {"GIF High at 30 fps records at 15", VideoFormat::Gif, 30, 1920, GifQuality::High, {15, 1280, 256, true}},
        {"GIF Balanced with a cap of 4000 uses 960", VideoFormat::Gif, 5, 4000, GifQuality::Balanced,
         {5, 960, 128, true}},
        {"GIF Small", VideoFormat::Gif, 0, 100, GifQuality::Small, {1, 320, 64, true}},
    };
    for (const Case& c : cases) {
        config::Settings s;
        s.video_format = c.format;
        s.video_fps = c.fps;
        s.video_max_width = c.max_width;
        s.gif_quality = c.quality;
        EXPECT_EQ(video_parameters(s), c.expected) << c.name;
    }
}

class RecordingStartApp : public ::testing::Test, public testing::AppFixture {
protected:
    std::string notice() const { return app->toast ? app->toast->text : ""; }
};

// A monitor that is gone when the region is chosen: nothing starts, the
// window comes back, and the name reserved for the video is given back.
TEST_F(RecordingStartApp, AFailedStartLeavesNoFileAndSaysWhy) {
    capture::MonitorShot shot;
    shot.image = BgrxImage::from_rgba(RgbaImage::filled(400, 300));
    shot.x = -77777;  // no monitor has this origin
    shot.width = 400;
    shot.height = 300;
    const overlay::OverlayState chosen(std::move(shot), CaptureKind::Video);
    app->window_state = WindowState::Overlay;
    headless.frame([&](shell::Gui& gui) { app->start_video_recording(gui, chosen, overlay::Rect{10, 10, 200, 100}); });
    EXPECT_TRUE(is_idle(app->mode));
    EXPECT_EQ(app->window_state, WindowState::Normal);
    EXPECT_EQ(notice(), "Recording failed: recording monitor not found");
    ASSERT_TRUE(std::filesystem::exists(app->settings.save_dir));
    EXPECT_TRUE(std::filesystem::is_empty(app->settings.save_dir));
}

// A recording whose writer gives `result` once `release` is set.
RecordingSession fake_recording(std::shared_ptr<std::atomic<bool>> release, Result<RecordingSaved> result) {
    RecordingSession session;
    session.path = "/nonexistent/Kivo.mp4";
    session.writer = spawn("writer", [release, result = std::move(result)]() mutable {
        while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return std::move(result);
    });
    return session;
}

// The video shortcut pressed again stops the recording; another capture
// never starts over it; the saved file's notice comes once the writer ends.
TEST_F(RecordingStartApp, TheVideoShortcutStopsARecordingAndItsOutcomeBecomesTheNotice) {
    struct Case {
        const char* name;
        Result<RecordingSaved> result;
        bool discard;
        std::string notice;
    };
    const Case cases[] = {
        {"saved", RecordingSaved{"/videos/Kivo 1.mp4", std::nullopt}, false, "Video saved: Kivo 1.mp4"},
        {"saved after the screen went", RecordingSaved{"/videos/Kivo 1.mp4", "the screen could no longer be captured"},
         false, "Video saved, but the recording stopped early: the screen could no longer be captured"},
        {"failed", fail(Error("the disk is full").context("writing the MP4 file")), false,
         "Recording failed: writing the MP4 file: the disk is full"},
        {"discarded", fail(recorder::kDiscardedText), true, "Recording discarded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto release = std::make_shared<std::atomic<bool>>(false);
        app->mode = mode::Recording{fake_recording(release, c.result)};
        app->window_state = WindowState::RecordingHud;
        app->start_capture_after_delay(headless.gui(), CaptureKind::Image, false);
        ASSERT_TRUE(std::holds_alternative<mode::Recording>(app->mode)) << "an image capture waits";
        app->start_capture_after_delay(headless.gui(), CaptureKind::Video, false);
        auto* saving = std::get_if<mode::SavingVideo>(&app->mode);
        ASSERT_TRUE(saving);
        EXPECT_TRUE(saving->session.flags->stop);
        saving->session.flags->discard = c.discard;
        EXPECT_EQ(notice(), "Saving video…");
        EXPECT_EQ(app->window_state, WindowState::Hidden);
        frame();
        EXPECT_TRUE(std::holds_alternative<mode::SavingVideo>(app->mode)) << "the writer still runs";
        *release = true;
        ASSERT_TRUE(test_support::wait_until([&] {
            frame();
            return is_idle(app->mode);
        }));
        EXPECT_EQ(notice(), c.notice);
        EXPECT_EQ(app->window_state, WindowState::Normal);
    }
}

// A recording whose threads ended by themselves (the screen went) is stopped
// and saved in the same frame in which that is seen.
TEST_F(RecordingStartApp, ARecordingThatEndedByItselfIsSavedAtOnce) {
    auto release = std::make_shared<std::atomic<bool>>(true);
    app->mode = mode::Recording{fake_recording(release, RecordingSaved{"/videos/Kivo 2.mp4", std::nullopt})};
    app->window_state = WindowState::RecordingHud;
    ASSERT_TRUE(test_support::wait_until([&] {
        return std::get<mode::Recording>(app->mode).session.writer->finished();
    }));
    frame();
    EXPECT_TRUE(is_idle(app->mode));
    EXPECT_EQ(notice(), "Video saved: Kivo 2.mp4");
}

// The first grab waits for the frame after the one that put the bar up, and
// for the window manager to show the window at the bar's size; one that never
// does holds it up no longer than the capture thread waits by itself.
TEST_F(RecordingStartApp, TheBarIsReportedShownOnceItIsOnTheScreen) {
    struct Case {
        const char* name;
        bool resized;  // the window manager gives the window the bar's size after the third frame
        std::vector<bool> shown;  // after each of five frames
    };
    const Case cases[] = {
        {"resized", true, {false, false, false, true, true}},
        {"never resized", false, {false, false, false, false, true}},
    };
    for (const Case& c : cases) {
        host.main->inner_size = ImVec2(1360, 840);
        auto release = std::make_shared<std::atomic<bool>>(false);
        RecordingSession session = fake_recording(release, RecordingSaved{"/videos/Kivo 3.mp4", std::nullopt});
        session.started_at = clock->now();
        app->mode = mode::Recording{std::move(session)};
        app->frames_since_recording_start = 0;
        auto& flags = *std::get<mode::Recording>(app->mode).session.flags;
        std::vector<bool> shown;
        for (int i = 0; i < 5; ++i) {
            if (i == 3 && c.resized) host.main->inner_size = ImVec2(kRecordingHudSize.x, kRecordingHudSize.y);
            if (i == 4 && !c.resized) clock->advance(recorder::kBarWait);
            frame();
            shown.push_back(flags.bar_shown);
        }
        EXPECT_EQ(shown, c.shown) << c.name;
        *release = true;
        app->mode = mode::Idle{};
    }
}

}  // namespace
}  // namespace kivo::app
