/*
 * Checks when a notice shows and where it stands, with plain numbers and made-up instants instead
 * of a window or a running clock. The age gives the opacity, the opacity gives the height offset,
 * and the age alone ends the notice. Its place along the row depends on the boxes that cross that
 * row.
 */
#include "notices/toast.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace kivo::app {
namespace {

using std::chrono::milliseconds;

TEST(ToastTest, AlphaAndOffsetFollowTheNoticesAge) {
    struct Case {
        float age, alpha, offset;
    };
    // The offset goes from -176 by 10 points times the alpha: at a third it is -176 - 10/3, about
    // -179.33, on the way in and out alike.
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
    // The limit itself is not yet expired: 3.5 s still lives, 3.501 s does not.
    EXPECT_FALSE(toast_expired(toast_age(toast, toast.shown_at + milliseconds(3'500))));
    EXPECT_TRUE(toast_expired(toast_age(toast, toast.shown_at + milliseconds(3'501))));
}

TEST(ToastTest, StandsCentredOrBesideTheWindowsOverItsRow) {
    const ScreenBox window{0, 0, 1360, 840};
    const ScreenBox settings{460, 100, 900, 740};  // centred, 440 wide
    struct Case {
        const char* what;
        float width;
        std::vector<ScreenBox> over;
        ToastSpot spot;
    };
    // The row spans 600 to 640, so a box ending at 590 or starting at 650 does not count. The
    // notice is centred in the free stretch it takes: 912 + (436 - 300) / 2 = 980. With no free
    // stretch it keeps the window's middle, (1360 - 300) / 2 = 530.
    const Case cases[] = {
        {"nothing over the window", 300, {}, {530, 300}},
        {"a menu above the row", 300, {{400, 80, 700, 590}}, {530, 300}},
        {"a window below the row", 300, {{400, 650, 700, 800}}, {530, 300}},
        {"a window off to the side", 300, {{1000, 100, 1300, 700}}, {530, 300}},
        // Free: 12..448 and 912..1348, as near the middle: the right-hand one.
        {"Settings across the row", 300, {settings}, {980, 300}},
        {"Settings and a window at the right", 300, {settings, {1100, 500, 1300, 700}}, {80, 300}},
        // Neither stretch holds 500 points: the right-hand one of two as wide.
        {"too wide beside Settings", 500, {settings}, {912, 436}},
        {"wider than the window", 1500, {}, {12, 1336}},
        {"a window across the whole row", 300, {{0, 100, 1360, 700}}, {530, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(toast_spot(c.width, 600, 640, window, c.over), c.spot);
    }
}

}  // namespace
}  // namespace kivo::app
