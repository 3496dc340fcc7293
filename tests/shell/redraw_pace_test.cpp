/*
 * Steps a RedrawPace through made-up times, with no window and no waiting, asking due() at each
 * frame and reporting drawn() only for frames that draw, to check its pace by interval alone and
 * after input.
 */
#include "shell/redraw_pace.hpp"

#include <gtest/gtest.h>

namespace kivo::shell {
namespace {

using namespace std::chrono_literals;
using Clock = RedrawPace::Clock;

// Frames every 33 ms for a second: which of them draw a window of each interval.
int drawn_in_a_second(std::chrono::milliseconds interval) {
    RedrawPace pace;
    pace.set_interval(interval);
    const Clock::time_point start{};
    int drawn = 0;
    for (int frame = 0; frame * 33 < 1000; ++frame) {
        const auto now = start + frame * 33ms;
        // A skipped frame is not reported, so the wait still counts from the last one drawn.
        if (!pace.due(now)) continue;
        pace.drawn(now);
        ++drawn;
    }
    return drawn;
}

TEST(RedrawPace, AWindowIsDrawnAtItsOwnRateAmongFasterFrames) {
    struct Case {
        std::chrono::milliseconds interval;
        int drawn;
    };
    // 0, 33, 66, ... 990 ms: 31 frames; at 200 ms: 0, 198 (a little early counts), 396, 594, 792, 990.
    for (const Case c : {Case{0ms, 31}, Case{33ms, 31}, Case{200ms, 6}, Case{1000ms, 1}})
        EXPECT_EQ(drawn_in_a_second(c.interval), c.drawn) << c.interval.count() << " ms";
}

TEST(RedrawPace, InputDrawsTheNextFrameAndTheOneAfter) {
    RedrawPace pace;
    pace.set_interval(200ms);
    const Clock::time_point t{};
    EXPECT_TRUE(pace.due(t)) << "never drawn yet";
    pace.drawn(t);
    EXPECT_FALSE(pace.due(t + 33ms));
    pace.touched();
    for (auto at : {t + 33ms, t + 66ms}) {
        EXPECT_TRUE(pace.due(at));
        pace.drawn(at);
    }
    EXPECT_FALSE(pace.due(t + 99ms)) << "back to its rate after the settling frame";
    // The interval runs from the settling frame: 66 + 200 = 266.
    EXPECT_TRUE(pace.due(t + 266ms));
}

}  // namespace
}  // namespace kivo::shell
