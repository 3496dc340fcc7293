#include "app/window_state.hpp"

#include <gtest/gtest.h>

namespace kivo::app {
namespace {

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
    RepaintKeepalive keepalive{true, 0};
    SizeWatch watch;
    arm_size_watch(watch, Vec2{340, 52}, Vec2{1360, 840});
    ASSERT_TRUE(watch.active);
    // The old size (within 2 points) keeps the watch going.
    EXPECT_TRUE(keepalive_step(keepalive, watch, Vec2{341, 52}));
    EXPECT_TRUE(keepalive_step(keepalive, watch, Vec2{340, 53}));
    EXPECT_EQ(watch.frames, 2);
    // The new size arrived: the watch ends with one more counted frame.
    EXPECT_TRUE(keepalive_step(keepalive, watch, Vec2{1360, 840}));
    EXPECT_FALSE(watch.active);
    EXPECT_TRUE(keepalive_step(keepalive, watch, std::nullopt));
    EXPECT_FALSE(keepalive_step(keepalive, watch, std::nullopt));
    EXPECT_FALSE(keepalive.pending);
}

TEST(WindowStateTest, SizeWatchGivesUpAfterThirtyFramesOrWithoutASize) {
    RepaintKeepalive keepalive{true, 0};
    SizeWatch watch;
    arm_size_watch(watch, Vec2{340, 52}, Vec2{1360, 840});
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(keepalive_step(keepalive, watch, Vec2{340, 52}));
    EXPECT_TRUE(watch.active);
    EXPECT_TRUE(keepalive_step(keepalive, watch, Vec2{340, 52}));
    EXPECT_FALSE(watch.active);

    keepalive = {true, 0};
    arm_size_watch(watch, Vec2{340, 52}, Vec2{1360, 840});
    EXPECT_TRUE(keepalive_step(keepalive, watch, std::nullopt));
    EXPECT_FALSE(watch.active);
}

TEST(WindowStateTest, SizeWatchIsArmedOnlyForARealChange) {
    SizeWatch watch;
    arm_size_watch(watch, Vec2{1359, 841}, Vec2{1360, 840});
    EXPECT_FALSE(watch.active) << "within 2 points";
    arm_size_watch(watch, std::nullopt, Vec2{1360, 840});
    EXPECT_FALSE(watch.active) << "size unknown";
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
        const Rect bar = recording_hud_rect(Vec2{-1920, 100}, c.monitor, c.region);
        EXPECT_EQ(bar.min, (Vec2{-1920 + c.bar.x, 100 + c.bar.y}));
        EXPECT_EQ(bar.size(), kRecordingHudSize);
    }
}

TEST(WindowStateTest, FirstFrameSizeFollowsTheMonitor) {
    struct Case {
        Vec2 monitor, inner, minimum;
    };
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

}  // namespace
}  // namespace kivo::app
