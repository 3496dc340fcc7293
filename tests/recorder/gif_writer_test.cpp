/*
 * Checks the GIF writer mostly from the outside: tests build pictures with time stamps, have them
 * written to a file, and read that file back. write_frames runs write_gif on a thread of its own,
 * fed through a frame channel, and returns its result once the channel is closed and the thread
 * joined. read_gif then tells how each frame was stored (rectangle, delay, transparency), while
 * play_gif gives the composited pictures a viewer sees. A frame's delay comes from the stamp of
 * the next one written, so tests choose stamps and contents together. The smaller tests call the
 * rounding, cache size and quantiser functions directly.
 */
#include "recorder/gif_writer.hpp"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "recorder/gif_quantize.hpp"
#include "recorder/video_tools.hpp"
#include "test_support/file_size_limit.hpp"
#include "test_support/files.hpp"
#include "test_support/gif_playback.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::recorder {
namespace {

using namespace std::chrono_literals;

// The order of the fields matters, as read_gif and the case tables fill them by position. A delay
// is in hundredths of a second, transparent is -1 for none, and colours is 0 when the frame has no
// table of its own.
struct ReadFrame {
    int left, top, width, height, colours, transparent, delay, disposal;
};

// The frames of a GIF as giflib reads them.
std::vector<ReadFrame> read_gif(const std::filesystem::path& path) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    EXPECT_TRUE(gif) << GifErrorString(error);
    if (!gif) return {};
    EXPECT_EQ(DGifSlurp(gif), GIF_OK);
    std::vector<ReadFrame> frames;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        GraphicsControlBlock control{};
        DGifSavedExtensionToGCB(gif, i, &control);
        frames.push_back({image.ImageDesc.Left, image.ImageDesc.Top, image.ImageDesc.Width, image.ImageDesc.Height,
                          image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap->ColorCount : 0,
                          control.TransparentColor, control.DelayTime, control.DisposalMode});
    }
    DGifCloseFile(gif, &error);
    return frames;
}

// What a viewer shows after each frame.
std::vector<RgbaImage> play_gif(const std::filesystem::path& path) {
    std::vector<RgbaImage> shown;
    for (auto& frame : test_support::play_gif(path)) shown.push_back(std::move(frame.picture));
    EXPECT_FALSE(shown.empty()) << path;
    return shown;
}

// Mean and largest difference of red, green and blue.
std::pair<double, int> colour_error(const RgbaImage& a, const RgbaImage& b) {
    // Both pictures must have the same size, since only a's length bounds the loop. Alpha is left
    // out: two pixels with a single channel 6 apart give a mean of 6 / (8 / 4 * 3) = 1 and a
    // largest difference of 6.
    double total = 0;
    int largest = 0;
    for (std::size_t i = 0; i < a.pixels.size(); i += 4)
        for (std::size_t c = 0; c < 3; ++c) {
            const int d = std::abs(int(a.pixels[i + c]) - int(b.pixels[i + c]));
            total += d;
            largest = std::max(largest, d);
        }
    return {total / double(a.pixels.size() / 4 * 3), largest};
}

// Takes the frames by value: a caller that passes its vector as an lvalue keeps its pictures to
// compare with afterwards.
Result<void> write_frames(std::vector<CapturedFrame> frames, const std::filesystem::path& path,
                          std::uint8_t tolerance = 0, std::optional<std::chrono::nanoseconds> end = std::nullopt,
                          bool stop_first = false, int palette = 256) {
    auto channel = frame_channel();
    std::atomic<bool> stop{stop_first};
    // Starts as a failure, so that only a result stored by the writer can count as success. The
    // join below makes reading it from this thread sound.
    Result<void> result = fail("not run");
    // The receiver moves into the closure, and mutable lets it be moved on into write_gif. The
    // rest is held by reference, which works because the join comes before these locals go.
    std::thread writer([&, in = std::move(channel.receiver)]() mutable {
        // write_gif takes the palette size before the tolerance, the reverse of this helper's own
        // order. Both are integers, so a swap would still compile.
        result = write_gif(std::move(in), path, stop, palette, tolerance, end);
    });
    for (auto& f : frames) channel.sender.send(std::move(f));
    // Replacing the sender closes the channel, which tells the writer that no more frames come.
    // Without it the join would wait for ever.
    channel.sender = FrameSender();
    writer.join();
    return result;
}

