/*
 * Opens GIFs built in memory and compares the frame list that results with the delays, sizes and
 * cuts put into the bytes. Frames come from write_gif or, where a test needs bytes of a special
 * shape, are put together by hand. The list is shared with a reader thread in background mode, so
 * tests using that mode wait for done to turn true before they count frames or read the duration.
 * The last test feeds the reader through a gate instead, to hold it at a known byte while the
 * video is dropped.
 */
#include "player/gif_video.hpp"

#include <condition_variable>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "player/gif_test_files.hpp"
#include "recorder/gif_writer.hpp"
#include "test_support/files.hpp"
#include "test_support/log_capture.hpp"
#include "test_support/process.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::player {
namespace {

using test::open_bytes;
using test::solid;
using test::write_gif;

// Copies the start times out under the list's mutex, so the result stays fixed even if a reader
// thread adds frames afterwards.
std::vector<double> starts(const GifVideo& video) {
    std::lock_guard lock(video.list->mutex);
    std::vector<double> out;
    for (const auto& [frame, start] : video.list->frames) out.push_back(start);
    return out;
}

// Locks for one read only, so wait_until can poll it while the reader takes the mutex between
// polls.
bool done(const GifVideo& video) {
    std::lock_guard lock(video.list->mutex);
    return video.list->done;
}

TEST(GifSource, DelaysBelowThreeCentisecondsLastTwo) {
    auto written = write_gif(8, 8, {solid(0, 0, 8, 8, 1, 0), solid(0, 0, 8, 8, 2, 1), solid(0, 0, 8, 8, 1, 2),
                                    solid(0, 0, 8, 8, 2, 3), solid(0, 0, 8, 8, 1, 150)});
    auto video = open_bytes(written.bytes);
    ASSERT_TRUE(video) << video.error().full();
    // Starts are running sums of the delays after the minimum is applied: 0, 1 and 2 centiseconds
    // count as 2 each and 3 stays 3, so the frames begin at 0, 2, 4, 6 and 9 centiseconds.
    const std::vector<double> expected = {0, 0.02, 0.04, 0.06, 0.09};
    const auto got = starts(**video);
    // Stops here on a wrong count, because the loop below indexes both vectors by it.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-9) << i;
    // The last frame's own delay counts too: 9 + 150 centiseconds make 1.59 s.
    EXPECT_NEAR((*video)->list->duration, 1.59, 1e-9);
    EXPECT_TRUE(done(**video));
    EXPECT_DOUBLE_EQ(gif_time_at(**video, 3), got[3]);
    // Index 5 is one past the last of the five frames; the answer is 0, not the end time.
    EXPECT_EQ(gif_time_at(**video, 5), 0.0);
}

TEST(GifSource, FirstFrameReadsOnlyTheFirst) {
    auto written = write_gif(8, 8, {solid(0, 0, 8, 8, 1, 7), solid(0, 0, 8, 8, 2)});
    auto video = open_bytes(written.bytes, GifLoad::FirstFrame);
    ASSERT_TRUE(video) << video.error().full();
    EXPECT_EQ(starts(**video).size(), 1u);
    // Only the first frame's 7 centiseconds count, and the list is done although the file holds a
    // second frame.
    EXPECT_NEAR((*video)->list->duration, 0.07, 1e-9);
    EXPECT_TRUE(done(**video));
}

TEST(GifSource, RefusalsAtOpen) {
    std::vector<std::uint8_t> no_frames = test::raw_header(4, 4);
    // 0x3B is the GIF trailer, so the file ends properly but holds no image.
    no_frames.push_back(0x3B);
    std::vector<std::uint8_t> empty_screen = test::raw_header(0, 100);
    test::append_raw_frame(empty_screen, 1, 1, 4);
    // Both sides fit the header's 16-bit fields, so a file can state this size; it comes to
    // 67,173,375 pixels.
    std::vector<std::uint8_t> huge_screen = test::raw_header(65535, 1025);
    test::append_raw_frame(huge_screen, 1, 1, 4);
    // An oversized first frame fails the open, since nothing before it could be shown.
    // FrameDataLimit covers the same excess in a later frame.
    std::vector<std::uint8_t> big_first = test::raw_header(4, 4);
    test::append_raw_frame(big_first, 1, 1, 50'000'000);
    const struct {
        std::vector<std::uint8_t> bytes;
        std::string error;
    } cases[] = {
        {{'P', 'N', 'G', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "not a readable GIF"},
        {no_frames, "the GIF has no frames"},
        {empty_screen, "can't show a 0×100 GIF"},
        {huge_screen, "can't show a 65535×1025 GIF"},
        {big_first, "a GIF frame's data passes 50000000 bytes"},
    };
    for (const auto& c : cases) {
        auto video = open_bytes(c.bytes);
        ASSERT_FALSE(video) << c.error;
        EXPECT_EQ(video.error().text(), c.error);
    }
    auto missing = open_gif_video("/nonexistent/kivo.gif", GifLoad::Whole);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "can't open /nonexistent/kivo.gif");
    // text() gives the outer message alone; the chain must also carry a deeper cause.
    EXPECT_GT(missing.error().chain().size(), 1u);
}

// Each frame's compressed data may take 50,000,000 bytes (the code size byte
// counted); a later frame past it ends the reading with what came before.
TEST(GifSource, FrameDataLimit) {
    // The sizes lie on either side of the limit: 49,999,999 bytes and the code size byte make
    // exactly 50,000,000 and fit, while one byte more does not.
    for (std::size_t data : {49'999'999u, 50'000'000u}) {
        std::vector<std::uint8_t> bytes = test::raw_header(4, 4);
        test::append_raw_frame(bytes, 1, 1, 4);
        test::append_raw_frame(bytes, 1, 1, data);
        // Must exist before the open, which is when the warning may be logged.
        test_support::LogCapture log("kivo::player");
        auto video = open_bytes(std::move(bytes));
        ASSERT_TRUE(video) << video.error().full();
        const bool fits = data + 1 <= 50'000'000;
        EXPECT_EQ(starts(**video).size(), fits ? 2u : 1u);
        if (fits) {
            EXPECT_EQ((*video)->list->frames[1].first->data.size(), 50'000'000u);
            EXPECT_EQ(log.text(), "");
        } else {
            EXPECT_EQ(log.text(), "warning kivo::player: test.gif is cut short: a GIF frame's data passes 50000000 bytes\n");
        }
        EXPECT_TRUE(done(**video));
    }
}

// A file of more frames than the list takes is read up to the limit.
TEST(GifSource, FrameCountLimit) {
    std::vector<std::uint8_t> bytes = test::raw_header(4, 4);
    bytes.reserve(bytes.size() + (kMaxGifFrames + 1) * 13);
    // Runs up to and including kMaxGifFrames, so the file has exactly one frame too many.
    for (std::size_t i = 0; i <= kMaxGifFrames; ++i) test::append_raw_frame(bytes, 1, 1, 0);
    test_support::LogCapture log("kivo::player");
    auto video = open_bytes(std::move(bytes));
    ASSERT_TRUE(video) << video.error().full();
    EXPECT_EQ((*video)->list->frames.size(), kMaxGifFrames);
    EXPECT_EQ(log.text(), "warning kivo::player: test.gif is cut short: it has more than 1048576 frames\n");
}

// Six frames cut inside the fifth: four play, the rest is reported.
TEST(GifSource, FileCutInFifthFrame) {
    std::vector<kivo::GifFrame> frames;
    for (std::uint8_t i = 0; i < 6; ++i) frames.push_back(solid(i, i, 10, 10, std::uint8_t(1 + i % 3)));
    auto written = write_gif(16, 16, frames);
    // The middle between the end of the fourth frame and the end of the fifth lies inside the
    // fifth.
    const std::size_t cut = (written.frame_ends[3] + written.frame_ends[4]) / 2;
    std::vector<std::uint8_t> bytes(written.bytes.begin(), written.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    for (GifLoad load : {GifLoad::Whole, GifLoad::Background}) {
        test_support::LogCapture log("kivo::player");
        auto video = open_bytes(bytes, load);
        ASSERT_TRUE(video) << video.error().full();
        // In background mode the count could still be growing; waiting first makes both modes
        // comparable.
        ASSERT_TRUE(test_support::wait_until([&] { return done(**video); }));
        EXPECT_EQ(starts(**video).size(), 4u);
        EXPECT_EQ(test::play(**video).size(), 4u);
        EXPECT_NE(log.text().find("warning kivo::player: test.gif is cut short: "), std::string::npos) << log.text();
    }
}

TEST(GifSource, BackgroundReaderKeepsCheckpointsOfTheCanvas) {
    // 32 × 32: each full frame costs 1,024 + 4,096 against a budget of 8,192,
    // so from the second frame on (the first is drawn before the reader
    // starts), every second frame leaves a checkpoint.
    std::vector<kivo::GifFrame> frames;
    for (std::size_t i = 0; i < 40; ++i) {
        frames.push_back(solid(0, 0, 32, 32));
        // The pattern moves on by one index per frame, so neighbouring frames differ and a
        // checkpoint can't pass for the one next to it.
        for (std::size_t k = 0; k < frames.back().indices.size(); ++k)
            frames.back().indices[k] = std::uint8_t((k / 7 + i) % 4);
    }
    auto written = write_gif(32, 32, frames);
    auto video = open_bytes(written.bytes, GifLoad::Background);
    ASSERT_TRUE(video) << video.error().full();
    ASSERT_TRUE(test_support::wait_until([&] { return done(**video); }));
    const auto pictures = test::play(**video);
    ASSERT_EQ(pictures.size(), 40u);
    std::lock_guard lock((*video)->list->mutex);
    // Frames 1 and 2 together cost 10,240, past the 8,192 budget, so frame 2 leaves the first
    // checkpoint, then 4, 6 and so on to 38. Frame 39 alone costs 5,120 and leaves none.
    ASSERT_EQ((*video)->list->checkpoints.size(), 19u);
    for (std::size_t i = 0; i < 19; ++i) {
        const GifCheckpoint& c = (*video)->list->checkpoints[i];
        EXPECT_EQ(c.frame, 2 * i + 2);
        EXPECT_EQ(c.canvas->image.pixels, pictures[c.frame].pixels) << i;
    }
}

TEST(GifSource, SingleFrameForThePlayer) {
    auto written = write_gif(8, 8, {solid(0, 0, 8, 8, 1, 1)});
    auto video = open_bytes(written.bytes, GifLoad::Background);
    ASSERT_TRUE(video) << video.error().full();
    // Done must turn true even though nothing follows the first frame.
    ASSERT_TRUE(test_support::wait_until([&] { return done(**video); }));
    EXPECT_EQ(starts(**video), std::vector<double>{0.0});
    EXPECT_NEAR((*video)->list->duration, 0.02, 1e-9);
}

// The reader holds the list only weakly: dropping the video ends it at its
// next frame instead of reading the rest of the file.
TEST(GifSource, ReaderThreadEndsWhenTheListIsDropped) {
    std::vector<kivo::GifFrame> frames;
    for (int i = 0; i < 200; ++i) frames.push_back(solid(0, 0, 8, 8, std::uint8_t(1 + i % 3)));
    auto written = write_gif(8, 8, frames);
    // Shared by the test and the input function; the mutex guards the fields while the reader
    // runs.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        bool waiting = false;  // the reader has asked for bytes past the hold
        std::vector<std::uint8_t> bytes;
        std::size_t at = 0, hold_at = 0;
    };
    auto gate = std::make_shared<Gate>();
    gate->bytes = written.bytes;
    gate->hold_at = written.frame_ends[1] + 1;  // inside the third frame
    GifInput input = [gate](std::span<std::uint8_t> out) {
        std::unique_lock lock(gate->mutex);
        gate->waiting = gate->at >= gate->hold_at && !gate->open;
        // The predicate is checked before sleeping, so a gate opened earlier lets the read
        // straight through.
        gate->changed.wait(lock, [&] { return gate->open || gate->at < gate->hold_at; });
        // While the gate is shut, a read that would cross the hold is cut short at it, and the
        // next call blocks.
        const std::size_t end = gate->open ? gate->bytes.size() : gate->hold_at;
        const std::size_t n = std::min(out.size(), end - gate->at);
        std::copy_n(gate->bytes.begin() + static_cast<std::ptrdiff_t>(gate->at), n, out.begin());
        gate->at += n;
        return n;
    };
    auto video = open_gif_stream(std::move(input), "gated.gif", GifLoad::Background);
    ASSERT_TRUE(video) << video.error().full();
    // Weak, so that the test itself doesn't keep the list alive.
    std::weak_ptr<GifFrameList> list = (*video)->list;
    ASSERT_TRUE(test_support::wait_until([&] {
        std::lock_guard lock(gate->mutex);
        return gate->waiting;
    }));
    video->reset();
    EXPECT_FALSE(list.expired());  // the reader is inside a frame, holding the list for it
    {
        std::lock_guard lock(gate->mutex);
        gate->open = true;
    }
    gate->changed.notify_all();
    // The input function holds the other reference to the gate, so a count of 1 means the reader
    // has let go of its input. Only then can the list's end be checked without a race.
    ASSERT_TRUE(test_support::wait_until([&] { return gate.use_count() == 1; }));
    EXPECT_TRUE(list.expired());
    // The end of the eleventh frame leaves room for bytes fetched ahead, yet is far short of the
    // 200 frames.
    EXPECT_LT(gate->at, written.frame_ends[10]);
}

}  // namespace
}  // namespace kivo::player
