// The arithmetic of an export: names, kept frames, rate, time base, thinning,
// stamps and sizes.

#include "player/export_plan.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "recorder/mp4_writer.hpp"

namespace kivo::player {
namespace {

using namespace std::chrono_literals;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Start times of n frames at a steady rate: frame i starts at i / fps, so the last one starts one
// period before n / fps.
std::vector<double> evenly(std::size_t n, double fps) {
    std::vector<double> starts;
    for (std::size_t i = 0; i < n; ++i) starts.push_back(double(i) / fps);
    return starts;
}

TEST(ExportPlan, Extensions) {
    // Quality 255 keeps the source's extension, including its case, and falls back to mp4 where
    // there is none; a leading dot as in .hidden does not begin an extension. Qualities 0 to 2
    // give gif whatever the source is. A byte that is not valid UTF-8 comes out as the replacement
    // character.
    const struct {
        const char* source;
        std::uint8_t quality;
        const char* ext;
    } cases[] = {
        {"/v/a.mp4", 255, "mp4"},
        {"/v/Kivo.MP4", 255, "MP4"},
        {"/v/x.tar.Mov", 255, "Mov"},
        {"/v/noext", 255, "mp4"},
        {"/v/.hidden", 255, "mp4"},
        {"noext", 255, "mp4"},
        {"/v/a.gif", 255, "gif"},
        {"/v/a.mp4", 0, "gif"},
        {"/v/a.MP4", 2, "gif"},
        {"/v/a.GIF", 1, "gif"},
        {"/v/a\xff.m\xfe", 255, "m\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) EXPECT_EQ(export_extension(c.source, c.quality), c.ext) << c.source;
}

TEST(ExportPlan, KeptFramesRunFromTheOneOnScreenToTheLastBeforeTheEnd) {
    const std::vector<double> starts = {0.0, 0.1, 0.2, 0.3, 0.4};
    // The first kept frame is the last one starting at or before in, or frame 0 if in precedes
    // them all. For 0.12 to 0.31 that is frame 1, and frame 3 at 0.3 still starts before the end.
    // At least one frame is kept even when out is not after in: 0.25 to 0.1 gives frame 2.
    const struct {
        double in, out;
        std::vector<std::size_t> kept;
    } cases[] = {
        {-0.5, 0.25, {0, 1, 2}},                                                     // before the first frame
        {0.15, 0.15, {1}},                                                           // in == out: the frame on screen
        {0.1, 0.1, {1}},         {0.5, 0.9, {4}},                                    // after the last frame's start
        {0.4, 0.4, {4}},         {0.12, 0.31, {1, 2, 3}}, {0.0, 0.4, {0, 1, 2, 3}},  // the end itself is left out
        {0.25, 0.1, {2}},
    };
    for (const auto& c : cases) EXPECT_EQ(kept_frames(starts, c.in, c.out), c.kept) << c.in << " .. " << c.out;
    EXPECT_TRUE(kept_frames({}, 0.0, 1.0).empty());
}

TEST(ExportPlan, Rate) {
    // The rate is frames over duration, held between 1 and 60: 45 / 3 gives 15, 100 / 1 is cut to
    // 60, and 1 / 10 is raised to 1. Without frames it is 1. With frames but a duration that is
    // zero, negative or NaN, it is 60.
    const struct {
        std::size_t frames;
        double duration;
        std::uint32_t rate;
    } cases[] = {
        {30, 1.0, 30},  {45, 3.0, 15}, {25, 1.0, 25}, {1, 0.001, 60}, {1, 0.0005, 60}, {3, 0.0, 60},
        {100, 1.0, 60}, {1, 10.0, 1},  {0, 0.0, 1},   {0, 5.0, 1},    {10, kNaN, 60},  {10, -1.0, 60},
    };
    for (const auto& c : cases) EXPECT_EQ(export_rate(c.frames, c.duration), c.rate) << c.frames << "/" << c.duration;
}

TEST(ExportPlan, Mp4TimeBasePutsEvenFramesInTheMiddleOfTheirSlots) {
    // The expected bases match the larger of two values: the first frame's start less half a slot,
    // and trim_in less one and a half slots. At 30 fps with trim_in 1.0 and a start of 0, the
    // second wins: 1 - 1.5 / 30 = 28.5 / 30. With trim_in 0.01 the first wins, at -1 / 60.
    const struct {
        double trim_in, first_start;
        std::uint32_t rate;
        double base;
    } cases[] = {
        {0.0, 0.0, 30, -1.0 / 60},  {0.01, 0.0, 30, -1.0 / 60}, {0.05, 1.0 / 30, 30, 1.0 / 60},
        {-3.0, 0.0, 30, -1.0 / 60}, {1.0, 0.0, 30, 28.5 / 30},  // a frame held for a second: zero lies near trim_in
        {2.0, 2.0, 1, 1.5},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(mp4_time_base(c.trim_in, c.first_start, c.rate), c.base, 1e-12)
            << c.trim_in << " " << c.first_start;
}

TEST(ExportPlan, StampsAreNeverNegativeOrOutOfRange) {
    EXPECT_EQ(stamp_of(0.5), 500ms);
    EXPECT_EQ(stamp_of(0.0), 0ns);
    // NaN and infinity have no duration, and 1e300 seconds would overflow a count of nanoseconds,
    // so they become zero just as negative times do.
    for (double bad : {-0.001, kNaN, 1e300, std::numeric_limits<double>::infinity()}) EXPECT_EQ(stamp_of(bad), 0ns);
}

std::vector<double> let_through(const std::vector<double>& starts, double period) {
    SlotClock slots(period);
    std::vector<double> out;
    for (double v : starts) {
        if (slots.skips(v)) continue;
        // The clock moves on only for frames let through. With a period of 0.1, the frame at 0.5
        // sets the next slot to 0.6, so 0.52 is skipped and 0.61 passes; that one moves the slot
        // to 0.7, so 0.65 is skipped.
        slots.advance(v);
        out.push_back(v);
    }
    return out;
}

TEST(ExportPlan, ThinningLetsOneFramePerPeriodThrough) {
    // 30 fps to Small's 10 fps: every third frame.
    const std::vector<double> thirty = evenly(30, 30);
    std::vector<double> expected;
    for (std::size_t i = 0; i < 30; i += 3) expected.push_back(thirty[i]);
    EXPECT_EQ(let_through(thirty, 0.1), expected);
    // A gap restarts the grid one period after the late frame.
    EXPECT_EQ(let_through({0, 0.05, 0.5, 0.52, 0.61, 0.65}, 0.1), (std::vector<double>{0, 0.5, 0.61}));
    // Slower than the period: nothing is skipped.
    EXPECT_EQ(let_through(evenly(6, 5), 0.1), evenly(6, 5));
}

TEST(ExportPlan, SizeShrinksOnlyAnMp4SavedAsAGif) {
    // The height follows the width's scale and drops the fraction: 1081 × 640 / 1920 = 360.3
    // becomes 360. It does not fall below 1, as 5000 × 1 shows, and a picture within the cap is
    // not enlarged.
    const struct {
        std::uint32_t w, h;
        bool mp4_to_gif;
        std::uint32_t cap;
        ExportSize size;
    } cases[] = {
        {1920, 1080, true, 640, {640, 360}},  {1920, 1081, true, 640, {640, 360}},    {600, 400, true, 640, {600, 400}},
        {640, 480, true, 640, {640, 480}},    {1920, 1080, false, 640, {1920, 1080}}, {5000, 1, true, 640, {640, 1}},
        {1281, 721, true, 1280, {1280, 720}},
    };
    for (const auto& c : cases) EXPECT_EQ(export_size(c.w, c.h, c.mp4_to_gif, c.cap), c.size) << c.w << "x" << c.h;
}

TEST(ExportPlan, PlansByOutputAndSource) {
    const VideoTimes thirty{evenly(60, 30), 2.0};
    {
        SCOPED_TRACE("MP4 to a Small GIF");
        const ExportPlan p = plan_export(thirty, true, "/v/Kivo x.gif", 0.5, 1.5, 0);
        EXPECT_TRUE(p.gif_output);
        EXPECT_TRUE(p.mp4_to_gif);
        EXPECT_EQ(p.palette_size, 64);
        EXPECT_EQ(p.tolerance, 4);
        EXPECT_EQ(p.quality.fps, 10u);
        EXPECT_EQ(p.quality.width_cap, 640u);
        // A GIF counts time from trim_in itself, with no half-slot shift as in an MP4 copy. Its
        // end is therefore simply 1.5 - 0.5 = 1 s.
        EXPECT_DOUBLE_EQ(p.base, 0.5);
        EXPECT_EQ(p.gif_end, 1s);
        EXPECT_EQ(p.rate, 30u);
        // Frame 15 starts at 15 / 30 = 0.5 s. Frame 45 would start at 1.5 s, which is the end and
        // no longer belongs to the range.
        EXPECT_EQ(p.kept.front(), 15u);
        EXPECT_EQ(p.kept.back(), 44u);
    }
    {
        SCOPED_TRACE("GIF to GIF keeps 256 colours and every detail");
        const ExportPlan p = plan_export({{0, 0.3, 0.5}, 0.9}, false, "/v/Kivo x.GIF", 0.2, 5.0, 255);
        EXPECT_TRUE(p.gif_output);
        EXPECT_FALSE(p.mp4_to_gif);
        EXPECT_EQ(p.palette_size, 256);
        EXPECT_EQ(p.tolerance, 0);
        EXPECT_DOUBLE_EQ(p.base, 0.2);
        EXPECT_EQ(p.gif_end, 700ms);  // the video ends before trim_out
        EXPECT_EQ(p.kept, (std::vector<std::size_t>{0, 1, 2}));
    }
    {
        SCOPED_TRACE("MP4 copy");
        const ExportPlan p = plan_export(thirty, true, "/v/Kivo x.MP4", 0.0, 2.0, 255);
        EXPECT_FALSE(p.gif_output);
        EXPECT_FALSE(p.mp4_to_gif);
        // The first frame starts at 0, and half a slot at 30 fps is 1 / 60 s, so the base lies
        // just before zero.
        EXPECT_NEAR(p.base, -1.0 / 60, 1e-12);
        EXPECT_EQ(p.kept.size(), 60u);
    }
    {
        SCOPED_TRACE("no frames");
        const ExportPlan p = plan_export({{}, 0.0}, true, "/v/Kivo x.mp4", 0.0, 1.0, 255);
        EXPECT_TRUE(p.kept.empty());
        EXPECT_EQ(p.rate, 1u);
    }
    // With an unknown duration the end comes from trim_out alone: 1.0 - 0.25 = 0.75 s. In the next
    // case trim_in lies past the video's end, and 1 - 3 is held at zero instead of going negative.
    EXPECT_EQ(plan_export({{0}, kNaN}, false, "a.gif", 0.25, 1.0, 255).gif_end, 750ms);
    EXPECT_EQ(plan_export({{0}, 1.0}, false, "a.gif", 3.0, 4.0, 255).gif_end, 0ns);
}

TEST(ExportPlan, GifStampsRunFromTrimIn) {
    const VideoTimes times{{0, 0.3, 0.5}, 0.9};
    const ExportPlan p = plan_export(times, false, "a.gif", 0.2, 5.0, 255);
    EXPECT_EQ(frame_stamp(p, times, 0), 0ns);  // on screen before trim_in
    EXPECT_EQ(frame_stamp(p, times, 1), 100ms);
    EXPECT_EQ(frame_stamp(p, times, 2), 300ms);
}

TEST(ExportPlan, Mp4StampsAFrameAtTheEndOfItsInterval) {
    // Frame 2 is held from 0.2 s to 1.0 s.
    const VideoTimes times{{0, 0.1, 0.2, 1.0, 1.1}, 1.2};
    // The plan is filled in by hand so that the base is exactly half a slot of 0.1 s before zero,
    // and trim_out lies beyond the video.
    ExportPlan p;
    p.rate = 10;
    p.base = -0.05;
    p.trim_out = 10;
    // A stamp is the end of the frame's interval, less the base, less one slot. Frame 2 ends at
    // 1.0, which gives 1.0 + 0.05 - 0.1 = 0.95; frame 4 has no successor and ends with the video
    // at 1.2, which gives 1.15.
    const std::vector<double> stamps = {0.05, 0.15, 0.95, 1.05, 1.15};
    for (std::size_t i = 0; i < stamps.size(); ++i)
        EXPECT_NEAR(recorder::seconds_of(frame_stamp(p, times, i)), stamps[i], 1e-9) << i;

    // The writer repeats each frame up to its stamp's slot: the held frame
    // fills the eight slots of its 0.8 s instead of its successor stretching.
    std::uint64_t written = 0, shift = 0;
    std::vector<std::uint64_t> slots;
    for (std::size_t i = 0; i < stamps.size(); ++i) {
        // Each target is the number of slots filled once the frame is written, so it has to be
        // carried over as written for the next one. At 10 fps the targets are 1, 2, 10, 11 and 12,
        // and their differences are the slots per frame.
        const std::uint64_t target = recorder::frame_target(recorder::seconds_of(frame_stamp(p, times, i)), p.rate,
                                                            written, shift);
        slots.push_back(target - written);
        written = target;
    }
    EXPECT_EQ(slots, (std::vector<std::uint64_t>{1, 1, 8, 1, 1}));

    // trim_out ends the last interval early.
    p.trim_out = 0.5;
    // Frame 2 now ends at 0.5 instead of 1.0: 0.5 + 0.05 - 0.1 = 0.45.
    EXPECT_NEAR(recorder::seconds_of(frame_stamp(p, times, 2)), 0.45, 1e-9);
}

}  // namespace
}  // namespace kivo::player