// Rounds to the nearest nanosecond instead of cutting off: 1.0 / 30 becomes 33,333,333.
std::chrono::nanoseconds at_seconds(double s) { return std::chrono::nanoseconds(std::llround(s * 1e9)); }

RgbaImage plain(std::uint32_t w, std::uint32_t h, std::uint8_t grey) {
    RgbaImage img = RgbaImage::filled(w, h);
    // Alpha is set to 255 as well, so the picture is opaque throughout and needs no transparent
    // entry when quantised.
    for (std::size_t i = 0; i < img.pixels.size(); i += 4) img.pixels[i] = img.pixels[i + 1] = img.pixels[i + 2] = grey, img.pixels[i + 3] = 255;
    return img;
}

// Halves round up, negative times become 0 and times too large for the type stop at its maximum.
TEST(Centiseconds, RoundTimesNotDifferences) {
    EXPECT_EQ(centiseconds(0.005), 1u);
    EXPECT_EQ(centiseconds(-1), 0u);
    EXPECT_EQ(centiseconds(1e30), std::numeric_limits<std::uint64_t>::max());
    // Recording stamps at 15 fps: delays 7, 7, 6, 7, 7, 6.
    std::vector<std::uint64_t> delays;
    // The stamps round to 3, 10, 17, 23, 30, 37 and 43, whose differences add up to the true 40.
    // Rounding each step of 6.67 to 7 by itself would give 42, and the GIF would drift behind the
    // recording.
    for (int i = 0; i < 6; ++i)
        delays.push_back(centiseconds((2.0 * (i + 1) + 1) / 30) - centiseconds((2.0 * i + 1) / 30));
    EXPECT_EQ(delays, (std::vector<std::uint64_t>{7, 7, 6, 7, 7, 6}));
}

// The count is rounded up to a power of two and held between 256 and 65536: 257 needs 512, and
// 2^20 stops at the upper bound.
TEST(GifCacheSlots, FollowTheOpaquePixelCount) {
    EXPECT_EQ(gif_cache_slots(0), 256u);
    EXPECT_EQ(gif_cache_slots(1), 256u);
    EXPECT_EQ(gif_cache_slots(256), 256u);
    EXPECT_EQ(gif_cache_slots(257), 512u);
    EXPECT_EQ(gif_cache_slots(std::size_t(1) << 20), 65536u);
}

TEST(QuantizeGifFrame, TransparencyTakesThePaletteEntryAfterTheColours) {
    RgbaImage img = test::moving_square(64, 64, 3);  // 4096 colours: more than the palette holds
    for (std::uint32_t x = 0; x < 64; ++x) img.at(x, 10)[3] = 0;
    // The limit of 64 includes the transparent entry, which leaves at most 63 for colours. The
    // offset is only carried into left and top.
    const GifFrame frame = quantize_gif_frame(img.pixels, 64, 64, 64, GifOffset{5, 6});
    EXPECT_LE(frame.palette.size(), 64u);
    EXPECT_EQ(frame.transparent, int(frame.palette.size()) - 1);
    EXPECT_TRUE(frame.local_palette);
    EXPECT_EQ(frame.left, 5);
    EXPECT_EQ(frame.top, 6);
    // Row 10 was made transparent above, so column 7 of it must hold the transparent index, while
    // pixel 0 is opaque and holds a colour.
    EXPECT_EQ(frame.indices[10 * 64 + 7], frame.transparent);
    EXPECT_LT(frame.indices[0], frame.transparent);
    // Every entry is used: a learnt colour no pixel is nearest to is dropped.
    std::vector<bool> used(frame.palette.size(), false);
    for (std::uint8_t i : frame.indices) used[i] = true;
    EXPECT_EQ(std::count(used.begin(), used.end(), false), 0);

    // With no opaque pixel there is no colour to store, so the transparent entry is the whole
    // palette and has index 0.
    const GifFrame clear = quantize_gif_frame(std::vector<std::uint8_t>(16, 0), 2, 2, 256);
    EXPECT_EQ(clear.palette.size(), 1u);
    EXPECT_EQ(clear.transparent, 0);
    EXPECT_EQ(clear.indices, std::vector<std::uint8_t>(4, 0));
}

