#include "app/recording_start.hpp"

#include <gtest/gtest.h>

#include "fake_shell.hpp"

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

}  // namespace
}  // namespace kivo::app
