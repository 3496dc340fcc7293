/*
 * Checks the functions behind the panel's texts, keys, picture fit and timeline by their results
 * alone. They take their whole state as arguments, so no window, player or running clock is
 * needed. Most tests walk a table of cases and print the case's reason or inputs on failure. The
 * limits tested here, such as the 0.2 s between in and out, show up again when the whole panel is
 * driven.
 */
#include "player/ui/player_logic.hpp"

#include <chrono>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace kivo::player {
namespace {

using Kind = PlayerCommand::Kind;

// Minutes run on past 59: 3725 s is 62 × 60 + 5, so 62:05. Negative and NaN count as 0. Infinity
// stops at the largest unsigned 64-bit number, 18446744073709551615 s, which is 307445734561825860
// minutes and 15 seconds.
TEST(PlayerTextTest, ClockTextRoundsHalvesAwayAndNeverWrapsAnHour) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "0:00"},         {7.4, "0:07"},   {59.5, "1:00"}, {90, "1:30"}, {3725, "62:05"},
        {-3, "0:00"},        {std::nan(""), "0:00"},
        {std::numeric_limits<double>::infinity(), "307445734561825860:15"},
    };
    for (const auto& c : cases) EXPECT_EQ(clock_text(c.seconds), c.text) << c.seconds;
    EXPECT_EQ(time_text(7.2, 90), "0:07 / 1:30");
    EXPECT_EQ(time_text(3600, 3725), "60:00 / 62:05");
}

// The length in parentheses is the shown out less the shown in, whatever the
// unrounded ends: the three figures always add up.
TEST(PlayerTextTest, RangeTextShowsInOutAndTheirShownDifference) {
    // For 65.4 to 130.6 the ends show as 65 and 131 s, so the length is 66 s, 1:06, although 65.2
    // s alone would round to 1:05. A negative in is raised to 0 before the subtraction, so -3 to 2
    // lasts 2 s.
    const struct {
        double in, out;
        const char* text;
    } cases[] = {
        {1.4, 2.6, "0:01 \u2013 0:03  (0:02)"},      // each rounded alone: (0:01)
        {65.4, 130.6, "1:05 \u2013 2:11  (1:06)"},   // each rounded alone: (1:05)
        {0.6, 1.4, "0:01 \u2013 0:01  (0:00)"},      // each rounded alone: (0:01)
        {0, 0.2, "0:00 \u2013 0:00  (0:00)"},
        {10, 20, "0:10 \u2013 0:20  (0:10)"},
        {59.5, 3725, "1:00 \u2013 62:05  (61:05)"},
        {-3, 2, "0:00 \u2013 0:02  (0:02)"},
    };
    for (const auto& c : cases) EXPECT_EQ(range_text(c.in, c.out), c.text) << c.in << " to " << c.out;
}

// The range includes in, with a little slack before it (9.96 passes, 9.9 does not), but excludes
// out. Playing on from out would be pointless, as trim_stop_due already holds at 20.
TEST(PlayerKeysTest, SpaceResumesInsideTheRangeAndJumpsToInOutsideIt) {
    const std::optional<TrimRange> trim = TrimRange{10, 20};
    const struct {
        bool playing;
        std::optional<TrimRange> trim;
        double position;
        std::vector<Kind> sent;
        const char* why;
    } cases[] = {
        {true, trim, 15, {Kind::Pause}, "playing: pause"},
        {false, std::nullopt, 15, {Kind::Play}, "no range: play"},
        {false, trim, 15, {Kind::Play}, "inside: play from here"},
        {false, trim, 9.96, {Kind::Play}, "just before in counts as inside"},
        {false, trim, 9.9, {Kind::Seek, Kind::Play}, "before in: back to in"},
        {false, trim, 20, {Kind::Seek, Kind::Play}, "at out: back to in"},
        {false, trim, 25, {Kind::Seek, Kind::Play}, "past out: back to in"},
    };
    for (const auto& c : cases) {
        const auto sent = space_commands(c.playing, c.trim, c.position);
        ASSERT_EQ(sent.size(), c.sent.size()) << c.why;
        for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i].kind, c.sent[i]) << c.why;
        // Two commands mean a seek came first, and it must go to in, whichever side of the range
        // the position was on.
        if (sent.size() == 2) {
            EXPECT_EQ(sent[0].seconds, 10) << c.why;
        }
    }
}