TEST(QuantizeGifFrame, AFewColoursAreThePaletteExactly) {
    RgbaImage img = plain(8, 8, 77);
    for (std::uint32_t x = 0; x < 8; ++x) img.at(x, 3)[0] = std::uint8_t(200 + x);
    const GifFrame frame = quantize_gif_frame(img.pixels, 8, 8, 64);
    EXPECT_EQ(frame.transparent, -1);
    // Grey 77 plus eight reds from 200 to 207 make nine colours. They fit in 64, so neighbours one
    // step apart must stay separate.
    EXPECT_EQ(frame.palette.size(), 9u);
    for (std::uint32_t y = 0; y < 8; ++y)
        for (std::uint32_t x = 0; x < 8; ++x) {
            const std::uint8_t* p = img.at(x, y);
            EXPECT_EQ(frame.palette[frame.indices[y * 8 + x]], (Rgb8{p[0], p[1], p[2]}));
        }
}

TEST(WriteGif, FrameDelays) {
    struct Case {
        const char* name;
        std::vector<double> times;
        std::optional<double> end;
        std::vector<int> delays;
    };
    // The last frame has no successor, so it lasts up to the end time, or 50 without one. Stamps
    // of 0, 4 and 8 ms round to 0, 0 and 1, and the steps of 0 and 1 are raised to 2.
    const Case cases[] = {
        {"one frame lasts half a second", {0.0}, std::nullopt, {50}},
        {"one frame up to the end time", {0.0}, 1.23, {123}},
        {"frames 4 ms apart last 2 cs", {0.0, 0.004, 0.008}, std::nullopt, {2, 2, 50}},
        {"15 fps recording stamps", {1.0 / 30, 3.0 / 30, 5.0 / 30, 7.0 / 30}, std::nullopt, {7, 7, 6, 50}},
    };
    test_support::TempDir dir;
    for (const Case& c : cases) {
        std::vector<CapturedFrame> frames;
        // Each frame gets another grey, since identical frames would be skipped and their delays
        // merged.
        for (std::size_t i = 0; i < c.times.size(); ++i)
            frames.push_back({plain(16, 16, std::uint8_t(40 * i)), at_seconds(c.times[i])});
        const auto path = dir / "delays.gif";
        ASSERT_TRUE(write_frames(frames, path, 0, c.end ? std::optional(at_seconds(*c.end)) : std::nullopt));
        std::vector<int> delays;
        for (const ReadFrame& f : read_gif(path)) delays.push_back(f.delay);
        EXPECT_EQ(delays, c.delays) << c.name;
    }
}

TEST(WriteGif, IdenticalFramesAreSkippedAndTheHeldFrameLastsLonger) {
    test_support::TempDir dir;
    std::vector<CapturedFrame> frames;
    // The stamps run from 0.05 to 0.95 s, and the new picture comes at 1.05 s. The held frame
    // therefore lasts 105 - 5 = 100.
    for (int i = 0; i < 10; ++i) frames.push_back({plain(16, 16, 100), at_seconds((2 * i + 1) / 20.0)});
    frames.push_back({plain(16, 16, 200), at_seconds(21 / 20.0)});
    ASSERT_TRUE(write_frames(frames, dir / "held.gif"));
    const auto read = read_gif(dir / "held.gif");
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].delay, 100);
}

