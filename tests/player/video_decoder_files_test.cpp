// Real files through the real decoder: every frame of ffmpeg's and our own
// recorder's MP4s comes out as ffmpeg decodes it, asked for in order and in a
// random order.

#include <algorithm>
#include <atomic>
#include <fstream>
#include <numeric>
#include <random>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "gif_test_files.hpp"
#include "h264/yuv.hpp"
#include "library/preview/preview.hpp"
#include "player/first_frame.hpp"
#include "player/video_decoder.hpp"
#include "player/video_source.hpp"
#include "recorder/captured_frame.hpp"
#include "recorder/mp4_writer.hpp"
#include "recorder/video_tools.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::player {
namespace {

using recorder::test::run_tool;

// ffmpeg's pictures of every frame, converted as our decoder converts.
std::vector<RgbaImage> ffmpeg_frames(const std::filesystem::path& video, std::uint32_t w, std::uint32_t h) {
    // The raw file sits beside the video and takes its stem, so the directory must be writable,
    // and two videos with one stem would share it. The -y flag lets a repeated call overwrite the
    // earlier output instead of stopping to ask.
    const auto raw = video.parent_path() / (video.stem().string() + ".yuv");
    // Passthrough keeps one output picture per decoded frame. With ffmpeg free to repeat or drop
    // frames to even out the timing, index k here would no longer mean frame k.
    const auto made = run_tool({"ffmpeg", "-v", "error", "-y", "-i", video.string(), "-fps_mode", "passthrough", "-f",
                                "rawvideo", "-pix_fmt", "yuv420p", raw.string()});
    // An ASSERT can't be used in a function that returns a value, so a failed run is recorded and
    // the code goes on. With no output file the result is empty, which the callers' size checks or
    // at() then catch.
    EXPECT_EQ(made.status, 0) << made.err;
    std::ifstream in(raw, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Chroma planes are half as wide and high, rounded up for odd sizes. At 638×358, cw is 319 and
    // ch is 179, so one frame is 228404 + 2 × 57101 = 342606 bytes.
    const std::size_t cw = (w + 1) / 2, ch = (h + 1) / 2, frame = std::size_t(w) * h + 2 * cw * ch;
    std::vector<RgbaImage> out;
    // The bound stops before a partial last frame, so a cut-off file gives fewer pictures, not a
    // read past the end.
    for (std::size_t at = 0; at + frame <= bytes.size(); at += frame) {
        const std::uint8_t* y = bytes.data() + at;
        // The raw file has no padding: Y, then U, then V, with rows exactly w and cw bytes apart.
        // The planes only point into bytes, which must outlive the conversion.
        const h264::Yuv420Planes planes{y, y + std::size_t(w) * h, y + std::size_t(w) * h + cw * ch, w,
                                        std::ptrdiff_t(cw)};
        RgbaImage picture = RgbaImage::filled(w, h);
        h264::yuv420_to_rgba(planes, w, h, picture.pixels);
        out.push_back(std::move(picture));
    }
    return out;
}

std::size_t differing_bytes(const RgbaImage& a, const RgbaImage& b) {
    // Pictures of different sizes count as wholly different. Returning here also keeps the loop
    // below from reading past the end of the smaller one.
    if (a.width != b.width || a.height != b.height) return std::max(a.pixels.size(), b.pixels.size());
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
    return n;
}

// Every frame in `order` from one decoder matches ffmpeg's.
void expect_frames_match(VideoSource& source, const std::vector<RgbaImage>& reference,
                         const std::vector<std::size_t>& order) {
    // One decoder serves the whole order, so each request starts from the state the last one left.
    // A new decoder per frame would never test stepping on or jumping back.
    VideoDecoder decoder;
    for (std::size_t k : order) {
        SCOPED_TRACE(k);
        auto picture = decoder.decode_frame(source, k);
        // Two things can be missing: the result can be an error, or it can succeed and hold no
        // picture. Both are ruled out before the double dereference below.
        ASSERT_TRUE(picture) << picture.error().full();
        ASSERT_TRUE(*picture);
        EXPECT_EQ(differing_bytes(**picture, reference.at(k)), 0u);
    }
}

void expect_decodes_as_ffmpeg_does(const std::filesystem::path& path) {
    auto source = VideoSource::open(path, GifLoad::Whole);
    ASSERT_TRUE(source) << source.error().full();
    const Mp4Video& video = *source->mp4();
    const auto reference = ffmpeg_frames(path, video.width, video.height);
    // Sample k is compared with ffmpeg's picture k, which holds only when decoding order is
    // showing order. Files given to this function must therefore have no B-frames.
    ASSERT_EQ(reference.size(), video.frames.size());
    std::vector<std::size_t> order(reference.size());
    std::iota(order.begin(), order.end(), 0);
    expect_frames_match(*source, reference, order);
    // The fixed seed repeats the same order on each run with the same standard library, so a
    // failure can be reproduced. The call below starts again with a fresh decoder.
    std::shuffle(order.begin(), order.end(), std::mt19937(29));
    expect_frames_match(*source, reference, order);
}

TEST(VideoDecoderFiles, FfmpegFilesDecodeFrameForFrameAsFfmpegDoes) {
    struct Case {
        const char* name;
        const char* size;
        std::vector<std::string> x264;
        int frames;
    };
    // H.264 codes whole 16×16 blocks, so 638×358 is stored as 640×368 and 66×34 as 80×48, and the
    // decoder must crop the rest. The other sizes are multiples of 16. The -g values range from a
    // keyframe at each frame to a single one for all 25.
    const Case cases[] = {
        {"gop-10", "96x64", {"-g", "10"}, 25},       {"one-keyframe", "96x64", {"-g", "300", "-sc_threshold", "0"}, 25},
        {"all-keyframes", "64x48", {"-g", "1"}, 12}, {"cropped", "638x358", {"-g", "12"}, 16},
        {"cropped-small", "66x34", {"-g", "5"}, 12},
    };
    test_support::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir.path() / (std::string(c.name) + ".mp4");
        std::vector<std::string> argv{"ffmpeg",
                                      "-v",
                                      "error",
                                      "-f",
                                      "lavfi",
                                      "-i",
                                      std::string("testsrc2=size=") + c.size + ":rate=30",
                                      "-frames:v",
                                      std::to_string(c.frames),
                                      "-c:v",
                                      "libx264",
                                      "-pix_fmt",
                                      "yuv420p",
                                      "-bf",
                                      "0"};
        // ffmpeg applies options to the next file named, so the encoder options must come after
        // the input and before the output path.
        argv.insert(argv.end(), c.x264.begin(), c.x264.end());
        argv.push_back(path.string());
        const auto made = run_tool(argv);
        ASSERT_EQ(made.status, 0) << made.err;
        expect_decodes_as_ffmpeg_does(path);
    }
}

// Where each sample's picture stands among the pictures shown: samples come
// in decoding order, ffmpeg's pictures in showing order.
std::vector<std::size_t> showing_positions(const std::filesystem::path& path) {
    const auto probed = run_tool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts",
                                  "-of", "csv=p=0", path.string()});
    EXPECT_EQ(probed.status, 0) << probed.err;
    std::vector<long long> pts;
    std::istringstream lines(probed.out);
    // One line is one packet's timestamp, in file order. stoll throws on a line that doesn't start
    // with a number, so a packet without a timestamp ends the test.
    for (std::string line; std::getline(lines, line);) pts.push_back(std::stoll(line));
    std::vector<long long> sorted = pts;
    std::ranges::sort(sorted);
    std::vector<std::size_t> positions;
    // A position is the number of smaller timestamps. Timestamps 0, 1536, 512, 1024 sort to 0,
    // 512, 1024, 1536 and give positions 0, 3, 1, 2. They must be distinct, or two samples would
    // share a position.
    for (long long p : pts) positions.push_back(std::size_t(std::ranges::lower_bound(sorted, p) - sorted.begin()));
    return positions;
}

