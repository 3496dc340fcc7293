/*
 * Checks the window's frame-to-frame decisions with plain values, without opening a window. The
 * repaint tests pass one keepalive and one size watch through repeated steps, since each step
 * changes both and its return value says whether another frame is wanted. The placement and
 * first-size tests are tables of independent cases. The zoom test carries a lock and a setting
 * through a sequence of modes, so each pass depends on the ones before it.
 */
#include "app/window_state.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "app/app_mode.hpp"

namespace kivo::app {
namespace {

// A count of 2 gives two true steps; the third returns false and clears `pending`, and later steps
// stay false. The watch is never armed here, so the missing size has no effect.
TEST(WindowStateTest, KeepaliveCountsDownThenStops) {
    RepaintKeepalive keepalive{true, 2};
    SizeWatch watch;
    EXPECT_TRUE(keepalive_step(keepalive, watch, std::nullopt));
    EXPECT_TRUE(keepalive_step(keepalive, watch, std::nullopt));
    EXPECT_FALSE(keepalive_step(keepalive, watch, std::nullopt));
    EXPECT_FALSE(keepalive.pending);
    EXPECT_FALSE(keepalive_step(keepalive, watch, std::nullopt));
}

TEST(WindowStateTest, SizeWatchWaitsForTheNewSizeThenDrawsTwiceMore) {
    // With no keepalive frames to start from, the first true results can only come from the watch.
    RepaintKeepalive keepalive{true, 0};
    SizeWatch watch;
    arm_size_watch(watch, Vec2{340, 52}, Vec2{1360, 840});
    ASSERT_TRUE(watch.active);
    // The old size (within 2 points) keeps the watch going.
    EXPECT_TRUE(keepalive_step(keepalive, watch, Vec2{341, 52}));
    EXPECT_TRUE(keepalive_step(keepalive, watch, Vec2{340, 53}));
    // `frames` counts the steps spent waiting, one for each call that still saw the old size.
    EXPECT_EQ(watch.frames, 2);
    // The new size arrived: the watch ends with one more counted frame.
    EXPECT_TRUE(keepalive_step(keepalive, watch, Vec2{1360, 840}));
    EXPECT_FALSE(watch.active);
    // The step that saw the new size was the first of the two extra draws and this is the second.
    // No size is needed any more, because the watch has ended.
    EXPECT_TRUE(keepalive_step(keepalive, watch, std::nullopt));
    EXPECT_FALSE(keepalive_step(keepalive, watch, std::nullopt));
    EXPECT_FALSE(keepalive.pending);
}

// The limit keeps a resize that never happens from repainting forever. Thirty steps at the old
// size leave the watch active; the 31st still asks for a frame but ends it.
TEST(WindowStateTest, SizeWatchGivesUpAfterThirtyFramesOrWithoutASize) {
    RepaintKeepalive keepalive{true, 0};
    SizeWatch watch;
    arm_size_watch(watch, Vec2{340, 52}, Vec2{1360, 840});
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(keepalive_step(keepalive, watch, Vec2{340, 52}));
    EXPECT_TRUE(watch.active);
    EXPECT_TRUE(keepalive_step(keepalive, watch, Vec2{340, 52}));
    EXPECT_FALSE(watch.active);

    // The count is set back to zero so that the true result below cannot come from frames left
    // over from the first half. An unknown size then ends the watch on its first step.
    keepalive = {true, 0};
    arm_size_watch(watch, Vec2{340, 52}, Vec2{1360, 840});
    EXPECT_TRUE(keepalive_step(keepalive, watch, std::nullopt));
    EXPECT_FALSE(watch.active);
}

TEST(WindowStateTest, SizeWatchIsArmedOnlyForARealChange) {
    SizeWatch watch;
    // Both axes are off by 1, which counts as already being at the target, so there would be no
    // change to wait for.
    arm_size_watch(watch, Vec2{1359, 841}, Vec2{1360, 840});
    EXPECT_FALSE(watch.active) << "within 2 points";
    arm_size_watch(watch, std::nullopt, Vec2{1360, 840});
    EXPECT_FALSE(watch.active) << "size unknown";
    // The width is off by 3 and the height matches, so one axis beyond the tolerance is enough to
    // arm the watch. The current size is stored as the one to wait to leave.
    arm_size_watch(watch, Vec2{1357, 840}, Vec2{1360, 840});
    EXPECT_TRUE(watch.active);
    EXPECT_EQ(watch.size_at_request, (Vec2{1357, 840}));
}

TEST(WindowStateTest, RecordingBarSitsBesideTheRegion) {
    struct Case {
        const char* what;
        Vec2 monitor;
        Rect region;
        Vec2 bar;  // relative to the monitor
    };
    // The numbers fit a bar of 340 by 52 with a gap of 12. Below: the region's centre 600 - 170 =
    // 430, and 500 + 12 = 512. Above: 600 - 12 - 52 = 536, used because 1050 + 12 + 52 passes
    // 1080. At the right edge, 1860 - 170 = 1690 is pulled back to 1920 - 340 = 1580. On the
    // narrow monitor 300 - 340 is negative, and the left edge wins at 0.
    const Case cases[] = {
        {"below", {1920, 1080}, {{400, 100}, {800, 500}}, {430, 512}},
        {"above", {1920, 1080}, {{400, 600}, {800, 1050}}, {430, 536}},
        {"over, near the bottom", {1920, 1080}, {{400, 0}, {800, 1080}}, {430, 988}},
        {"at the left edge", {1920, 1080}, {{0, 100}, {100, 200}}, {0, 212}},
        {"at the right edge", {1920, 1080}, {{1800, 100}, {1920, 200}}, {1580, 212}},
        {"monitor narrower than the bar", {300, 800}, {{0, 100}, {300, 200}}, {0, 212}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The monitor's origin is neither zero nor positive in x, so a result that left out the
        // offset would fail. The region goes in relative to the monitor, while the bar comes back
        // in desktop coordinates: 430 becomes -1490.
        const Rect bar = recording_hud_rect(Vec2{-1920, 100}, c.monitor, c.region);
        EXPECT_EQ(bar.min, (Vec2{-1920 + c.bar.x, 100 + c.bar.y}));
        EXPECT_EQ(bar.size(), kRecordingHudSize);
    }
}

TEST(WindowStateTest, FirstFrameSizeFollowsTheMonitor) {
    struct Case {
        Vec2 monitor, inner, minimum;
    };
    // The second height fits 720 - 80 = 640. In the third, 400 - 80 = 320 is raised to 400 and the
    // width to 640, wider than the monitor itself. The minimum is never larger than the inner
    // size.
    const Case cases[] = {
        {{1920, 1080}, {1360, 840}, {1300, 640}},
        {{1280, 720}, {1280, 640}, {1280, 640}},
        {{600, 400}, {640, 400}, {640, 400}},
    };
    for (const auto& c : cases) {
        const FirstFrameSize size = first_frame_size(c.monitor);
        EXPECT_EQ(size.inner, c.inner);
        EXPECT_EQ(size.minimum, c.minimum);
    }
}

// The zoom lock over a sequence of capture modes, one logic pass each: the
// interface zoom and whether the zoom keys act after each pass.
TEST(WindowStateTest, TheZoomIsHeldAtOneWhileACaptureIsUnderWayAndGivenBackAfter) {
    enum M { Idle, Pending, Selecting, Recording, SavingVideo, ScrollFinishing, GuideRecording, GuideFinished };
    const auto mode_of = [](M m) -> AppMode {
        switch (m) {
            case Idle: return mode::Idle{};
            case Pending: return mode::Pending{};
            // These alternatives are chosen by position, so the indices must follow the order of
            // the types in `AppMode`. Reordering them there would make a case test another mode.
            case Selecting: return AppMode(std::in_place_index<2>);
            case Recording: return AppMode(std::in_place_index<3>);
            case SavingVideo: return AppMode(std::in_place_index<4>);
            case ScrollFinishing: return AppMode(std::in_place_index<5>);
            case GuideRecording: return mode::GuideRecording{};
            case GuideFinished: return mode::GuideFinished{};
        }
        return mode::Idle{};
    };
    struct Step {
        M mode;
        ZoomSetting after;
    };
    struct Case {
        const char* name;
        ZoomSetting start;
        std::vector<Step> steps;
    };
    const ZoomSetting held{1.0f, false};
    const Case cases[] = {
        {"a capture at 1.5", {1.5f, true}, {{Pending, held}, {Selecting, held}, {Idle, {1.5f, true}}}},
        {"keyboard zoom off before the lock is on after it", {1.5f, false}, {{Pending, held}, {Idle, {1.5f, true}}}},
        {"idle changes nothing", {2.0f, false}, {{Idle, {2.0f, false}}, {Idle, {2.0f, false}}}},
        {"a video: held until it is being saved", {1.2f, true},
         {{Pending, held}, {Selecting, held}, {Recording, held}, {SavingVideo, {1.2f, true}}, {Idle, {1.2f, true}}}},
        {"a guide: held until it has finished", {0.7f, true},
         {{Pending, held}, {Selecting, held}, {GuideRecording, held}, {GuideFinished, {0.7f, true}},
          {Idle, {0.7f, true}}}},
        {"a scrolling capture", {3.0f, true}, {{Selecting, held}, {ScrollFinishing, held}, {Idle, {3.0f, true}}}},
        {"saving or a finished guide hold nothing", {1.4f, true},
         {{SavingVideo, {1.4f, true}}, {GuideFinished, {1.4f, true}}}},
        {"two captures in a row", {1.1f, true},
         {{Pending, held}, {Idle, {1.1f, true}}, {Pending, held}, {Selecting, held}, {Idle, {1.1f, true}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One lock and one setting last for the whole case: the factor saved when the hold begins
        // must survive until the pass that releases it.
        ZoomLock lock;
        ZoomSetting setting = c.start;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            lock_zoom_step(lock, holds_zoom(mode_of(c.steps[i].mode)), setting);
            EXPECT_EQ(setting.zoom, c.steps[i].after.zoom) << "pass " << i;
            EXPECT_EQ(setting.keyboard_zoom, c.steps[i].after.keyboard_zoom) << "pass " << i;
        }
    }
}

}  // namespace
}  // namespace kivo::app