TEST(PlayerKeysTest, InOutAndEscSetTheTrimRange) {
    const TrimKeys i{true, false, false}, o{false, true, false}, esc{false, false, true}, i_and_o{true, true, false};
    const struct {
        std::optional<TrimRange> before;
        TrimKeys keys;
        double position;
        std::optional<TrimRange> after;
        const char* why;
    } cases[] = {
        {std::nullopt, i, 12.0, TrimRange{12.0, 30.0}, "I sets in, out at the end"},
        {std::nullopt, i, 29.9, TrimRange{29.8, 30.0}, "I near the end keeps 0.2 s"},
        {std::nullopt, o, 0.1, TrimRange{0.0, 0.2}, "O near the start keeps 0.2 s"},
        {TrimRange{12.0, 30.0}, o, 5.0, TrimRange{12.0, 12.2}, "O before in keeps 0.2 s after in"},
        {TrimRange{12.0, 20.0}, i, 25.0, TrimRange{19.8, 20.0}, "I past out stays before out"},
        {TrimRange{12.0, 20.0}, i_and_o, 15.0, TrimRange{15.0, 20.0}, "I wins over O"},
        {TrimRange{12.0, 20.0}, esc, 15.0, std::nullopt, "Esc ends trimming"},
        {std::nullopt, esc, 15.0, std::nullopt, "Esc without a range does nothing"},
        {std::nullopt, TrimKeys{}, 15.0, std::nullopt, "no key"},
    };
    for (const auto& c : cases) {
        const auto after = trim_after_keys(c.before, c.keys, c.position, 30.0);
        ASSERT_EQ(after.has_value(), c.after.has_value()) << c.why;
        // Both are empty here, so there are no ends to compare.
        if (!after) continue;
        EXPECT_NEAR(after->first, c.after->first, 1e-9) << c.why;
        EXPECT_NEAR(after->second, c.after->second, 1e-9) << c.why;
    }
    // A length that is not a number leaves the position as the bound.
    const double nan = std::nan("");
    EXPECT_EQ(trim_after_keys(std::nullopt, i, 3.0, nan)->first, 3.0);
    // Here the in is not a number, so no least distance can be reckoned from it and O takes the
    // position itself.
    EXPECT_EQ(trim_after_keys(TrimRange{nan, 9.0}, o, 3.0, 30.0)->second, 3.0);
}

TEST(PlayerKeysTest, PlaybackStopsAtTheEndOfTheRangeUnlessScrubbing) {
    const std::optional<TrimRange> trim = TrimRange{10, 20};
    EXPECT_TRUE(trim_stop_due(true, false, trim, 20.0));
    // A position before in is due as well, not just one at or past out.
    EXPECT_TRUE(trim_stop_due(true, false, trim, 5.0));
    EXPECT_FALSE(trim_stop_due(true, false, trim, 19.9));
    EXPECT_FALSE(trim_stop_due(true, true, trim, 20.0)) << "dragging the timeline";
    EXPECT_FALSE(trim_stop_due(false, false, trim, 20.0)) << "paused";
    EXPECT_FALSE(trim_stop_due(true, false, std::nullopt, 20.0));
}

TEST(PlayerPictureTest, APictureShrinksToFitAndIsNeverEnlarged) {
    // 1600 × 400 halves to 800 × 200, leaving (400 - 200) / 2 = 100 above and below. 400 × 800
    // halves to 200 × 400, leaving 300 on either side.
    const Box area{0, 0, 800, 400};
    EXPECT_EQ(fit_picture(area, 1600, 400), (Box{0, 100, 800, 300})) << "too wide: shrunk by half";
    EXPECT_EQ(fit_picture(area, 400, 800), (Box{300, 0, 500, 400})) << "too tall: shrunk by half";
    EXPECT_EQ(fit_picture(area, 200, 100), (Box{300, 150, 500, 250})) << "small: own size, centred";
}