// B-frames make the decoder hold pictures back, so each wanted picture is
// drained out and every next sample needs its group replayed first.
TEST(VideoDecoderFiles, DrainedDecodersReplayTheirGroupAndStillMatchFfmpeg) {
    test_support::TempDir dir;
    const auto path = dir.path() / "b-frames.mp4";
    const auto made = run_tool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=96x64:rate=30",
                                "-frames:v", "24", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-bf", "2", "-g", "12",
                                path.string()});
    ASSERT_EQ(made.status, 0) << made.err;
    auto source = VideoSource::open(path, GifLoad::Whole);
    ASSERT_TRUE(source) << source.error().full();
    // The encoder is only allowed B-frames, not made to use them. Without any, the decoder would
    // hold nothing back and the test would pass without testing that.
    ASSERT_TRUE(source->mp4()->has_b_frames);
    const auto shown = ffmpeg_frames(path, 96, 64);
    const auto positions = showing_positions(path);
    ASSERT_EQ(positions.size(), source->mp4()->frames.size());
    std::vector<RgbaImage> reference;
    // This puts ffmpeg's pictures into decoding order, since decode_frame counts samples as they
    // are stored. If sample 1 is shown fourth, reference[1] is shown[3].
    for (std::size_t p : positions) reference.push_back(shown.at(p));
    std::vector<std::size_t> order(reference.size());
    std::iota(order.begin(), order.end(), 0);
    expect_frames_match(*source, reference, order);
    std::shuffle(order.begin(), order.end(), std::mt19937(29));
    expect_frames_match(*source, reference, order);
}

