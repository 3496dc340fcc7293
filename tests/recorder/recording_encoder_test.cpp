// The encoder thread's outcomes: what it leaves in the folder and what it says.

#include <fstream>

#include <gtest/gtest.h>

#include "core/fatal.hpp"
#include "library/naming.hpp"
#include "recorder/recording.hpp"
#include "recorder/video_tools.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::recorder {
namespace {

using namespace std::chrono_literals;

// Runs the encoder thread's function on the test's own thread against a scripted capture thread,
// then checks the returned result and the folder it leaves. The helper `encode` reserves a path,
// opens a frame channel and gives its sender to `fake_capture`; the receiver, the shared flags and
// the capture thread's handle go to the encoder. The chosen ending reaches the encoder through the
// discard flag or the outcome of the capture thread. Two tests swap in a writer of their own to
// force a failed write and a name collision.
enum class CaptureEnd { Success, Error, Panic, DiscardAfterFrames };

// A capture thread that sends `frames` small pictures, then ends as told.
JoinHandle<Result<void>> fake_capture(FrameSender tx, std::shared_ptr<RecordingFlags> flags, int frames,
                                      CaptureEnd end) {
    // The sender moves into the closure, so the test keeps no live one that would hold the channel
    // open after the capture thread is done.
    return spawn("rec-capture", [tx = std::move(tx), flags, frames, end]() -> Result<void> {
        // Stamps follow the 10 fps clock given to the encoder: 50 ms, 150 ms, 250 ms and so on.
        for (int i = 0; i < frames; ++i)
            tx.send(CapturedFrame{test::moving_square(128, 96, std::uint32_t(i)), frame_time(std::uint64_t(i), 10)});
        // Set only after the last send, so the discard comes when frames are already on their way
        // to the writer.
        if (end == CaptureEnd::DiscardAfterFrames) flags->discard = true;
        if (end == CaptureEnd::Error) return fail(Error("the server said no").context("the screen could no longer be captured"));
        KIVO_CHECK(end != CaptureEnd::Panic, "capture broke");
        return {};
    });
}

// The reserved path is kept apart from the result, because a failed result carries no path to
// compare with.
struct Encoded {
    Result<RecordingSaved> result;
    std::filesystem::path reserved;
};

Encoded encode(const std::filesystem::path& folder, bool gif, int frames, CaptureEnd end,
               const RecordingWriters& writers = RecordingWriters::real()) {
    const std::filesystem::path reserved = library::unique_capture_path(folder, gif ? "gif" : "mp4");
    auto flags = std::make_shared<RecordingFlags>();
    auto [tx, rx] = frame_channel();
    // Members are initialised in order, so the capture thread already runs before the encoder is
    // called; the channel holds its first frames meanwhile.
    RecordingOutput output{std::move(rx), reserved, flags, fake_capture(std::move(tx), flags, frames, end), 64, 10, gif};
    return {recording_encoder_thread(std::move(output), writers), reserved};
}

// Sorted because directory order is unspecified. Dot files are listed too, so a hidden leftover
// would show.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(EncoderThread, SavesUnderTheReservedNameAndSaysWhyACaptureEndedEarly) {
    struct Case {
        const char* name;
        bool gif;
        CaptureEnd end;
        std::optional<std::string> warning;
    };
    const Case cases[] = {
        {"MP4, stopped by the user", false, CaptureEnd::Success, std::nullopt},
        {"GIF, stopped by the user", true, CaptureEnd::Success, std::nullopt},
        {"MP4 after the screen could no longer be captured", false, CaptureEnd::Error,
         "the screen could no longer be captured: the server said no"},
        {"GIF after a capture thread panic", true, CaptureEnd::Panic, "capture thread panicked"},
    };
    for (const Case& c : cases) {
        test_support::TempDir dir;
        const Encoded e = encode(dir.path(), c.gif, 6, c.end);
        ASSERT_TRUE(e.result) << c.name << ": " << e.result.error().full();
        EXPECT_EQ(e.result->path, e.reserved) << c.name;
        // An empty optional matches only an empty one, so a normal stop must carry no warning at
        // all.
        EXPECT_EQ(e.result->stopped_early, c.warning) << c.name;
        // The name checks alone would also pass for an empty file.
        EXPECT_GT(std::filesystem::file_size(e.reserved), 100u) << c.name;
        // No part file is left beside it.
        EXPECT_EQ(names_in(dir.path()), std::vector{e.reserved.filename().string()}) << c.name;
    }
}

