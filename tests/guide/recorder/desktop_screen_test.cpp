// The recorder on a real X screen: a selection dragged past the monitor's
// edge still records, with every grab inside the monitor.

#include <gtest/gtest.h>

#include <atomic>

#include "guide/recorder/recorder.hpp"
#include "guide/recorder/shot_encoder.hpp"
#include "test_support/private_display.hpp"

namespace kivo::guide {
namespace {

TEST(DesktopScreen, ASelectionPastTheEdgesIsRecordedInsideTheMonitor) {
    ASSERT_TRUE(test_support::start_private_display("640x480x24")) << "Xvfb did not start";
    std::shared_ptr<RecorderScreen> screen = desktop_recorder_screen();
    std::optional<RecorderMonitor> monitor = screen->monitor_at_origin({0, 0});
    ASSERT_TRUE(monitor);
    EXPECT_EQ(monitor->width, 640u);
    EXPECT_EQ(monitor->height, 480u);
    EXPECT_FALSE(screen->monitor_at_origin({640, 0}));

    // Dragged from (600, 400) to beyond the bottom-right corner.
    const RegionPoints region = region_from_selection(600, 400, 900, 700, 640, 480);
    EXPECT_EQ(region, (RegionPoints{600, 400, 40, 80}));
    // The selection as dragged lies partly off the screen, where the server refuses a grab.
    EXPECT_FALSE(monitor->grab({600, 400, 300, 300}));

    auto steps = std::make_shared<StepList>();
    auto [shots, jobs] = channel<ShotJob>();
    auto [events, received] = channel<InputEvent>();
    events.send(MouseInput{620, 440, 0});
    events = {};
    GuideRecorder recorder({std::move(shots), {}, steps, std::make_shared<SharedBar>(), {0, 0}, region, true, true,
                            screen});
    guide_recorder_loop(std::move(recorder), std::move(received), std::make_shared<std::atomic<bool>>(false));

    guide_shot_encoder_thread(std::move(jobs), largest_side(GuideQuality::Balanced), steps);
    ASSERT_EQ(steps->steps.size(), 1u);
    const RecordedStep& step = steps->steps[0];
    ASSERT_NE(step.shot, nullptr);
    EXPECT_EQ(step.shot->width, 40u);
    EXPECT_EQ(step.shot->height, 80u);
    EXPECT_FLOAT_EQ((*step.marker)[0], 0.5f);
    EXPECT_FLOAT_EQ((*step.marker)[1], 0.5f);
}

}  // namespace
}  // namespace kivo::guide
