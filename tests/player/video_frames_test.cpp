// The frames the playback thread plays come from the video itself: its
// frame table or frame list, and pictures from its own decoder.

#include <thread>

#include <gtest/gtest.h>

#include "gif_test_files.hpp"
#include "player/playback.hpp"
#include "player/video_source.hpp"
#include "test_support/process.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::player {
namespace {

TEST(VideoFrames, AGifsFramesComeFromItsListAndDecodeAsComposited) {
    const auto written = test::write_gif(
        8, 8, {test::solid(0, 0, 8, 8, 1, 10), test::solid(2, 2, 4, 4, 2, 25), test::solid(0, 0, 3, 3, 3, 5)});
    auto gif = test::open_bytes(written.bytes);
    ASSERT_TRUE(gif) << gif.error().full();
    const std::vector<RgbaImage> expected = test::play(**gif);
    auto frames = video_frames(VideoSource(*gif));

    EXPECT_EQ(frames->count(), 3u);
    EXPECT_TRUE(frames->complete());
    // The list's delays are in hundredths of a second: 10 + 25 + 5 = 40, so 0.40 s. Frame 2 starts
    // once the first two have run, at 0.35 s.
    EXPECT_DOUBLE_EQ(frames->length(), 0.40);
    EXPECT_DOUBLE_EQ(frames->time(2), 0.35);
    // An index equal to the count is past the end and gives 0.0 here, where decode(3) below gives
    // an error.
    EXPECT_EQ(frames->time(3), 0.0);
    // Out of order on purpose: frame 2 comes first, before the frames it is drawn over, and 0 then
    // goes backwards.
    for (const std::size_t i : {2, 0, 1}) {
        SCOPED_TRACE(i);
        auto picture = frames->decode(i);
        ASSERT_TRUE(picture) << picture.error().full();
        ASSERT_TRUE(*picture);
        EXPECT_EQ(**picture, expected[i]);
    }
    auto missing = frames->decode(3);
    EXPECT_FALSE(missing);
}

// A real H.264 video played by the thread on the real clock, Play to its end.
TEST(VideoFrames, AnMp4PlaysToItsEndOnThePlaybackThread) {
    test_support::TempDir dir;
    const auto path = dir.path() / "clip.mp4";
    // Twelve frames at 10 per second make 1.2 s, and frame 7 starts at 0.7 s.
    const auto made = test_support::run_process(
        {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=96x64:rate=10", "-frames:v", "12", "-c:v",
         "libx264", "-pix_fmt", "yuv420p", "-bf", "0", "-g", "5", path.string()},
        "/dev/null", test_support::Output::CollectBoth);
    ASSERT_EQ(made.status, 0) << made.err;
    auto source = VideoSource::open(path, GifLoad::Whole);
    ASSERT_TRUE(source) << source.error().full();
    auto frames = video_frames(std::move(*source));
    EXPECT_EQ(frames->count(), 12u);
    EXPECT_TRUE(frames->complete());
    EXPECT_NEAR(frames->length(), 1.2, 1e-9);
    EXPECT_NEAR(frames->time(7), 0.7, 1e-9);

    auto slot = std::make_shared<FrameSlot>();
    auto [sender, receiver] = channel<PlayerCommand>();
    // The thread owns the receiver and the frames and shares the slot. The clock goes by std::cref
    // because std::thread copies its arguments.
    std::thread thread(playback_thread, std::move(receiver), std::move(frames), slot, Waker(), std::cref(clock()));
    sender.send(PlayerCommand::play());
    int pictures = 0;
    std::optional<std::string> error;
    const bool ended = test_support::wait_until([&] {
        std::lock_guard lock(slot->mutex);
        if (slot->picture) {
            EXPECT_EQ(slot->picture->width, 96u);
            EXPECT_EQ(slot->picture->height, 64u);
            ++pictures;
            slot->picture.reset();
        }
        if (slot->error) error = slot->error;
        // Not playing is also true before Play has been handled, so the position must count too:
        // the last frame starts at 1.1 and ends at 1.2.
        return !slot->playing && slot->position > 1.1;
    });
    // EXPECT rather than ASSERT: returning before the join would destroy a joinable std::thread,
    // which terminates the program.
    EXPECT_TRUE(ended);
    EXPECT_EQ(error, std::nullopt);
    // The slot holds one picture at a time and is only looked at now and then, so the number seen
    // depends on timing.
    EXPECT_GE(pictures, 1);
    {
        std::lock_guard lock(slot->mutex);
        EXPECT_NEAR(slot->position, 1.2, 1e-9);
        EXPECT_NEAR(slot->duration, 1.2, 1e-9);
    }
    { [[maybe_unused]] auto gone = std::move(sender); }
    // The sender died in the scope above. No stop command is sent, so the closed channel is what
    // lets the thread end and this join return.
    thread.join();
}

}  // namespace
}  // namespace kivo::player