TEST(WriteGif, ChangedRectangles) {
    struct Case {
        const char* name;
        std::uint8_t tolerance;
        std::function<void(RgbaImage&)> change;
        ReadFrame second;  // colours not compared
    };
    // A rectangle in which each pixel changed needs no transparent entry, hence -1. A difference
    // equal to the tolerance does not count as a change: blue goes up by 4 with tolerance 4, and
    // the frame becomes one transparent pixel instead of being dropped.
    const Case cases[] = {
        {"one pixel", 0, [](RgbaImage& i) { i.at(37, 20)[0] ^= 0xFF; }, {37, 20, 1, 1, 0, -1, 50, 1}},
        {"a block", 0,
         [](RgbaImage& i) {
             // Rows 5 to 8 and columns 50 to 59 change, which makes the expected rectangle 10 wide
             // and 4 high.
             for (int y = 5; y < 9; ++y)
                 for (int x = 50; x < 60; ++x) i.at(x, y)[1] ^= 0x80;
         },
         {50, 5, 10, 4, 0, -1, 50, 1}},
        {"nothing beyond the tolerance", 4, [](RgbaImage& i) { i.at(3, 3)[2] += 4; }, {0, 0, 1, 1, 0, 0, 50, 1}},
        {"everything beyond the tolerance", 4,
         [](RgbaImage& i) {
             for (std::size_t b = 0; b < i.pixels.size(); b += 4) i.pixels[b] += 9;
         },
         {0, 0, 80, 60, 0, -1, 50, 1}},
        {"everything, without tolerance", 0,
         [](RgbaImage& i) {
             for (std::size_t b = 0; b < i.pixels.size(); b += 4) i.pixels[b] += 9;
         },
         {0, 0, 80, 60, 0, -1, 50, 1}},
    };
    test_support::TempDir dir;
    for (const Case& c : cases) {
        RgbaImage first = plain(80, 60, 100);
        first.at(0, 0)[1] = 7;  // so that the first frame has two colours
        RgbaImage second = first;
        c.change(second);
        const auto path = dir / "rect.gif";
        // The second frame comes 1 s after the first, which gives the first a delay of 100 and
        // leaves the second the closing 50.
        ASSERT_TRUE(write_frames({{first, 0ns}, {second, 1s}}, path, c.tolerance)) << c.name;
        const auto read = read_gif(path);
        ASSERT_EQ(read.size(), 2u) << c.name;
        const ReadFrame& f = read[1];
        EXPECT_EQ(f.left, c.second.left) << c.name;
        EXPECT_EQ(f.top, c.second.top) << c.name;
        EXPECT_EQ(f.width, c.second.width) << c.name;
        EXPECT_EQ(f.height, c.second.height) << c.name;
        EXPECT_EQ(f.transparent, c.second.transparent) << c.name;
        EXPECT_EQ(f.delay, c.second.delay) << c.name;
        // Disposal 1 leaves the picture in place, which a later frame that covers only a part
        // relies on.
        EXPECT_EQ(f.disposal, 1) << c.name;
        EXPECT_EQ(read[0].width, 80) << c.name;
        EXPECT_EQ(read[0].delay, 100) << c.name;
    }
}

TEST(WriteGif, LaterSizesAreResizedToTheFirstAndRestartWithAWholeFrame) {
    test_support::TempDir dir;
    const auto path = dir / "sizes.gif";
    // Both sizes have the same shape: 800 / 640 and 450 / 360 are each 1.25. The third frame has
    // the second's size, so it can again be stored as a changed rectangle.
    ASSERT_TRUE(write_frames({{test::moving_square(640, 360, 0), 0ns},
                              {test::moving_square(800, 450, 1), 100ms},
                              {test::moving_square(800, 450, 2), 200ms}},
                             path));
    const auto read = read_gif(path);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[1].width, 640);
    EXPECT_EQ(read[1].height, 360);
    EXPECT_EQ(read[1].transparent, -1);
    EXPECT_LT(read[2].width * read[2].height, 640 * 360);  // only the square moved
}

TEST(WriteGif, NoFramesAMissingFolderAndAnEarlyStop) {
    test_support::TempDir dir;
    auto none = write_frames({}, dir / "none.gif");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().text(), "no frames were captured");
    EXPECT_FALSE(std::filesystem::exists(dir / "none.gif"));
    // The folder "no" is never made, so the failure comes from creating the file, not from writing
    // to it.
    auto missing = write_frames({{plain(8, 8, 1), 0ns}}, dir / "no" / "x.gif");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "creating the GIF file");
    // A stop before anything was written ends quietly.
    EXPECT_TRUE(write_frames({{plain(8, 8, 1), 0ns}, {plain(8, 8, 2), 1s}}, dir / "stopped.gif", 0, std::nullopt, true));
    // The stopped run reports success, so the missing file has to be checked separately.
    EXPECT_FALSE(std::filesystem::exists(dir / "stopped.gif"));
}

