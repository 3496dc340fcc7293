// GIFs from our own writer and from ffmpeg read frame for frame as Pillow,
// an independent decoder, composites them.

#include <atomic>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "player/gif_test_files.hpp"
#include "player/gif_video.hpp"
#include "recorder/gif_writer.hpp"
#include "recorder/video_tools.hpp"
#include "test_support/files.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::player {
namespace {

struct PillowFrames {
    std::vector<std::vector<std::uint8_t>> pixels;
    std::vector<int> durations;  // milliseconds
};

// The script writes each composited frame to a numbered file and prints its duration on a line of
// its own, so the number of lines read so far names the next file.
PillowFrames pillow_frames(const std::filesystem::path& path) {
    test_support::TempDir dir;
    const std::string script = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
for i in range(im.n_frames):
    im.seek(i)
    print(im.info.get("duration", 0))
    open("%s/%d.rgba" % (sys.argv[2], i), "wb").write(im.convert("RGBA").tobytes())
)";
    const auto result = recorder::test::run_tool({"/usr/bin/python3", "-c", script, path.string(), dir.path().string()});
    EXPECT_EQ(result.status, 0) << result.err;
    PillowFrames out;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        // The pixels must be read before the duration is added: durations.size() is still this
        // frame's index here, 0 for the first line.
        out.pixels.push_back(test_support::read_bytes(dir.path() / (std::to_string(out.durations.size()) + ".rgba")));
        out.durations.push_back(std::stoi(line));
    }
    return out;
}

// Fully transparent pixels compare equal whatever their colour.
std::size_t differing_pixels(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    std::size_t differing = 0;
    // Stops at the end of the shorter buffer; the caller compares the sizes itself.
    for (std::size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
        if (a[i + 3] == 0 && b[i + 3] == 0) continue;
        differing += !std::equal(a.begin() + long(i), a.begin() + long(i) + 4, b.begin() + long(i));
    }
    return differing;
}

// Returns our pictures even when a comparison failed, and none when the file does not open, so
// callers check the count before indexing.
std::vector<RgbaImage> expect_as_pillow_reads(const std::filesystem::path& path) {
    auto video = open_gif_video(path, GifLoad::Whole);
    EXPECT_TRUE(video) << video.error().full();
    if (!video) return {};
    const auto ours = test::play(**video);
    const auto pillow = pillow_frames(path);
    EXPECT_EQ(ours.size(), pillow.pixels.size());
    // Bounded by both lists, so a differing frame count is reported above without reading past the
    // end of either.
    for (std::size_t i = 0; i < ours.size() && i < pillow.pixels.size(); ++i) {
        EXPECT_EQ(ours[i].pixels.size(), pillow.pixels[i].size()) << "frame " << i;
        EXPECT_EQ(differing_pixels(ours[i].pixels, pillow.pixels[i]), 0u) << path.filename() << " frame " << i;
        const double start = (*video)->list->frames[i].second;
        // A frame lasts until the next one starts, and the last until the end of the whole
        // animation.
        const double end = i + 1 < ours.size() ? (*video)->list->frames[i + 1].second : (*video)->list->duration;
        // Our intervals are never expected below 20 ms: a frame Pillow reports as 0 or 10 ms must
        // last 20 here, while one of 100 ms stays at 100.
        EXPECT_NEAR((end - start) * 1000, std::max(pillow.durations[i], 20), 0.5) << "frame " << i;
    }
    return ours;
}

TEST(GifSourceTools, OurRecordingsReadBackFrameForFrame) {
    constexpr std::uint32_t kW = 160, kH = 120, kFrames = 10;
    const auto path = recorder::test::artifact_path("player-moving-square.gif");
    auto channel = recorder::frame_channel();
    std::atomic<bool> stop{false};
    // Starts as a failure, so the check after the join passes only if the writer has stored a
    // success.
    Result<void> written = fail("not run");
    std::thread writer([&, in = std::move(channel.receiver)]() mutable {
        written = recorder::write_gif(std::move(in), path, stop, 256, 0);
    });
    // Frames are stamped 100 ms apart, from 0 to 900 ms.
    for (std::uint32_t i = 0; i < kFrames; ++i)
        channel.sender.send({recorder::test::moving_square(kW, kH, i), std::chrono::milliseconds(100 * i)});
    // Replacing the sender drops the old one, which tells the writer that no more frames will
    // come; without this the join could wait forever.
    channel.sender = recorder::FrameSender();
    writer.join();
    ASSERT_TRUE(written) << written.error().full();

    const auto ours = expect_as_pillow_reads(path);
    ASSERT_EQ(ours.size(), kFrames);
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        const RgbaImage source = recorder::test::moving_square(kW, kH, i);
        double difference = 0;
        // The palette cannot hold every colour exactly, so the mean difference per byte is bounded
        // instead of demanding equality. With 160 × 120 × 4 = 76,800 bytes, the sum must stay
        // below 307,200.
        for (std::size_t b = 0; b < source.pixels.size(); ++b) difference += std::abs(int(ours[i].pixels[b]) - int(source.pixels[b]));
        EXPECT_LT(difference / double(source.pixels.size()), 4.0) << "frame " << i;
    }
}

TEST(GifSourceTools, FfmpegGifsReadAsPillowReadsThem) {
    // The cases vary what the encoder writes: its default palette, a palette generated from the
    // frames themselves, and a picture with both sides odd, 77 × 53.
    const struct {
        std::string name;
        std::vector<std::string> filter;
    } cases[] = {
        {"ffmpeg-testsrc.gif", {}},
        {"ffmpeg-palette.gif", {"-vf", "split[a][b];[a]palettegen[p];[b][p]paletteuse"}},
        {"ffmpeg-odd-size.gif", {"-vf", "crop=77:53:3:5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = recorder::test::artifact_path(c.name);
        std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=96x64:rate=10:duration=1.2"};
        argv.insert(argv.end(), c.filter.begin(), c.filter.end());
        argv.push_back(path.string());
        const auto made = recorder::test::run_tool(argv);
        ASSERT_EQ(made.status, 0) << made.err;
        // 1.2 s at 10 frames a second makes 12 frames.
        EXPECT_EQ(expect_as_pillow_reads(path).size(), 12u);
    }
}

}  // namespace
}  // namespace kivo::player