TEST(EncoderThread, DiscardedOrFailedRecordingsLeaveNoPartFile) {
    struct Case {
        const char* name;
        bool gif;
        int frames;
        CaptureEnd end;
        std::string error;
    };
    const Case cases[] = {
        {"MP4 discarded after frames were written", false, 6, CaptureEnd::DiscardAfterFrames, kDiscardedText},
        {"GIF discarded after frames were written", true, 6, CaptureEnd::DiscardAfterFrames, kDiscardedText},
        {"MP4 stopped before the first frame", false, 0, CaptureEnd::Success, "no frames were captured"},
        {"GIF stopped before the first frame", true, 0, CaptureEnd::Success, "no frames were captured"},
    };
    for (const Case& c : cases) {
        test_support::TempDir dir;
        const Encoded e = encode(dir.path(), c.gif, c.frames, c.end);
        ASSERT_FALSE(e.result) << c.name;
        // A substring search, so context around the message is allowed.
        EXPECT_NE(e.result.error().full().find(c.error), std::string::npos) << c.name << ": " << e.result.error().full();
        // Nothing at all: the reservation was the part file.
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{}) << c.name;
    }
}

TEST(EncoderThread, AFailedGifIsNotLeftBehind) {
    test_support::TempDir dir;
    RecordingWriters writers = RecordingWriters::real();
    writers.gif = [](FrameReceiver frames, const std::filesystem::path& path, const std::atomic<bool>&, int) -> Result<void> {
        // Drains the channel until the sender is gone, so the capture thread can finish before the
        // write fails.
        while (frames.recv()) {}
        // The temporary stream closes at the end of this statement, so the half-written file is on
        // disk when the error returns.
        std::ofstream(path) << "GIF89a, half of it";
        return fail("writing the GIF file: the disk is full");
    };
    const Encoded e = encode(dir.path(), true, 3, CaptureEnd::Success, writers);
    ASSERT_FALSE(e.result);
    EXPECT_EQ(e.result.error().full(), "writing the GIF file: the disk is full");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{});
}

TEST(EncoderThread, AFileThatTookTheNameMeanwhileIsNeverReplaced) {
    test_support::TempDir dir;
    RecordingWriters writers = RecordingWriters::real();
    // Copied before the member is replaced; calling `writers.mp4` from inside the replacement
    // would recurse.
    auto real_mp4 = writers.mp4;
    std::filesystem::path squatter;
    writers.mp4 = [&](FrameReceiver frames, std::uint32_t fps, const std::filesystem::path& path,
                      const std::atomic<bool>& stop) {
        // The real writer finishes first, so the collision falls between writing the video and
        // giving it its final name.
        auto r = real_mp4(std::move(frames), fps, path, stop);
        // Someone else's file where the reservation was.
        squatter = path.parent_path() / path.filename().string().substr(1, path.filename().string().size() - 6);
        std::filesystem::remove(squatter);
        std::ofstream(squatter) << "someone else's";
        return r;
    };
    const Encoded e = encode(dir.path(), false, 4, CaptureEnd::Success, writers);
    ASSERT_TRUE(e.result) << e.result.error().full();
    // Confirms the name cut out of the writer's path: dropping one leading and five trailing
    // characters turns `.a.mp4.part` into `a.mp4`.
    EXPECT_EQ(squatter, e.reserved);
    EXPECT_NE(e.result->path, e.reserved);
    EXPECT_EQ(e.result->path.stem().string(), e.reserved.stem().string() + " (2)");
    std::ifstream kept(e.reserved);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "someone else's");
}

TEST(EncoderThread, TheWrittenMp4PlaysWithEveryFrame) {
    test_support::TempDir dir;
    const Encoded e = encode(dir.path(), false, 10, CaptureEnd::Success);
    ASSERT_TRUE(e.result);
    // With `-count_frames` ffprobe decodes the stream and counts what comes out, rather than
    // trusting the number in the header.
    const auto probe = test::run_tool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames",
                                       "-show_entries", "stream=codec_name,width,height,nb_read_frames", "-of",
                                       "default=noprint_wrappers=1", e.result->path.string()});
    const auto values = test::key_values(probe.out);
    EXPECT_EQ(values.at("codec_name"), "h264");
    EXPECT_EQ(values.at("width"), "128");
    EXPECT_EQ(values.at("height"), "96");
    // Ten frames are more than the channel's four places, so none may be lost while the writer
    // catches up.
    EXPECT_EQ(values.at("nb_read_frames"), "10");
}

}  // namespace
}  // namespace kivo::recorder