// The file may grow only a few hundred bytes: a write fails part-way, the
// failure is reported, and the file is gone.
TEST(WriteGif, AFailingWriteLeavesNoFile) {
    test_support::TempDir dir;
    const auto path = dir / "full.gif";
    std::vector<CapturedFrame> frames;
    // The greys go up to 19 * 12 = 228 without wrapping, so no two frames are equal and each one
    // adds bytes towards the limit.
    for (int i = 0; i < 20; ++i) frames.push_back({plain(64, 64, std::uint8_t(i * 12)), i * 100ms});
    // The lambda is called on the spot so that the limit lives only as long as the write, not
    // during the checks below.
    auto written = [&] {
        test_support::FileSizeLimit limit(300);
        EXPECT_TRUE(limit.applied());
        return write_frames(std::move(frames), path);
    }();
    ASSERT_FALSE(written);
    // This text, unlike the one for a missing folder, shows that the file had been created before
    // the failure, so its absence below means it was removed.
    EXPECT_EQ(written.error().text(), "writing the GIF file");
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A desktop of few colours: a window with lines of "text", a pointer that
// moves and a box that fills in.
RgbaImage few_colour_desktop(std::uint32_t i) {
    // Six colours at most: the background, ink, paper, the box, and the pointer's black and white.
    RgbaImage img = plain(120, 90, 40);
    for (std::uint32_t y = 10; y < 80; ++y)
        for (std::uint32_t x = 20; x < 110; ++x) {
            std::uint8_t* p = img.at(x, y);
            const bool ink = y % 6 < 2 && (x * 7 + y) % 11 < 8;
            p[0] = p[1] = p[2] = ink ? 30 : 245;
        }
    // The box grows by 12 pixels a frame up to 72. Row 70 has no ink, as 70 % 6 is 4, so the box
    // covers plain paper.
    for (std::uint32_t x = 0; x < std::min(i, 6u) * 12; ++x) img.at(22 + x, 70)[2] = 200;  // the box fills in
    // The pointer is 6 pixels wide and high and moves 9 right and 5 down each time. It stays
    // inside the picture up to i = 12, where its last column is 118 of 119.
    const std::uint32_t px = 5 + i * 9, py = 8 + i * 5;
    for (std::uint32_t y = 0; y < 6; ++y)
        for (std::uint32_t x = 0; x <= y; ++x) {
            std::uint8_t* p = img.at(px + x, py + y);
            p[0] = p[1] = p[2] = x == y ? 255 : 0;
        }
    return img;
}

// With no more colours than the palette holds nothing is lost: every frame,
// drawn over what the earlier ones left, is the captured picture exactly.
TEST(WriteGif, ChangedRectanglesRecomposeTheFrames) {
    test_support::TempDir dir;
    std::vector<CapturedFrame> frames;
    for (std::uint32_t i = 0; i < 8; ++i) frames.push_back({few_colour_desktop(i), at_seconds(i * 0.1)});
    const auto path = dir / "desktop.gif";
    // The palette of 64 is far more than the picture's colours need, so any difference found below
    // comes from the rectangles or their transparency.
    ASSERT_TRUE(write_frames(frames, path, 0, std::nullopt, false, 64));
    const auto shown = play_gif(path);
    ASSERT_EQ(shown.size(), 8u);
    for (std::uint32_t i = 0; i < 8; ++i) {
        RgbaImage want = few_colour_desktop(i);
        // The largest difference is compared, not the mean, so that a single wrong pixel is enough
        // to fail.
        EXPECT_EQ(colour_error(shown[i], want).second, 0) << "frame " << i;
    }
    const auto read = read_gif(path);
    EXPECT_EQ(read[0].colours, 0);  // the first frame's colours are the global table
    for (std::size_t i = 1; i < read.size(); ++i) EXPECT_LT(read[i].width * read[i].height, 120 * 90) << i;
}

// Many colours, each palette size: every shown picture lies about as close
// to its frame as the frame's own palette would put it (quantised alone),
// and a pixel whose captured colour did not change keeps the colour shown.
TEST(WriteGif, ManyColoursStayWithinThePalettesError) {
    test_support::TempDir dir;
    for (const int palette : {64, 128, 256}) {
        std::vector<CapturedFrame> frames;
        for (std::uint32_t i = 0; i < 6; ++i) frames.push_back({test::moving_square(160, 120, i * 3), at_seconds(i * 0.1)});
        const auto path = dir / "many.gif";
        ASSERT_TRUE(write_frames(frames, path, 0, std::nullopt, false, palette));
        const auto shown = play_gif(path);
        ASSERT_EQ(shown.size(), frames.size()) << palette;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const RgbaImage& source = frames[i].image;
            // The yardstick: the same frame quantised with the same palette size, but with no
            // earlier frame to take into account.
            const GifFrame alone = quantize_gif_frame(source.pixels, 160, 120, palette);
            RgbaImage own = source;
            for (std::size_t p = 0; p < alone.indices.size(); ++p)
                std::copy_n(alone.palette[alone.indices[p]].begin(), 3, &own.pixels[p * 4]);
            // Leaves some room for pixels kept from earlier frames: where the frame's own palette
            // gives a mean error of 4, up to 5.5 is accepted.
            EXPECT_LE(colour_error(shown[i], source).first, colour_error(own, source).first * 1.25 + 0.5)
                << palette << " colours, frame " << i;
            if (i == 0) continue;
            for (std::uint32_t y = 0; y < 120; ++y)
                for (std::uint32_t x = 0; x < 160; ++x)
                    if (std::memcmp(source.at(x, y), frames[i - 1].image.at(x, y), 4) == 0) {
                        // Each frame may have another palette, so repainting an unchanged pixel
                        // could shift its colour and make still areas flicker. ASSERT stops at the
                        // first such pixel out of 19,200.
                        ASSERT_EQ(std::memcmp(shown[i].at(x, y), shown[i - 1].at(x, y), 4), 0)
                            << palette << " colours, frame " << i << " at " << x << "," << y;
                    }
        }
    }
}

