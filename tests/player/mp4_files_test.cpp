// Files made by our own muxer and by ffmpeg open to the frame tables their
// writers meant, and every frame reads back as it was stored.

#include <filesystem>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "player/mp4_video.hpp"
#include "player/video_source.hpp"
#include "recorder/mp4_muxer.hpp"
#include "test_support/process.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::player {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One sample as it is handed to the muxer; the duration is in ticks of the track's time scale.
struct Written {
    Bytes sample;
    std::uint32_t duration;
    bool keyframe;
};

// Our muxer writes into memory.
Bytes mux(const std::vector<Written>& samples, std::uint32_t time_scale) {
    Bytes file;
    const recorder::Mp4WriteFn write = [](std::int64_t offset, const std::uint8_t* data, std::size_t size, void* ctx) {
        auto& out = *static_cast<Bytes*>(ctx);
        // Grows the file only when a write ends past it, so a write at an earlier offset replaces
        // bytes in place and keeps what follows them.
        if (out.size() < std::size_t(offset) + size) out.resize(std::size_t(offset) + size);
        std::copy_n(data, size, out.begin() + offset);
        return 0;
    };
    auto muxer = recorder::Mp4Muxer::open(write, &file);
    const int track = muxer->add_track(time_scale, 96, 64);
    EXPECT_EQ(muxer->set_sps(track, Bytes{0x67, 0x64, 0x00, 0x1F, 0xAC}), 0);
    EXPECT_EQ(muxer->set_pps(track, Bytes{0x68, 0xEE, 0x3C, 0xB0}), 0);
    for (const Written& w : samples) EXPECT_EQ(muxer->put_sample(track, w.sample, w.duration, w.keyframe), 0);
    // The file is returned only after the muxer has been closed, so the bytes include whatever
    // closing writes.
    EXPECT_EQ(muxer->close(), 0);
    return file;
}

// One NAL unit behind a four-byte big-endian length. Only the lowest length byte is filled, so
// size must stay below 256. The body counts up from index * 31: nal_sample(1, 8) is 0, 0, 0, 8 and
// then 31 to 38.
Bytes nal_sample(std::size_t index, std::size_t size) {
    Bytes s{0, 0, 0, std::uint8_t(size)};
    for (std::size_t i = 0; i < size; ++i) s.push_back(std::uint8_t(index * 31 + i));
    return s;
}

TEST(Mp4Files, OurMuxersFramesReadBackByteEqual) {
    std::vector<Written> written;
    // Sizes run from 5 to 122 bytes, keyframes fall on 0, 12, 24 and 36, and frame 5 lasts three
    // ticks, so a reader that assumes a constant frame rate gets the later times wrong.
    for (std::size_t i = 0; i < 40; ++i) written.push_back({nal_sample(i, 5 + i * 3 % 200), i == 5 ? 3u : 1u, i % 12 == 0});
    auto video = Mp4Video::open(std::make_unique<MemorySource>(mux(written, 30)));
    ASSERT_TRUE(video) << video.error().full();
    EXPECT_EQ(video->width, 96u);
    EXPECT_EQ(video->height, 64u);
    EXPECT_EQ(video->sps, (Bytes{0x67, 0x64, 0x00, 0x1F, 0xAC}));
    EXPECT_EQ(video->pps, (Bytes{0x68, 0xEE, 0x3C, 0xB0}));
    EXPECT_FALSE(video->has_b_frames);
    ASSERT_EQ(video->frames.size(), written.size());
    // The sum of the durations before frame i: frame 5 starts at 5/30 s, frame 6 at 8/30 s, and
    // the 40 frames end at 42/30 = 1.4 s.
    std::uint64_t ticks = 0;
    std::vector<std::uint8_t> sample;
    std::optional<std::size_t> loaded;
    for (std::size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(video->frames[i].time, double(ticks) / 30);
        EXPECT_EQ(video->frames[i].keyframe, written[i].keyframe);
        ASSERT_TRUE(video->read_sample(sample, loaded, i));
        EXPECT_EQ(sample, written[i].sample);
        ticks += written[i].duration;
    }
    EXPECT_DOUBLE_EQ(video->duration, double(ticks) / 30);
}