TEST(TimelineTest, TimesAndPlacesAlongTheBar) {
    // The bar starts at 100 and is 200 wide: 150 lies 50 / 200 along, a quarter of 30 s. Places
    // off either end give the nearest end.
    EXPECT_DOUBLE_EQ(timeline_time(150, 100, 200, 30), 7.5);
    EXPECT_DOUBLE_EQ(timeline_time(50, 100, 200, 30), 0);
    EXPECT_DOUBLE_EQ(timeline_time(400, 100, 200, 30), 30);
    EXPECT_FLOAT_EQ(timeline_x(7.5, 100, 200, 30), 150);
    // 0.0005 / 0.001 is half the bar, 100 + 100. The least length keeps the division from being by
    // 0.
    EXPECT_FLOAT_EQ(timeline_x(0.0005, 100, 200, 0), 200) << "a length of 0 counts as 0.001 s";
}

TEST(TimelineTest, APressTakesTheNearerHandleWithinTenPoints) {
    // Ten points away is already too far: 110 misses a handle at 100. Between handles at 100 and
    // 108, 105 is 5 from in and 3 from out, so out is taken; 104 is 4 from both, and a tie goes to
    // in.
    const struct {
        float x, in_x, out_x;
        TrimHandle taken;
    } cases[] = {
        {105, 100, 200, TrimHandle::In},   {195, 100, 200, TrimHandle::Out},  {150, 100, 200, TrimHandle::None},
        {110, 100, 200, TrimHandle::None}, {100, 100, 100, TrimHandle::In},   {104, 100, 108, TrimHandle::In},
        {105, 100, 108, TrimHandle::Out},  {91, 100, 100, TrimHandle::In},
    };
    for (const auto& c : cases) EXPECT_EQ(grab_handle(c.x, c.in_x, c.out_x), c.taken) << c.x << " " << c.in_x << " " << c.out_x;
}

TEST(TimelineTest, HandlesKeepTheirDistanceAndStayInsideTheVideo) {
    const TrimRange trim{10, 20};
    EXPECT_EQ(move_handle(trim, TrimHandle::Out, 5, 30), (TrimRange{10, 10.2}));
    EXPECT_EQ(move_handle(trim, TrimHandle::Out, 40, 30), (TrimRange{10, 30}));
    EXPECT_EQ(move_handle(trim, TrimHandle::In, -3, 30), (TrimRange{0, 20}));
    EXPECT_EQ(move_handle(trim, TrimHandle::In, 25, 30), (TrimRange{19.8, 20}));
    EXPECT_EQ(move_handle(trim, TrimHandle::In, 12, 30), (TrimRange{12, 20}));
    // The video is shorter than the 0.2 s the handles should keep, so the video's end wins and out
    // stays at 0.1.
    EXPECT_EQ(move_handle(TrimRange{0, 0.1}, TrimHandle::Out, 0.05, 0.1), (TrimRange{0, 0.1})) << "a shorter video";
}

TEST(TimelineTest, SeeksCloserThanTheThresholdAreNotSentAgain) {
    // With no seek sent yet there is nothing to be close to, so the first one goes out. After that
    // the distance counts in both directions.
    EXPECT_TRUE(seek_needed(std::nullopt, 3.0));
    EXPECT_FALSE(seek_needed(3.0, 3.015));
    EXPECT_TRUE(seek_needed(3.0, 3.03));
    EXPECT_TRUE(seek_needed(3.0, 2.97));
}

TEST(ExportRowTest, CancelCountsAfterHalfASecond) {
    // The limit itself is enough; one millisecond less is not.
    const Clock::Instant start{};
    EXPECT_FALSE(cancel_allowed(start, start + std::chrono::milliseconds(499)));
    EXPECT_TRUE(cancel_allowed(start, start + std::chrono::milliseconds(500)));
}

TEST(GifMenuTest, RowsStateSizeRateAndColours) {
    // Rows are asked for by index, so their order is checked along with their words.
    EXPECT_EQ(gif_row_text(0), "Small   640 px \u00B7 10 fps \u00B7 64 colors");
    EXPECT_EQ(gif_row_text(1), "Balanced   960 px \u00B7 12 fps \u00B7 128 colors");
    EXPECT_EQ(gif_row_text(2), "High   1280 px \u00B7 15 fps \u00B7 256 colors");
}

}  // namespace
}  // namespace kivo::player
