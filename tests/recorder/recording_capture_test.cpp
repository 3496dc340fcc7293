// The capture thread on a fake desktop whose clock moves only when the
// thread sleeps or a grab takes time.

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "recorder/recording.hpp"
#include "resize/resize.hpp"

namespace kivo::recorder {
namespace {

using namespace std::chrono_literals;
using Nanos = std::chrono::nanoseconds;

struct Grab {
    std::uint32_t x, y, w, h;
};

class FakeScreen final : public RecordingScreen {
public:
    FakeClock clock;
    Clock::Instant zero = clock.now();
    std::optional<RecordingMonitor> monitor = RecordingMonitor{1.0f, 1920, 1080, {}};
    std::optional<LogicalPoint> pointer;
    // How long each grab takes, by grab number; 1 ms when not listed.
    std::function<Nanos(std::size_t)> grab_time = [](std::size_t) { return Nanos(1ms); };
    std::function<Result<RgbaImage>(std::size_t)> grab_result;
    // Runs after every sleep and grab with the time since the start.
    std::function<void(Nanos)> tick = [](Nanos) {};
    // The thread is stopped once this many grabs were made.
    std::shared_ptr<RecordingFlags> flags;
    std::size_t stop_after = 0;
    std::vector<Grab> grabs;
    std::vector<Nanos> grabbed_at;
    std::vector<const std::uint8_t*> grab_buffers;  // the memory each grab was given

    Nanos since_zero() { return clock.now() - zero; }