// A sound file in a form the player can't show (4:4:4 colour, 10 bits) says
// so for every frame, from the decoder's own finding, and never that a frame
// depends on a damaged one.
TEST(VideoDecoderFiles, PicturesInAFormItCannotShowAreSaidOnceNotCalledDamage) {
    test_support::TempDir dir;
    for (const char* format : {"yuv444p", "yuv420p10le"}) {
        SCOPED_TRACE(format);
        const auto path = dir.path() / (std::string(format) + ".mp4");
        const auto made = run_tool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=96x64:rate=30",
                                    "-frames:v", "12", "-c:v", "libx264", "-pix_fmt", format, "-bf", "0", "-g", "4",
                                    path.string()});
        ASSERT_EQ(made.status, 0) << made.err;
        auto source = VideoSource::open(path, GifLoad::Whole);
        ASSERT_TRUE(source) << source.error().full();
        std::atomic<int> made_decoders = 0;
        // The wrapper counts the decoders made and hands the work to the real factory. It holds
        // the counter by reference, so the counter is declared before the decoder and outlives it.
        VideoDecoder decoder([&, real = h264_picture_decoders()](std::uint32_t w, std::uint32_t h) {
            ++made_decoders;
            return real(w, h);
        });
        // With a keyframe at least every 4 frames, these requests fall in different groups and end
        // with a jump back. The finding has to hold for the whole file, not just the group where
        // it was made.
        for (const std::size_t k : {0u, 1u, 5u, 11u, 2u}) {
            auto picture = decoder.decode_frame(*source, k);
            ASSERT_FALSE(picture) << k;
            const std::string text = picture.error().full();
            EXPECT_EQ(text, "its pictures are in " + std::string(format) + ", and Kivo shows only 8-bit 4:2:0 H.264 video");
        }
        EXPECT_EQ(made_decoders.load(), 1) << "once known, no frame is decoded again to learn it";
    }
}

