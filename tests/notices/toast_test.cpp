#include "notices/toast.hpp"

#include <gtest/gtest.h>

namespace kivo::app {
namespace {

using std::chrono::milliseconds;

TEST(ToastTest, AlphaAndOffsetFollowTheNoticesAge) {
    struct Case {
        float age, alpha, offset;
    };
    const Case cases[] = {
        {0.0f, 0.0f, -176.0f},             // just set: invisible, 10 points low
        {0.05f, 1.0f / 3, -186.0f + 20.0f / 3},  // fading in
        {0.15f, 1.0f, -186.0f},           // at rest
        {2.0f, 1.0f, -186.0f},
        {3.4f, 1.0f / 3, -186.0f + 20.0f / 3},  // fading out
        {3.5f, 0.0f, -176.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        EXPECT_NEAR(toast_alpha(c.age), c.alpha, 1e-4);
        EXPECT_NEAR(toast_offset_y(toast_alpha(c.age)), c.offset, 1e-3);
    }
}

TEST(ToastTest, LivesThreeAndAHalfSecondsFromItsInstant) {
    const Toast toast{"Captured", Clock::Instant{} + milliseconds(10'000)};
    EXPECT_FLOAT_EQ(toast_age(toast, toast.shown_at + milliseconds(1'250)), 1.25f);
    EXPECT_FLOAT_EQ(toast_age(toast, toast.shown_at - milliseconds(5)), 0.0f) << "a clock reading earlier";
    EXPECT_FALSE(toast_expired(toast_age(toast, toast.shown_at + milliseconds(3'500))));
    EXPECT_TRUE(toast_expired(toast_age(toast, toast.shown_at + milliseconds(3'501))));
}

}  // namespace
}  // namespace kivo::app