    std::optional<RecordingMonitor> monitor_at_origin(std::int32_t, std::int32_t) override {
        if (!monitor) return std::nullopt;
        RecordingMonitor m = *monitor;
        m.grab = [this](std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
                        RgbaImage& picture) -> Result<void> {
            const std::size_t n = grabs.size();
            grabs.push_back({x, y, w, h});
            grabbed_at.push_back(since_zero());
            grab_buffers.push_back(picture.pixels.data());
            clock.advance(grab_time(n));
            Result<RgbaImage> r = grab_result ? grab_result(n) : Result<RgbaImage>(RgbaImage::filled(w, h, 0xFF646464u));
            after();
            if (!r) return fail(std::move(r.error()));
            // Written over the buffer as a real grab does, keeping its memory.
            picture.width = r->width;
            picture.height = r->height;
            picture.pixels.resize(r->pixels.size());
            std::copy(r->pixels.begin(), r->pixels.end(), picture.pixels.begin());
            return {};
        };
        return m;
    }
    std::optional<LogicalPoint> cursor() override { return pointer; }
    Clock::Instant now() override { return clock.now(); }
    void sleep(Nanos d) override {
        clock.advance(d);
        after();
    }
    void after() {
        tick(since_zero());
        if (flags && grabs.size() >= stop_after) flags->stop = true;
    }
};

struct Captured {
    Result<void> result;
    std::vector<CapturedFrame> frames;
    std::shared_ptr<RecordingCounters> counters;
};

// The thread with a roomy channel, its bar already shown, stopped by `stop_after` frames grabbed.
RecordingSettings settings_for(FakeScreen& screen, std::size_t stop_after, Sender<CapturedFrame> tx) {
    RecordingSettings s;
    s.frames = std::move(tx);
    s.flags = std::make_shared<RecordingFlags>();
    s.flags->bar_shown = true;
    s.fps = 10;
    s.max_width = 4096;
    s.region = {0, 0, 200, 100};
    screen.flags = s.flags;
    screen.stop_after = stop_after;
    return s;
}

Captured run(FakeScreen& screen, RecordingSettings s, Receiver<CapturedFrame>& rx) {
    Captured r{{}, {}, s.counters};
    r.result = recording_capture_thread(std::move(s), screen);
    while (auto f = rx.try_recv()) r.frames.push_back(std::move(*f));
    return r;
}

Captured run(FakeScreen& screen, std::size_t stop_after, const std::function<void(RecordingSettings&)>& adjust = {}) {
    auto [tx, rx] = bounded_channel<CapturedFrame>(1000);
    RecordingSettings s = settings_for(screen, stop_after, std::move(tx));
    if (adjust) adjust(s);
    return run(screen, std::move(s), rx);
}


TEST(FrameClockArithmetic, DueTimesAndStampsAreExactAndRoundedUp) {
    EXPECT_EQ(frame_due(0, 30), 0ns);
    EXPECT_EQ(frame_due(1, 30), 33'333'334ns);
    EXPECT_EQ(frame_due(31, 30), 1'033'333'334ns);
    EXPECT_EQ(frame_time(0, 30), 16'666'667ns);
    EXPECT_EQ(frame_time(3, 10), 350ms);
    EXPECT_EQ(frame_at(349ms, 10), 3u);
    EXPECT_EQ(frame_at(-5ms, 10), 0u);
    // Ten hours of 60 fps, still exact.
    EXPECT_EQ(frame_due(60ull * 36000, 60), 36000s);
}

TEST(CaptureThread, KeepsTheFrameClockAcrossSlowGrabsPausesAndStalls) {
    struct Case {
        const char* name;
        std::function<void(FakeScreen&, RecordingSettings&)> setup;
        std::size_t stop_after;
        std::vector<Nanos> times;  // the stamps of the frames sent
        std::uint64_t skipped;
    };
    const Case cases[] = {
        {"on time: one frame per interval, stamped at its middle",
         [](FakeScreen&, RecordingSettings&) {}, 4, {50ms, 150ms, 250ms, 350ms}, 0},
        {"a 350 ms grab skips the two frames whose moment passed",
         [](FakeScreen& s, RecordingSettings&) {
             s.grab_time = [](std::size_t n) { return n == 0 ? Nanos(350ms) : Nanos(1ms); };
         },
         3, {50ms, 350ms, 450ms}, 2},
        {"a 10 s pause leaves no gap in the stamps",
         [](FakeScreen& s, RecordingSettings& r) {
             s.tick = [&s, flags = r.flags](Nanos t) {
                 if (s.grabs.size() == 2 && t < 5s) flags->pause = true;
                 if (t >= 10s + 150ms) flags->pause = false;
             };
         },
         4, {50ms, 150ms, 250ms, 350ms}, 0},
        {"a grab stalled for 3 s moves the start on instead of leaving a gap",
         [](FakeScreen& s, RecordingSettings&) {
             s.grab_time = [](std::size_t n) { return n == 1 ? Nanos(3s) : Nanos(1ms); };
         },
         4, {50ms, 150ms, 250ms, 350ms}, 0},
    };
    for (const Case& c : cases) {
        FakeScreen screen;
        const Captured r = run(screen, c.stop_after, [&](RecordingSettings& s) { c.setup(screen, s); });
        ASSERT_TRUE(r.result) << c.name;
        std::vector<Nanos> times;
        for (const CapturedFrame& f : r.frames) times.push_back(f.time);
        EXPECT_EQ(times, c.times) << c.name;
        EXPECT_EQ(r.counters->skipped.load(), c.skipped) << c.name;
        EXPECT_EQ(r.counters->dropped.load(), 0u) << c.name;
    }
}

TEST(CaptureThread, WaitsForTheBarBeforeItsFirstGrabButNoLongerThanHalfASecond) {
    struct Case {
        const char* name;
        std::optional<Nanos> bar_at;
        Nanos first_grab;
    };
    const Case cases[] = {
        {"the bar shown after 120 ms", Nanos(120ms), Nanos(120ms)},
        {"a bar that never shows", std::nullopt, Nanos(500ms)},
    };
    for (const Case& c : cases) {
        FakeScreen screen;
        const Captured r = run(screen, 2, [&](RecordingSettings& s) {
            s.flags->bar_shown = false;
            screen.tick = [flags = s.flags, at = c.bar_at](Nanos t) {
                if (at && t >= *at) flags->bar_shown = true;
            };
        });
        ASSERT_EQ(screen.grabbed_at.size(), 2u) << c.name;
        EXPECT_EQ(screen.grabbed_at[0], c.first_grab) << c.name;
        // The clock starts at the first grab, not at the thread's start.
        EXPECT_EQ(r.frames[0].time, 50ms) << c.name;
        EXPECT_EQ(screen.grabbed_at[1] - screen.grabbed_at[0], 100ms) << c.name;
    }
}

TEST(CaptureThread, GrabFailuresAreToleratedUpToTwiceTheFrameRateInARow) {
    FakeScreen screen;
    // Fails for good from the third grab on, after one failure in between.
    screen.grab_result = [](std::size_t n) -> Result<RgbaImage> {
        if (n == 0 || n == 2) return RgbaImage::filled(200, 100);
        return fail("the server said no");
    };
    const Captured r = run(screen, 1000, [](RecordingSettings& s) { s.fps = 5; });
    ASSERT_FALSE(r.result);
    EXPECT_EQ(r.result.error().full(), "the screen could no longer be captured: the server said no");
    // 0 ok, 1 failed, 2 ok, then 2 x 5 tolerated failures and the one that ends it.
    EXPECT_EQ(screen.grabs.size(), 3u + 10u + 1u);
    EXPECT_EQ(r.frames.size(), 2u);
}

TEST(CaptureThread, AMissingMonitorEndsBeforeAnyFrame) {
    FakeScreen screen;
    screen.monitor.reset();
    const Captured r = run(screen, 3);
    ASSERT_FALSE(r.result);
    EXPECT_EQ(r.result.error().full(), "recording monitor not found");
    EXPECT_TRUE(r.frames.empty());
}

// Ten frames are due (0 to 900 ms at 10 fps) and nobody reads the channel.
TEST(CaptureThread, AFullChannelCostsAFrameNeverAWait) {
    FakeScreen screen;
    auto [tx, rx] = frame_channel();
    RecordingSettings s = settings_for(screen, 1000, std::move(tx));
    screen.tick = [flags = s.flags](Nanos t) {
        if (t >= 950ms) flags->stop = true;
    };
    const Captured r = run(screen, std::move(s), rx);
    ASSERT_TRUE(r.result);
    EXPECT_EQ(r.frames.size(), kFrameChannelCapacity);
    EXPECT_EQ(r.counters->sent.load(), 4u);
    EXPECT_EQ(r.counters->dropped.load(), 6u);
    EXPECT_EQ(r.counters->skipped.load(), 0u);
    // The frames that found the channel full were never grabbed, and the
    // clock stayed true: each grab was on its own time.
    EXPECT_EQ(screen.grabbed_at, (std::vector<Nanos>{0ms, 100ms, 200ms, 300ms}));
}

// A writer that takes a frame now and then: each frame due finds room or not
// at its own moment, and only those with room are grabbed.
TEST(CaptureThread, GrabsOnlyTheFramesTheChannelHasRoomFor) {
    FakeScreen screen;
    auto [tx, rx] = frame_channel();
    RecordingSettings s = settings_for(screen, 1000, std::move(tx));
    std::size_t taken = 0;
    screen.tick = [&, flags = s.flags](Nanos t) {
        // One frame taken at 650 ms, after the channel filled at 300 ms.
        if (t >= 650ms && taken == 0 && rx.try_recv()) ++taken;
        if (t >= 1450ms) flags->stop = true;
    };
    const Captured r = run(screen, std::move(s), rx);
    ASSERT_TRUE(r.result);
    EXPECT_EQ(taken, 1u);
    EXPECT_EQ(r.counters->sent.load(), 5u);
    EXPECT_EQ(r.counters->dropped.load(), 10u);
    EXPECT_EQ(screen.grabbed_at, (std::vector<Nanos>{0ms, 100ms, 200ms, 300ms, 700ms}));
}

TEST(CaptureThread, AGoneWriterEndsTheThreadWithSuccess) {
    FakeScreen screen;
    auto [tx, rx] = frame_channel();
    RecordingSettings s = settings_for(screen, 1000, std::move(tx));
    rx = {};
    EXPECT_TRUE(recording_capture_thread(std::move(s), screen));
    EXPECT_EQ(screen.grabs.size(), 1u);
}

TEST(RecordingSizes, RegionsArePhysicalPixelsHeldInsideTheMonitor) {
    struct Case {
        const char* name;
        RegionPoints region;
        float scale;
        std::uint32_t monitor_w, monitor_h;
        PixelRect expected;
    };
    const Case cases[] = {
        {"150 %: halves round away from zero", {0, 0, 101, 51}, 1.5f, 3840, 2160, {0, 0, 152, 77}},
        {"150 %: rounding both edges would end at 1921 of 1920", {1179, 0, 101, 51}, 1.5f, 1920, 1080,
         {1769, 0, 151, 77}},
        {"a scale below 1 counts as 1", {10, 20, 30, 40}, 0.5f, 1920, 1080, {10, 20, 30, 40}},
        {"a scale that is not a number counts as 1", {10, 20, 30, 40}, std::nanf(""), 1920, 1080, {10, 20, 30, 40}},
        {"sides at least 2", {5, 5, 1, 0}, 1.0f, 1920, 1080, {5, 5, 2, 2}},
        {"a corner past the edge is pulled in", {1919, 1079, 16, 16}, 1.0f, 1920, 1080, {1918, 1078, 2, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(physical_region(c.region, c.scale, c.monitor_w, c.monitor_h), c.expected) << c.name;
}

TEST(RecordingSizes, TheFirstGrabFixesTheFrameSize) {
    EXPECT_EQ(output_size(1000, 601, 640, 10, true), (FrameSize{640, 384}));  // 384.64 rounds to 385, made even
    EXPECT_EQ(output_size(501, 301, 640, 10, true), (FrameSize{500, 300}));
    EXPECT_EQ(output_size(1, 1, 640, 10, true), (FrameSize{2, 2}));
    EXPECT_EQ(output_size(2560, 1600, 1920, 30, false), (FrameSize{1920, 1200}));

    // Every frame of the thread has that size, the first one included.
    FakeScreen screen;
    const Captured r = run(screen, 3, [](RecordingSettings& s) {
        s.is_gif = true;
        s.max_width = 640;
        s.region = {0, 0, 1000, 601};
    });
    ASSERT_EQ(r.frames.size(), 3u);
    for (const CapturedFrame& f : r.frames) EXPECT_EQ((FrameSize{f.image.width, f.image.height}), (FrameSize{640, 384}));
    EXPECT_EQ(screen.grabs[0].w, 1000u);
}

TEST(RecordingSizes, AnOddSideLosesItsLastPixelRatherThanEveryFrameBeingResampled) {
    struct Case {
        const char* name;
        PixelRect region;
        FrameSize sent;
        PixelRect grabbed;
    } cases[] = {
        {"even: as it is", {10, 20, 800, 400}, {800, 400}, {10, 20, 800, 400}},
        {"odd width", {10, 20, 1919, 400}, {1918, 400}, {10, 20, 1918, 400}},
        {"odd height", {0, 1, 800, 1079}, {800, 1078}, {0, 1, 800, 1078}},
        {"both odd, to the screen's last pixel", {1, 1, 1919, 1079}, {1918, 1078}, {1, 1, 1918, 1078}},
        {"shrunk under a cap: resampled whole", {0, 0, 2561, 1601}, {1920, 1200}, {0, 0, 2561, 1601}},
        {"shrunk on one axis only by a pixel, on the other more", {0, 0, 1001, 601}, {640, 384}, {0, 0, 1001, 601}},
        // Odd on one axis only, the other scaled (a GIF under a 640 px cap):
        // never cropped on the one and resampled on the other.
        {"odd width, height scaled", {0, 0, 641, 400}, {640, 398}, {0, 0, 641, 400}},
        {"odd height, width scaled", {0, 0, 700, 11}, {640, 10}, {0, 0, 700, 11}},
    };
    for (const Case& c : cases) EXPECT_EQ(grabbed_region(c.region, c.sent), c.grabbed) << c.name;

    // The thread grabs the even part and sends it untouched.
    for (const bool gif : {false, true}) {
        SCOPED_TRACE(gif ? "GIF" : "MP4");
        FakeScreen screen;
        std::vector<RgbaImage> grabbed;
        screen.grab_result = [&](std::size_t n) -> Result<RgbaImage> {
            const Grab& g = screen.grabs[n];
            RgbaImage p = RgbaImage::filled(g.w, g.h);
            for (std::size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = std::uint8_t(i * 131 + n);
            grabbed.push_back(p);
            return p;
        };
        const Captured r = run(screen, 3, [&](RecordingSettings& s) {
            s.region = {1, 1, 1919, 1079};
            s.is_gif = gif;
            s.max_width = 4096;
        });
        ASSERT_TRUE(r.result);
        ASSERT_EQ(r.frames.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ((FrameSize{screen.grabs[i].w, screen.grabs[i].h}), (FrameSize{1918, 1078}));
            EXPECT_TRUE(r.frames[i].image == grabbed[i]) << "frame " << i << " is the grab itself";
        }
    }
}

TEST(CursorHighlight, ColoursTheDiscInsideThePictureOnly) {
    const RegionPoints region{100, 50, 200, 100};
    auto changed = [&](LogicalPoint cursor, float scale) {
        RgbaImage picture = RgbaImage::filled(std::uint32_t(200 * scale), std::uint32_t(100 * scale), 0xFF646464u);
        paint_cursor_highlight(picture, cursor, 1000, 0, region);
        std::size_t n = 0;
        for (std::uint32_t y = 0; y < picture.height; ++y)
            for (std::uint32_t x = 0; x < picture.width; ++x) n += picture.at(x, y)[0] != 100;
        return std::pair{n, picture};
    };
    // More than 18 points outside: nothing.
    EXPECT_EQ(changed({1100 - 19, 100}, 1).first, 0u);
    EXPECT_EQ(changed({1300 + 19, 100}, 1).first, 0u);
    // Just outside the left edge: the part of the disc inside.
    const auto [edge, edge_picture] = changed({1100 - 2, 100}, 1);
    EXPECT_GT(edge, 0u);
    EXPECT_EQ(edge_picture.at(199, 50)[0], 100);
    // Well inside: the whole disc of radius 18 (1009 lattice points), the colour blended at 35 %.
    const auto [whole, picture] = changed({1200, 100}, 1);
    EXPECT_EQ(whole, 1009u);
    const std::uint8_t* centre = picture.at(100, 50);
    EXPECT_EQ((std::array{centre[0], centre[1], centre[2], centre[3]}), (std::array<std::uint8_t, 4>{154, 139, 65, 255}));
    // At two pixels a point the disc is twice as wide.
    EXPECT_GT(changed({1200, 100}, 2).first, 4 * 1000u);
}

TEST(CursorHighlight, AnUnreadablePointerMarksNothing) {
    for (const bool readable : {true, false}) {
        FakeScreen screen;
        if (readable) screen.pointer = LogicalPoint{0, 0};
        const Captured r = run(screen, 1, [](RecordingSettings& s) {
            s.highlight_cursor = true;
            s.region = {0, 0, 200, 100};
        });
        ASSERT_EQ(r.frames.size(), 1u);
        // A pointer at (0, 0) really there colours the corner; an unknown one does not.
        EXPECT_EQ(r.frames[0].image.at(0, 0)[0] != 100, readable) << readable;
    }
}

// A writer that drops every frame as soon as it arrives: the thread then
// goes round one or two buffers, and each frame shows its own grab only.
TEST(CaptureThread, GoesRoundAFewBuffersThatShowOnlyTheNewestGrab) {
    for (const bool resized : {false, true}) {
        SCOPED_TRACE(resized ? "frames resized to the width cap" : "frames at the grabbed size");
        FakeScreen screen;
        // A different flat colour for every grab, and a first grab that is noise.
        std::vector<RgbaImage> grabbed;
        screen.grab_result = [&](std::size_t n) -> Result<RgbaImage> {
            RgbaImage p = RgbaImage::filled(800, 400, 0xFF000000u | std::uint32_t(n * 0x030507));
            if (n == 0)
                for (std::size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = std::uint8_t(i * 131 + 7);
            grabbed.push_back(p);
            return p;
        };
        auto [tx, rx] = bounded_channel<CapturedFrame>(1000);
        RecordingSettings s = settings_for(screen, 12, std::move(tx));
        s.region = {0, 0, 800, 400};
        s.max_width = resized ? 320 : 4096;  // 800 x 400 becomes 320 x 160 under the cap
        s.is_gif = resized;
        std::vector<CapturedFrame> received;  // copies: they own their memory
        std::vector<const std::uint8_t*> sent_buffers;
        screen.tick = [&](Nanos) {
            while (auto f = rx.try_recv()) {
                sent_buffers.push_back(f->image.pixels.data());
                received.push_back(*f);
            }  // the frame is dropped here, and its memory goes back
        };
        ASSERT_TRUE(recording_capture_thread(std::move(s), screen));
        screen.tick(0ns);
        ASSERT_EQ(received.size(), 12u);
        const auto distinct = [](std::vector<const std::uint8_t*> v) {
            std::sort(v.begin(), v.end());
            return std::size_t(std::unique(v.begin(), v.end()) - v.begin());
        };
        EXPECT_LE(distinct(screen.grab_buffers), 2u);
        EXPECT_LE(distinct(sent_buffers), 2u);
        for (std::size_t i = 0; i < received.size(); ++i) {
            const RgbaImage expected = resized ? resize::resize_frame(grabbed[i], 320, 160) : grabbed[i];
            EXPECT_TRUE(received[i].image == expected) << "frame " << i;
        }
    }
}

// The buffers are made before the first grab: the first frame's pool already
// holds the others, so no frame of the recording waits for fresh memory.
TEST(CaptureThread, FillsItsFramePoolBeforeTheFirstGrab) {
    for (const bool resized : {false, true}) {
        SCOPED_TRACE(resized ? "frames resized to the width cap" : "frames at the grabbed size");
        FakeScreen screen;
        const Captured c = run(screen, 1, [&](RecordingSettings& s) {
            s.region = {0, 0, 800, 400};
            s.max_width = resized ? 320 : 4096;
            s.is_gif = resized;
        });
        ASSERT_TRUE(c.result);
        ASSERT_EQ(c.frames.size(), 1u);
        const CapturedFrame& first = c.frames[0];
        EXPECT_EQ(first.image.width, resized ? 320u : 800u);
        ASSERT_TRUE(first.pool);
        // Six in flight at most: four in the channel, one with the writer, one being grabbed.
        EXPECT_EQ(first.pool->kept(), kFrameChannelCapacity + 1);
    }
}

}  // namespace
}  // namespace kivo::recorder
