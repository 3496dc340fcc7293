// Exports as the player starts them: on their own thread, with the real
// decoder, polled until they are done.

#include <algorithm>
#include <fstream>
#include <numeric>

#include <gtest/gtest.h>

#include "player/export.hpp"
#include "player/export_test_support.hpp"
#include "player/export_thread.hpp"

namespace kivo::player {
namespace {

using namespace export_test;
using namespace std::chrono_literals;

// Gives each test a temporary directory that holds a copy of the source. Exports land beside that
// copy, so a test can list the directory to see what a failed export left behind.
class ExportDecoded : public ::testing::Test {
protected:
    ExportStatus run(const fs::path& source, const std::string& name, double in, double out, std::uint8_t quality) {
        source_ = dir_ / name;
        fs::copy_file(source, source_);
        // The waker is a default one, so the test learns of progress by polling rather than by
        // being woken.
        ExportHandle handle = start_export({source_, in, out, quality}, Waker{});
        ExportStatus status = export_status::Running{};
        const bool done = test_support::wait_until(
            [&] {
                status = poll_export(handle);
                // Polling ends at the first status other than Running, and that status is the one
                // returned. If five minutes pass first, the check below fails and Running is
                // returned.
                return !std::holds_alternative<export_status::Running>(status);
            },
            5min);
        EXPECT_TRUE(done);
        // Kept for a person to look at.
        if (const auto* s = std::get_if<export_status::Saved>(&status)) {
            const fs::path kept = fs::path(KIVO_ARTIFACTS_DIR) / "export";
            fs::create_directories(kept);
            fs::copy_file(s->path, kept / (name + "-copy" + s->path.extension().string()),
                          fs::copy_options::overwrite_existing);
        }
        return status;
    }

    test_support::TempDir dir_;
    fs::path source_;
};

// Every frame of a 96×64 file as ffmpeg decodes it, RGB.
std::vector<std::string> rgb_frames(const fs::path& file) {
    const std::string all =
        run_process({"ffmpeg", "-v", "error", "-i", file.string(), "-f", "rawvideo", "-pix_fmt", "rgb24", "-"}).out;
    // A frame is 96 × 64 × 3 = 18432 bytes, and raw video has no headers between frames, so the
    // output can be cut at fixed steps. The loop drops an incomplete tail, and empty output gives
    // no frames.
    constexpr std::size_t kFrameBytes = 96 * 64 * 3;
    std::vector<std::string> frames;
    for (std::size_t at = 0; at + kFrameBytes <= all.size(); at += kFrameBytes)
        frames.push_back(all.substr(at, kFrameBytes));
    return frames;
}

// For each frame of the copy, the source frame it looks most like.
std::vector<std::size_t> closest_source_frames(const fs::path& copy, const fs::path& source) {
    const auto ours = rgb_frames(copy), theirs = rgb_frames(source);
    std::vector<std::size_t> closest;
    for (const std::string& x : ours) {
        std::vector<std::uint64_t> distance;
        for (const std::string& y : theirs) {
            std::uint64_t d = 0;
            // Both frames have the same fixed length, so i is valid in y as well. The bytes go
            // through uint8_t first because char may be signed: 0xff would otherwise count as -1
            // and lie next to black instead of farthest from it.
            for (std::size_t i = 0; i < x.size(); ++i)
                d += std::uint64_t(std::abs(int(std::uint8_t(x[i])) - int(std::uint8_t(y[i]))));
            distance.push_back(d);
        }
        // On a tie min_element returns the first, so two identical source frames both resolve to
        // the lower index.
        closest.push_back(std::size_t(std::min_element(distance.begin(), distance.end()) - distance.begin()));
    }
    return closest;
}

TEST_F(ExportDecoded, TrimmedMp4CopyHoldsTheSourcesFrames) {
    const ExportStatus status = run(Sources::mp4(), "clip.mp4", 0.5, 1.5, kSameFormat);
    const auto* s = saved(status);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->frames_left_out, 0u);
    auto p = probe(s->path);
    EXPECT_EQ(p["width"], "96");
    EXPECT_EQ(p["height"], "64");
    // One second at 30 fps gives 30 frames. The comparison of frame indexes further down is
    // stricter, as it accepts exactly 30.
    EXPECT_NEAR(std::stoi(p["nb_read_frames"]), 30, 1);
    EXPECT_NEAR(std::stod(p["duration"]), 1.0, 1.0 / 30 + 1e-6);
    // Re-encoded, so alike rather than equal: frames 15 to 44 of the source, in order.
    std::vector<std::size_t> expected(30);
    // The range starts at 0.5 × 30 = frame 15. Frame 45 starts right at 1.5 s, the end of the
    // range, and is left out, so 44 is the last.
    std::iota(expected.begin(), expected.end(), std::size_t(15));
    EXPECT_EQ(closest_source_frames(s->path, source_), expected);
}

TEST_F(ExportDecoded, Mp4ToSmallGifIsNarrowedAndThinned) {
    const ExportStatus status = run(Sources::mp4_1080(), "wide.mp4", 0.0, 1.0, 0);
    const auto* s = saved(status);
    ASSERT_TRUE(s);
    // Quality 0 means at most 10 frames per second and a width of 640: one second gives 10 frames,
    // and 1920 × 1080 shrinks to 640 × 360.
    EXPECT_EQ(pil_gif(s->path), "10 640 360 1000\n");
}

TEST_F(ExportDecoded, GifTrimmedCopyKeepsItsFramesAndTiming) {
    const ExportStatus status = run(Sources::gif(), "anim.gif", 0.5, 1.5, kSameFormat);
    const auto* s = saved(status);
    ASSERT_TRUE(s);
    EXPECT_EQ(pil_gif(s->path), "10 64 48 1000\n");
}

TEST_F(ExportDecoded, BFramesAreRefused) {
    const ExportStatus status = run(Sources::b_frames(), "b.mp4", 0.0, 1.0, kSameFormat);
    EXPECT_EQ(failed_text(status), std::string("Saving failed: ") + kBFramesRefused);
    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(dir_.path())) left.push_back(e.path());
    // With just the source copy left, a refused export has neither an output nor a partial file
    // behind it.
    EXPECT_EQ(left, std::vector<fs::path>{source_});
}

}  // namespace
}  // namespace kivo::player