// A frame whose change maps to the colours already shown paints nothing, and
// is still written, as one transparent pixel, so that its delay counts.
TEST(WriteGif, AFrameThatPaintsNothingKeepsItsDelay) {
    RgbaImage first = test::moving_square(160, 120, 0);
    for (std::uint32_t y = 60; y < 120; ++y)
        for (std::uint32_t x = 80; x < 160; ++x) std::memcpy(first.at(x, y), "\x5a\x5a\x5a\xff", 4);
    RgbaImage second = first;
    // The pixel lies inside the flat block filled above. With tolerance 0 the step from 0x5a to
    // 0x5b is a change, so the frame is not skipped as identical.
    second.at(120, 90)[0] += 1;  // within a flat area: the same palette entry
    test_support::TempDir dir;
    const auto path = dir / "nothing.gif";
    ASSERT_TRUE(write_frames({{first, 0ns}, {second, 300ms}, {test::moving_square(160, 120, 4), 700ms}}, path));
    const auto read = read_gif(path);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[1].left, 0);
    EXPECT_EQ(read[1].top, 0);
    EXPECT_EQ(read[1].width, 1);
    EXPECT_EQ(read[1].height, 1);
    EXPECT_EQ(read[1].transparent, 0);
    EXPECT_EQ(read[1].delay, 40);
    // The stamps of 0, 300 and 700 ms give 30 and 40. Had the second frame been merged into the
    // first, this would be 70.
    EXPECT_EQ(read[0].delay, 30);
}

// Pillow, an independent decoder: frame count, durations, looping and pixels.
TEST(WriteGif, PillowPlaysItAsRecorded) {
    constexpr std::uint32_t kW = 320, kH = 240, kFrames = 8;
    const auto path = test::artifact_path("pattern-320x240-15fps.gif");
    std::vector<CapturedFrame> frames;
    for (std::uint32_t i = 0; i < kFrames; ++i)
        frames.push_back({test::moving_square(kW, kH, i), at_seconds((2.0 * i + 1) / 30)});
    ASSERT_TRUE(write_frames(frames, path));

    test_support::TempDir dir;
    // Prints key=value lines for the checks below, and saves each frame as raw RGBA after seeking
    // to it, so the pixels compared are the composited ones.
    const std::string script = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
print("frames=%d" % im.n_frames)
print("loop=%s" % im.info.get("loop"))
durations = []
for i in range(im.n_frames):
    im.seek(i)
    durations.append(str(im.info["duration"]))
    open("%s/%d.rgba" % (sys.argv[2], i), "wb").write(im.convert("RGBA").tobytes())
print("durations=" + ",".join(durations))
)";
    const auto result = test::run_tool({"/usr/bin/python3", "-c", script, path.string(), dir.path().string()});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto info = test::key_values(result.out);
    EXPECT_EQ(info.at("frames"), std::to_string(kFrames));
    // A loop count of 0 means that the GIF repeats for ever.
    EXPECT_EQ(info.at("loop"), "0");
    // Pillow gives milliseconds. The stamps round to 3, 10, 17, 23, 30, 37, 43 and 50 hundredths,
    // and the last frame gets its half second.
    EXPECT_EQ(info.at("durations"), "70,70,60,70,70,60,70,500");
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        const auto bytes = test_support::read_bytes(dir / (std::to_string(i) + ".rgba"));
        const RgbaImage source = test::moving_square(kW, kH, i);
        ASSERT_EQ(bytes.size(), source.pixels.size());
        double difference = 0;
        // All four channels are averaged here, alpha included, so the bound of 3.0 is not on the
        // same scale as colour_error's mean.
        for (std::size_t b = 0; b < bytes.size(); ++b) difference += std::abs(int(bytes[b]) - int(source.pixels[b]));
        EXPECT_LT(difference / double(bytes.size()), 3.0) << "frame " << i;
    }
}

}  // namespace
}  // namespace kivo::recorder
