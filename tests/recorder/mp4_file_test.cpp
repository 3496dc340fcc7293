// Written MP4 files checked by ffprobe and ffmpeg, and read back through
// Kivo's own decoder.

#include <cmath>
#include <span>
#include <thread>

#include <gtest/gtest.h>

#include "test_support/access_units.hpp"
#include "test_support/files.hpp"
#include "h264/decoder.hpp"
#include "h264/nal.hpp"
#include "h264/yuv.hpp"
#include "recorder/mp4_writer.hpp"
#include "recorder/video_tools.hpp"

namespace kivo::recorder {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Recording {
    std::uint32_t width, height, fps, frames;
    // Seconds of each frame; empty: recording stamps (2i + 1) / (2 fps). A
    // view of a fixed table, so that the test's table of cases owns nothing.
    std::span<const double> times;
};

std::filesystem::path write_recording(const std::string& name, const Recording& r) {
    const auto path = test::artifact_path(name);
    auto channel = frame_channel();
    std::atomic<bool> stop{false};
    Result<std::optional<Error>> result = fail("not run");
    std::thread writer([&, frames = std::move(channel.receiver)]() mutable {
        result = write_mp4(std::move(frames), r.fps, path, stop, false);
    });
    for (std::uint32_t i = 0; i < r.frames; ++i) {
        const double t = r.times.empty() ? (2.0 * i + 1) / (2.0 * r.fps) : r.times[i];
        channel.sender.send({test::moving_square(r.width, r.height, i), std::chrono::nanoseconds(std::llround(t * 1e9))});
    }
    channel.sender = FrameSender();
    writer.join();
    EXPECT_TRUE(result) << result.error().full();
    if (result) {
        EXPECT_FALSE(result->has_value());
    }
    return path;
}

std::map<std::string, std::string> probe(const std::filesystem::path& path) {
    const auto result = test::run_tool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                        "-show_entries",
                                        "stream=codec_name,profile,width,height,nb_read_frames,r_frame_rate,"
                                        "color_space,color_range,color_primaries,color_transfer,duration",
                                        "-of", "default=noprint_wrappers=1", path.string()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    return test::key_values(result.out);
}

void expect_plays_cleanly(const std::filesystem::path& path) {
    const auto result = test::run_tool({"ffmpeg", "-v", "error", "-xerror", "-i", path.string(), "-f", "null", "-"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "") << path;
}

// The key-frame table names exactly the samples that hold an IDR picture;
// players seek by it.
void expect_key_frames_listed(const std::filesystem::path& path, std::size_t at_least) {
    const Bytes file = test_support::read_bytes(path);
    test::Mp4Samples samples;
    test::read_sample_boxes(file, samples);
    ASSERT_FALSE(samples.sizes.empty());
    ASSERT_EQ(samples.offsets.size(), samples.sizes.size());
    const auto idr = test::idr_samples(file, samples);
    ASSERT_GE(idr.size(), at_least);
    EXPECT_EQ(idr.front(), 1u);
    EXPECT_EQ(samples.sync, idr);
}

TEST(Mp4File, PatternRecordingsPassFfprobe) {
    struct Case {
        const char* name;
        Recording recording;
        std::uint32_t width;
        std::string frames, rate, duration;
    };
    static constexpr double kGapTimes[] = {0.05, 0.55};
    const Case cases[] = {
        {"pattern-64x64-30fps.mp4", {64, 64, 30, 45, {}}, 64, "45", "30/1", "1.500000"},
        {"pattern-1917x1080-1fps.mp4", {1917, 1080, 1, 3, {}}, 1916, "3", "1/1", "3.000000"},
        // A frame at 0.05 s and the next at 0.55 s: the gap is filled with repeats.
        {"gap-64x64-10fps.mp4", {64, 64, 10, 2, kGapTimes}, 64, "6", "10/1", "0.600000"},
        // A key frame every two seconds: three of them.
        {"keys-64x64-10fps.mp4", {64, 64, 10, 45, {}}, 64, "45", "10/1", "4.500000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = write_recording(c.name, c.recording);
        const auto info = probe(path);
        EXPECT_EQ(info.at("codec_name"), "h264");
        EXPECT_EQ(info.at("profile"), "High");
        EXPECT_EQ(info.at("width"), std::to_string(c.width));
        EXPECT_EQ(info.at("height"), std::to_string(c.recording.height));
        EXPECT_EQ(info.at("nb_read_frames"), c.frames);
        EXPECT_EQ(info.at("r_frame_rate"), c.rate);
        EXPECT_EQ(info.at("duration"), c.duration);
        EXPECT_EQ(info.at("color_space"), "bt709");
        EXPECT_EQ(info.at("color_primaries"), "bt709");
        EXPECT_EQ(info.at("color_transfer"), "bt709");
        EXPECT_EQ(info.at("color_range"), "tv");
        expect_plays_cleanly(path);
        // The encoder makes a key frame at least every two seconds.
        const std::uint32_t gop = 2 * c.recording.fps;
        expect_key_frames_listed(path, (std::stoul(c.frames) + gop - 1) / gop);
    }
}

// The recording's samples as Annex B access units, as ffmpeg's demuxer reads
// them out of the file (none when ffmpeg fails).
std::vector<std::vector<std::uint8_t>> recorded_access_units(const std::filesystem::path& path) {
    const auto stream = test::run_tool({"ffmpeg", "-v", "error", "-i", path.string(), "-c", "copy", "-bsf:v",
                                        "h264_mp4toannexb", "-f", "h264", "-"});
    EXPECT_EQ(stream.status, 0) << stream.err;
    if (stream.status != 0) return {};
    const std::vector<std::uint8_t> bytes(stream.out.begin(), stream.out.end());
    return h264::test::access_units(bytes);
}

// ffmpeg's demuxer gives the samples as Annex B access units, its decoder the
// 4:2:0 planes; Kivo's decoder must give exactly those planes through the
// inverse formula, and pictures near the ones recorded.
TEST(Mp4File, KivosDecoderMatchesFfmpegs) {
    constexpr std::uint32_t kW = 96, kH = 80, kFrames = 20;
    const auto path = write_recording("decode-96x80-10fps.mp4", {kW, kH, 10, kFrames, {}});
    const auto units = recorded_access_units(path);
    ASSERT_EQ(units.size(), kFrames);
    const auto planes = test::run_tool({"ffmpeg", "-v", "error", "-i", path.string(), "-f", "rawvideo", "-pix_fmt",
                                        "yuv420p", "-"});
    ASSERT_EQ(planes.status, 0) << planes.err;
    const std::size_t frame_size = kW * kH * 3 / 2;
    ASSERT_EQ(planes.out.size(), frame_size * kFrames);

    auto decoder = h264::H264Decoder::create(kW, kH);
    ASSERT_TRUE(decoder);
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        auto picture = decoder->push_sample(units[i], true);
        ASSERT_TRUE(picture) << picture.error().full();
        ASSERT_TRUE(picture->has_value());
        const auto* y = reinterpret_cast<const std::uint8_t*>(planes.out.data()) + i * frame_size;
        RgbaImage expected = RgbaImage::filled(kW, kH);
        h264::yuv420_to_rgba({y, y + kW * kH, y + kW * kH * 5 / 4, kW, kW / 2}, kW, kH, expected.pixels);
        ASSERT_EQ(**picture, expected) << "frame " << i;
        const RgbaImage source = test::moving_square(kW, kH, i);
        double difference = 0;
        for (std::size_t b = 0; b < source.pixels.size(); ++b)
            difference += std::abs(int(source.pixels[b]) - int(expected.pixels[b]));
        EXPECT_LT(difference / double(source.pixels.size()), 5.0) << "frame " << i;
    }
}

// Mean difference of the colour channels between a picture and the recorded
// pattern at its size, over the given pixels.
template <typename Pixels>
double difference_from_pattern(const RgbaImage& got, std::uint32_t index, const Pixels& pixels) {
    double sum = 0;
    std::size_t count = 0;
    pixels([&](std::uint32_t x, std::uint32_t y) {
        const auto want = test::square_pixel(got.width, got.height, index, x, y);
        for (int c = 0; c < 3; ++c) sum += std::abs(int(got.at(x, y)[c]) - int(want[std::size_t(c)]));
        count += 3;
    });
    return count ? sum / double(count) : 0;
}

// Neither side of 4094 × 2050 is a multiple of 16, nor is the size the level
// allows at 30 fps (4030 × 2018), so the last row and column of macroblocks
// are partial. The pictures come back at that size, edges included. One
// picture held for three frames: resampling a picture this big is slow in
// checked builds.
TEST(Mp4File, PartialMacroblocksSurviveTheRoundTrip) {
    constexpr std::uint32_t kFrames = 3, kW = 4030, kH = 2018;
    const double times[] = {(kFrames - 0.5) / 30};
    const auto path = write_recording("odd-4094x2050-30fps.mp4", {4094, 2050, 30, 1, times});
    const auto info = probe(path);
    ASSERT_EQ(info.at("width"), std::to_string(kW));
    ASSERT_EQ(info.at("height"), std::to_string(kH));
    EXPECT_EQ(info.at("nb_read_frames"), std::to_string(kFrames));
    expect_key_frames_listed(path, 1);

    const auto units = recorded_access_units(path);
    ASSERT_EQ(units.size(), kFrames);
    auto decoder = h264::H264Decoder::create(kW, kH);
    ASSERT_TRUE(decoder);
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        SCOPED_TRACE(i);
        const bool last = i + 1 == kFrames;
        auto picture = decoder->push_sample(units[i], last);
        ASSERT_TRUE(picture) << picture.error().full();
        if (!last) continue;
        ASSERT_TRUE(picture->has_value());
        const RgbaImage& got = **picture;
        ASSERT_EQ(got.width, kW);
        ASSERT_EQ(got.height, kH);
        const double rows = difference_from_pattern(got, 0, [](auto pixel) {
            for (std::uint32_t y = 0; y < kH; y += 7)
                for (std::uint32_t x = 0; x < kW; ++x) pixel(x, y);
        });
        const double last_columns = difference_from_pattern(got, 0, [](auto pixel) {
            for (std::uint32_t y = 0; y < kH; ++y)
                for (std::uint32_t x = kW - 2; x < kW; ++x) pixel(x, y);
        });
        const double last_rows = difference_from_pattern(got, 0, [](auto pixel) {
            for (std::uint32_t y = kH - 2; y < kH; ++y)
                for (std::uint32_t x = 0; x < kW; ++x) pixel(x, y);
        });
        EXPECT_LT(rows, 4.0);
        EXPECT_LT(last_columns, 6.0);
        EXPECT_LT(last_rows, 6.0);
    }
}

}  // namespace
}  // namespace kivo::recorder
