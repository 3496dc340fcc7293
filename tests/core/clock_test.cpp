/*
 * Puts a FakeClock in place of the process clock, moves it by hand, then restores the real one.
 */
#include "core/clock.hpp"

#include <gtest/gtest.h>

namespace kivo {
namespace {

TEST(Clock, ProcessClockCanBeReplacedAndRestored) {
    auto fake = std::make_shared<FakeClock>(Clock::WallTime{} + std::chrono::hours(24));
    set_clock(fake);
    const auto start = clock().now();
    fake->advance(std::chrono::milliseconds(1500));
    EXPECT_EQ(clock().now() - start, std::chrono::milliseconds(1500));
    EXPECT_EQ(clock().wall_now(), Clock::WallTime{} + std::chrono::hours(24) + std::chrono::milliseconds(1500));
    set_clock(nullptr);
    // The fake stood about a day past WallTime{}, so fifty years cannot be its reading.
    EXPECT_GT(clock().wall_now(), Clock::WallTime{} + std::chrono::hours(24 * 365 * 50));
}

}  // namespace
}  // namespace kivo