// What ffprobe says of each packet: where it lies, its size and whether it is a keyframe.
struct Packet {
    std::uint64_t pos;
    std::uint32_t size;
    bool key;
};

// Runs ffprobe on the first video stream and turns each line of its output into a packet. The p=0
// option leaves out the section name, so a line starts directly with a value.
std::vector<Packet> probe_packets(const std::filesystem::path& path) {
    const auto r = test_support::run_process({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                              "packet=pos,size,flags", "-of", "csv=p=0", path.string()},
                                             "/dev/null", test_support::Output::CollectBoth);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<Packet> packets;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string size, pos, flags;
        // ffprobe prints the fields in its own order, size before pos, whatever order the request
        // names them in. Reading them in the requested order would swap the two numbers.
        std::getline(fields, size, ',');
        std::getline(fields, pos, ',');
        std::getline(fields, flags, ',');
        // A value that isn't a number makes stoull or stoul throw, which fails the test rather
        // than giving a packet of zeros.
        packets.push_back({std::stoull(pos), std::uint32_t(std::stoul(size)), flags.find('K') != std::string::npos});
    }
    // ffprobe lists packets in decode order, as the table holds them.
    return packets;
}

TEST(Mp4Files, FfmpegFilesMatchFfprobesPacketsAndBFramesAreFlagged) {
    struct Case {
        const char* name;
        std::vector<std::string> x264;
        bool b_frames;
    };
    // Both cases ask for a keyframe at least every 10 frames and differ in -bf, the number of
    // B-frames allowed in a row.
    const Case cases[] = {
        {"no-b-frames", {"-bf", "0", "-g", "10"}, false},
        {"b-frames", {"-bf", "2", "-g", "10"}, true},
    };
    test_support::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir.path() / (std::string(c.name) + ".mp4");
        std::vector<std::string> argv{"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=96x64:rate=10",
                                      "-frames:v", "25", "-c:v", "libx264", "-pix_fmt", "yuv420p"};
        argv.insert(argv.end(), c.x264.begin(), c.x264.end());
        argv.push_back(path.string());
        const auto made = test_support::run_process(argv, "/dev/null", test_support::Output::CollectBoth);
        ASSERT_EQ(made.status, 0) << made.err;

        auto video = open_mp4_video(path);
        ASSERT_TRUE(video) << video.error().full();
        EXPECT_EQ(video->width, 96u);
        EXPECT_EQ(video->height, 64u);
        EXPECT_EQ(video->has_b_frames, c.b_frames);
        // 25 frames at 10 per second; B-frames change the order of showing, not the total.
        EXPECT_NEAR(video->duration, 2.5, 1e-9);
        const auto packets = probe_packets(path);
        // Equal counts are needed before the loop can index both lists with i.
        ASSERT_EQ(video->frames.size(), packets.size());
        std::vector<std::uint8_t> sample;
        std::optional<std::size_t> loaded;
        for (std::size_t i = 0; i < packets.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(video->frames[i].offset, packets[i].pos);
            EXPECT_EQ(video->frames[i].size, packets[i].size);
            EXPECT_EQ(video->frames[i].keyframe, packets[i].key);
            ASSERT_TRUE(video->read_sample(sample, loaded, i));
            // read_sample returns four-byte NAL lengths, and ffmpeg's muxer already stores them
            // that way, so the size read equals the size stored.
            EXPECT_EQ(sample.size(), packets[i].size);
        }
    }
}

// With empty_moov the movie box describes no samples, and the frames lie in fragments after it.
// The error must name the fragments, not complain of a video without frames.
TEST(Mp4Files, AFragmentedFfmpegFileIsRefused) {
    test_support::TempDir dir;
    const auto path = dir.path() / "fragmented.mp4";
    const auto made = test_support::run_process(
        {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=96x64:rate=10", "-frames:v", "12", "-c:v",
         "libx264", "-movflags", "frag_keyframe+empty_moov", path.string()},
        "/dev/null", test_support::Output::CollectBoth);
    ASSERT_EQ(made.status, 0) << made.err;
    auto video = open_mp4_video(path);
    ASSERT_FALSE(video);
    EXPECT_EQ(video.error().full(), "not a readable MP4: fragmented MP4s aren't supported");
}

}  // namespace
}  // namespace kivo::player
