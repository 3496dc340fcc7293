#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "capture/grab.hpp"
#include "capture/pending.hpp"

namespace kivo::capture {
namespace {

using namespace std::chrono_literals;

// Every pixel tells where it came from: red = x, green = y.
MonitorShot shot(std::uint32_t w, std::uint32_t h, std::uint32_t logical_w, std::uint32_t logical_h) {
    MonitorShot s;
    RgbaImage picture = RgbaImage::filled(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = picture.at(x, y);
            p[0] = std::uint8_t(x), p[1] = std::uint8_t(y), p[2] = 7, p[3] = 255;
        }
    s.image = BgrxImage::from_rgba(picture);
    s.width = logical_w;
    s.height = logical_h;
    s.scale = float(w) / float(logical_w);
    return s;
}

struct Crop {
    std::uint32_t x, y, w, h;
};

Crop placed(const RgbaImage& cut) { return {cut.at(0, 0)[0], cut.at(0, 0)[1], cut.width, cut.height}; }

TEST(Crop, RectanglesBecomePixelsRoundedAndClamped) {
    const MonitorShot at_150 = shot(288, 162, 192, 108);  // 1.5 exactly
    ASSERT_EQ(at_150.scale, 1.5f);
    const MonitorShot at_2 = shot(200, 100, 100, 50);
    struct Case {
        const MonitorShot* shot;
        float x, y, w, h;
        Crop expected;
    } cases[] = {
        {&at_150, 10.3f, 20.7f, 100.2f, 50.4f, {15, 31, 150, 76}},
        {&at_150, 5, 5, 0, 10, {8, 8, 1, 15}},           // zero width: one pixel
        {&at_150, -5, -5, 20, 20, {0, 0, 30, 30}},       // starts at the edge, size kept
        {&at_150, 180, 100, 50, 50, {270, 150, 18, 12}},  // shortened at the far edges
        {&at_150, 500, 500, 10, 10, {287, 161, 1, 1}},    // wholly past: the last pixel
        {&at_2, 10, 10, 20.25f, 10, {20, 20, 41, 20}},
        {&at_2, 0, 0, 100, 50, {0, 0, 200, 100}},
    };
    for (const Case& c : cases) {
        const RgbaImage cut = crop_to_rect(*c.shot, c.x, c.y, c.w, c.h);
        const Crop got = placed(cut);
        EXPECT_EQ(got.x, c.expected.x & 0xff) << c.x;
        EXPECT_EQ(got.y, c.expected.y & 0xff) << c.y;
        EXPECT_EQ(got.w, c.expected.w) << c.x << " " << c.w;
        EXPECT_EQ(got.h, c.expected.h) << c.y << " " << c.h;
    }
}

// A monitor of `width` x `height` pixels at `scale` (both under 4096), each
// pixel coding its own position: red the column's low byte, blue the row's,
// green their high four bits each.
MonitorShot coded_shot(std::uint32_t width, std::uint32_t height, float scale) {
    MonitorShot s;
    RgbaImage picture = RgbaImage::filled(width, height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = picture.at(x, y);
            p[0] = std::uint8_t(x), p[1] = std::uint8_t((x >> 8) | (y >> 8) << 4), p[2] = std::uint8_t(y), p[3] = 255;
        }
    s.image = BgrxImage::from_rgba(picture);
    s.width = std::uint32_t(std::lround(float(width) / scale));
    s.height = std::uint32_t(std::lround(float(height) / scale));
    s.scale = float(width) / float(s.width);
    return s;
}

// A drag on a scaled desktop: the toolkit reports the pointer's pixels divided
// by the scale, and the crop gives back exactly the pixels between the press
// and the release, wherever the drag starts and whatever its size.
TEST(Crop, ADragOnAScaledDesktopCropsExactlyThePixelsUnderIt) {
    struct Case {
        float scale;
        std::uint32_t width, height;
    } cases[] = {{1.5f, 2880, 1620}, {2.0f, 3840, 2160}, {1.25f, 2400, 1350}, {1.5f, 1920, 1080}};
    for (const Case& c : cases) {
        const MonitorShot s = coded_shot(c.width, c.height, c.scale);
        ASSERT_FLOAT_EQ(s.scale, c.scale);
        std::size_t wrong = 0;
        for (std::uint32_t x0 = 0; x0 + 4 < c.width; x0 += 13)
            for (std::uint32_t size : {4u, 5u, 17u, 99u, 301u}) {
                const std::uint32_t y0 = (x0 * 7) % (c.height - 4);
                const std::uint32_t x1 = std::min(x0 + size, c.width), y1 = std::min(y0 + size, c.height);
                const float left = float(x0) / c.scale, top = float(y0) / c.scale;
                const RgbaImage cut =
                    crop_to_rect(s, left, top, float(x1) / c.scale - left, float(y1) / c.scale - top);
                const std::uint8_t* first = cut.at(0, 0);
                const std::uint32_t at_x = first[0] | (first[1] & 15) << 8, at_y = first[2] | (first[1] >> 4) << 8;
                if ((at_x != x0 || at_y != y0 || cut.width != x1 - x0 || cut.height != y1 - y0) && wrong++ < 5)
                    ADD_FAILURE() << "scale " << c.scale << ": pixels (" << x0 << ", " << y0 << ") to (" << x1 << ", "
                                  << y1 << ") cut as " << cut.width << " x " << cut.height << " at (" << at_x
                                  << ", " << at_y << ")";
            }
        EXPECT_EQ(wrong, 0u) << "scale " << c.scale;
    }
}

TEST(Crop, CopiesEveryRow) {
    const MonitorShot s = shot(50, 40, 50, 40);
    const RgbaImage cut = crop_to_rect(s, 10, 5, 20, 15);
    ASSERT_EQ(cut.width, 20u);
    ASSERT_EQ(cut.height, 15u);
    EXPECT_EQ(cut.at(19, 14)[0], 29);
    EXPECT_EQ(cut.at(19, 14)[1], 19);
}

// A crop goes into the picture given for its size (memory touched ahead),
// asked for with the crop's size in pixels, not points; every pixel of it is
// written, whatever the picture held.
TEST(Crop, GoesIntoThePictureGivenForItsSize) {
    const MonitorShot s = shot(100, 80, 50, 40);  // 2 pixels a point
    RgbaImage given = RgbaImage::filled(100, 80, 0xff00ffffu);
    const std::uint8_t* const storage = given.pixels.data();
    std::vector<std::pair<std::uint32_t, std::uint32_t>> asked;
    const RgbaImage cut = crop_to_rect(s, 5, 4, 40, 30, [&](std::uint32_t w, std::uint32_t h) {
        asked.emplace_back(w, h);
        return std::move(given);
    });
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.front(), std::make_pair(80u, 60u));
    ASSERT_EQ(cut.width, 80u);
    ASSERT_EQ(cut.height, 60u);
    EXPECT_EQ(cut.pixels.size(), 80u * 60u * 4u);
    EXPECT_EQ(cut.pixels.data(), storage) << "copied into the memory given";
    std::size_t wrong = 0;
    for (std::uint32_t y = 0; y < cut.height; ++y)
        for (std::uint32_t x = 0; x < cut.width; ++x) {
            const std::uint8_t* p = cut.at(x, y);
            wrong += p[0] != 10 + x || p[1] != 8 + y || p[2] != 7 || p[3] != 255;
        }
    EXPECT_EQ(wrong, 0u);
    // An empty picture given: the crop takes memory of its own.
    const RgbaImage own = crop_to_rect(s, 5, 4, 40, 30, [](std::uint32_t, std::uint32_t) { return RgbaImage{}; });
    EXPECT_EQ(placed(own).x, 10u);
    EXPECT_EQ(own.pixels.size(), 80u * 60u * 4u);
}

// A frame as the server may send it: random bytes, the unused one too, and
// rows longer than the picture.
BgrxImage noisy_frame(std::uint32_t width, std::uint32_t height, std::size_t stride) {
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(stride * height);
    std::uint32_t seed = 2024;
    for (auto& b : *bytes) b = std::uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    BgrxImage frame;
    frame.width = width;
    frame.height = height;
    frame.stride = stride;
    frame.bytes = std::shared_ptr<const std::uint8_t>(bytes, bytes->data());
    return frame;
}

// What a capture saved before the frame was kept as the server sent it: the
// whole frame made RGBA (byte by byte, alpha 255), then the rectangle's rows
// copied out.
RgbaImage old_crop(const BgrxImage& frame, std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h) {
    RgbaImage whole = RgbaImage::filled(frame.width, frame.height);
    for (std::uint32_t y = 0; y < frame.height; ++y)
        for (std::uint32_t x = 0; x < frame.width; ++x) {
            const std::uint8_t* in = frame.row(y) + std::size_t(x) * 4;
            std::uint8_t* out = whole.at(x, y);
            out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = 255;
        }
    RgbaImage cut = RgbaImage::filled(w, h);
    for (std::uint32_t row = 0; row < h; ++row) std::memcpy(cut.at(0, row), whole.at(x0, y0 + row), std::size_t(w) * 4);
    return cut;
}

// The saved crop of a capture is byte for byte what it was when the whole
// frame was converted first, for padded rows, odd sizes and scaled desktops.
TEST(Crop, TheSavedCropIsByteEqualToConvertingTheWholeFrameFirst) {
    struct Case {
        std::uint32_t width, height;
        std::size_t stride;
        float scale;
        float x, y, w, h;              // points
        std::uint32_t x0, y0, cw, ch;  // the pixels they come to
    } cases[] = {
        {97, 61, 97 * 4, 1.0f, 0, 0, 97, 61, 0, 0, 97, 61},
        {97, 61, 97 * 4 + 12, 1.0f, 3, 5, 1, 1, 3, 5, 1, 1},
        {97, 61, 97 * 4 + 12, 1.0f, 90, 60, 50, 50, 90, 60, 7, 1},
        {150, 90, 150 * 4 + 4, 1.5f, 10.3f, 20.7f, 50.2f, 30.4f, 15, 31, 75, 46},
        {200, 100, 200 * 4, 2.0f, 0, 0, 100, 50, 0, 0, 200, 100},
        {200, 100, 200 * 4, 2.0f, -5, -5, 0, 0, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        MonitorShot s;
        s.image = noisy_frame(c.width, c.height, c.stride);
        s.width = std::uint32_t(std::lround(float(c.width) / c.scale));
        s.height = std::uint32_t(std::lround(float(c.height) / c.scale));
        s.scale = c.scale;
        const RgbaImage cut = crop_to_rect(s, c.x, c.y, c.w, c.h);
        EXPECT_EQ(cut, old_crop(s.image, c.x0, c.y0, c.cw, c.ch))
            << c.width << " x " << c.height << " cut at " << c.x << ", " << c.y;
    }
}

TEST(Pending, DeadlineIsTheDelayOrTheGraceTime) {
    const Clock::Instant now{};
    EXPECT_EQ(capture_deadline(now, CaptureKind::Image, 3, false), now + 3s);  // not 3.45 s
    EXPECT_EQ(capture_deadline(now, CaptureKind::Image, 0, false), now + 450ms);
    EXPECT_EQ(capture_deadline(now, CaptureKind::Image, 0, true), now);
    EXPECT_EQ(capture_deadline(now, CaptureKind::Color, 3, false), now + 450ms);
    EXPECT_EQ(capture_deadline(now, CaptureKind::Color, 3, true), now);
}

TEST(Pending, KeepHiddenWhenHiddenOrUnfocused) {
    EXPECT_TRUE(keep_hidden_after_request(false, true, true));
    EXPECT_TRUE(keep_hidden_after_request(false, false, false));
    EXPECT_TRUE(keep_hidden_after_request(true, false, true));
    EXPECT_FALSE(keep_hidden_after_request(false, false, true));
}

TEST(Pending, CountdownOverAFakeClock) {
    FakeClock clock;
    const PendingCapture pending{CaptureKind::Image, false, {}, clock.now() + 3s};
    std::vector<std::string> titles;
    while (true) {
        const PendingTick tick = pending_tick(pending, clock.now(), 3);
        if (tick.due) {
            EXPECT_EQ(tick.tray_title, std::string());
            break;
        }
        ASSERT_TRUE(tick.repaint_after);
        EXPECT_LE(*tick.repaint_after, kPendingPoll);
        if (titles.empty() || titles.back() != *tick.tray_title) titles.push_back(*tick.tray_title);
        clock.advance(*tick.repaint_after);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"3", "2", "1"}));
    EXPECT_EQ(clock.now(), pending.deadline);  // fires at the deadline, not a poll later
}

TEST(Pending, NoCountdownForAColourOrWithoutADelay) {
    const Clock::Instant now{};
    const PendingCapture colour{CaptureKind::Color, false, {}, now + 450ms};
    EXPECT_FALSE(pending_tick(colour, now, 3).tray_title);
    const PendingCapture plain{CaptureKind::Image, false, {}, now + 450ms};
    const PendingTick tick = pending_tick(plain, now + 400ms, 0);
    EXPECT_FALSE(tick.tray_title);
    EXPECT_EQ(*tick.repaint_after, 50ms);
}

}  // namespace
}  // namespace kivo::capture