namespace kivo::player {
namespace {

using namespace export_test;

// Overwrites the given frames' samples with bytes no decoder takes.
void break_samples(const fs::path& mp4, const std::vector<std::size_t>& frames) {
    auto video = VideoSource::open(mp4, GifLoad::Whole);
    ASSERT_TRUE(video) << video.error().full();
    // The frame table gives the byte offset and size of each sample in the file, so single frames
    // can be hit without parsing the container again.
    std::vector<FrameEntry> entries = video->mp4()->frames;
    // Opening for both reading and writing keeps the existing contents; with out alone the file
    // would be truncated.
    std::fstream file(mp4, std::ios::in | std::ios::out | std::ios::binary);
    for (std::size_t i : frames) {
        file.seekp(std::streamoff(entries.at(i).offset));
        // The junk is exactly as long as the sample it replaces, so neighbouring samples and the
        // offsets in the table stay valid.
        const std::string junk(entries.at(i).size, '\xff');
        file.write(junk.data(), std::streamsize(junk.size()));
    }
}

TEST_F(ExportDecoded, DamagedFramesAreLeftOutAndCounted) {
    // The damaged file is made in a directory of its own, because run() copies its source into
    // dir_ under the same name and copy_file fails if the target exists.
    test_support::TempDir made;
    const fs::path damaged = made / "damaged.mp4";
    fs::copy_file(Sources::mp4_gop10(), damaged);
    // Frames 23 to 29 depend on 22; 30 starts afresh.
    break_samples(damaged, {22});
    const ExportStatus status = run(damaged, "damaged.mp4", 0.5, 1.5, kSameFormat);
    const auto* s = saved(status);
    ASSERT_TRUE(s);
    // Frame 22 and the seven that depend on it, 23 to 29, make eight. All of them lie in the kept
    // range of 15 to 44.
    EXPECT_EQ(s->frames_left_out, 8u);
    EXPECT_EQ(saved_notice(*s),
              fmt::format("Saved {} — 8 frames failed to decode and were left out", s->path.filename().string()));
    // The frames before stand in for the ones left out: the copy still lasts the range.
    EXPECT_NEAR(std::stod(probe(s->path)["duration"]), 1.0, 1.0 / 30 + 1e-6);
}

TEST_F(ExportDecoded, NoFrameDecodingFails) {
    test_support::TempDir made;
    const fs::path damaged = made / "damaged.mp4";
    fs::copy_file(Sources::mp4_gop10(), damaged);
    // Breaks the first frame of each group of ten. The range of 15 to 44 draws on the groups
    // starting at 10, 20, 30 and 40, so nothing in it can be decoded, and frame 44 is the last to
    // fail.
    break_samples(damaged, {0, 10, 20, 30, 40, 50});
    const ExportStatus status = run(damaged, "damaged.mp4", 0.5, 1.5, kSameFormat);
    // Caused by the last frame's failure, in the decoder's words.
    const std::string text = failed_text(status);
    EXPECT_TRUE(text.starts_with("Saving failed: none of the video's frames could be decoded: frame 44 ")) << text;
    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(dir_.path())) left.push_back(e.path());
    EXPECT_EQ(left, std::vector<fs::path>{source_});
}

}  // namespace
}  // namespace kivo::player