TEST(VideoDecoderFiles, OurRecordingsDecodeFrameForFrameAsFfmpegDoes) {
    test_support::TempDir dir;
    const auto path = dir.path() / "recording.mp4";
    auto channel = recorder::frame_channel();
    std::atomic<bool> stop{false};
    // It starts as a failure, so the check after the join can't pass unless the writer has stored
    // a result.
    Result<std::optional<Error>> written = fail("not run");
    // The receiver moves into the thread, and the lambda is mutable so it can be moved on into
    // write_mp4. The other captures are references, so they must live until the join.
    std::thread writer([&, frames = std::move(channel.receiver)]() mutable {
        written = recorder::write_mp4(std::move(frames), 30, path, stop, false);
    });
    // Integer division gives times of 5, 38, 71 and 105 ms, so the gaps are 33 or 34 ms and the
    // first frame is not at zero.
    for (std::uint32_t i = 0; i < 70; ++i)
        channel.sender.send({recorder::test::moving_square(160, 96, i), std::chrono::milliseconds(i * 1000 / 30 + 5)});
    // Replacing the sender destroys the old one, which closes the channel. As stop stays false,
    // this is the only sign to the writer that no more frames will come, and it has to precede the
    // join.
    channel.sender = recorder::FrameSender();
    writer.join();
    ASSERT_TRUE(written) << written.error().full();
    expect_decodes_as_ffmpeg_does(path);
}

std::filesystem::path ffmpeg_video(const std::filesystem::path& dir, const std::string& name, const std::string& size,
                                   int frames) {
    const auto path = dir / name;
    const auto made = run_tool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=30",
                                "-frames:v", std::to_string(frames), "-c:v", "libx264", "-pix_fmt", "yuv420p", "-bf",
                                "0", path.string()});
    // The path is returned even after a failed run, so callers notice through their own checks on
    // the file.
    EXPECT_EQ(made.status, 0) << made.err;
    return path;
}

TEST(VideoPreviews, ALibraryTileShowsAVideosFirstFrame) {
    test_support::TempDir dir;
    const auto mp4 = ffmpeg_video(dir.path(), "clip.mp4", "640x400", 8);
    const auto reference = ffmpeg_frames(mp4, 640, 400);
    ASSERT_FALSE(reference.empty());
    auto first = read_first_frame(mp4);
    ASSERT_TRUE(first) << first.error().full();
    EXPECT_EQ(differing_bytes(*first, reference[0]), 0u);
    // The reader is passed in as a function, so the preview is built from the same first frame
    // checked above. That frame matches ffmpeg's exactly, so the previews can be compared for
    // equality.
    auto preview = library::load_preview(mp4, read_first_frame);
    ASSERT_TRUE(preview) << preview.error().full();
    EXPECT_EQ(*preview, library::make_preview(reference[0]));
}

TEST(VideoPreviews, AGifsFirstFrameIsReadAlone) {
    test_support::TempDir dir;
    // The second frame can't be decoded: reading only the first never meets it.
    auto gif = test::write_gif(12, 8, {test::solid(0, 0, 12, 8, 1), test::solid(2, 2, 4, 4, 2)});
    // The file now ends 12 bytes after the first frame's data, partway into the second frame.
    gif.bytes.resize(gif.frame_ends[0] + 12);
    const auto path = dir.path() / "anim.gif";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is read back.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(gif.bytes.data()), std::streamsize(gif.bytes.size()));
    auto first = read_first_frame(path);
    ASSERT_TRUE(first) << first.error().full();
    EXPECT_EQ(*first, RgbaImage::filled(12, 8, 0xFF0A28C8));
}

TEST(VideoPreviews, ADamagedVideoGivesAnErrorAndNoPreview) {
    test_support::TempDir dir;
    const auto mp4 = ffmpeg_video(dir.path(), "cut.mp4", "96x64", 8);
    // ffmpeg writes an MP4's index after the media data by default, so cutting off the second half
    // removes it and the file can't be opened at all.
    std::filesystem::resize_file(mp4, std::filesystem::file_size(mp4) / 2);
    auto first = read_first_frame(mp4);
    ASSERT_FALSE(first);
    EXPECT_TRUE(first.error().full().starts_with("not a readable MP4: ")) << first.error().full();
    auto preview = library::load_preview(mp4, read_first_frame);
    ASSERT_FALSE(preview);
    // The preview loader must hand on the reader's error unchanged, with nothing added in front.
    EXPECT_EQ(preview.error(), first.error());
}

}  // namespace
}  // namespace kivo::player
