/*
 * Tests MP4 writing from the arithmetic upwards: first the choice of size, bit rate and frame
 * slots, then samples cut from a hand-made byte stream, then the box layout, then whole
 * recordings. The lower tests call the sink and muxer directly and compare exact bytes and
 * offsets, so they depend on the first sample starting at byte 48. The muxer reaches its output
 * only through a write callback and a context pointer, which lets a test put a map of writes in
 * place of a file. The whole-recording tests run the writer on a second thread, feed it through a
 * channel and look at the error and at whether a file remains.
 */
#include "recorder/mp4_writer.hpp"

#include <fcntl.h>

#include <algorithm>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "recorder/video_tools.hpp"
#include "test_support/file_size_limit.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::recorder {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

TEST(FitEncoderSize, KeepsWhatTheEncoderTakesAndScalesTheRest) {
    struct Case {
        std::uint32_t w, h, cap, fps;
        EncoderSize fitted;
    };
    // Fitted sides are even and keep the shape closely: 1917 becomes 1916, and 5000 × 400 under a
    // cap of 4096 gives 327.68 rows, taken as 328. Small pictures grow until the short side is 64,
    // so 50 × 40 is scaled by 1.6 to 80 × 64.
    const Case cases[] = {
        {3840, 2160, 4096, 30, {3840, 2160}},  // 972,000 macroblocks a second
        {3840, 2160, 4096, 60, {2688, 1512}},
        {2560, 1600, 1920, 30, {1920, 1200}},
        {1917, 1080, 4096, 30, {1916, 1080}},
        {4094, 2050, 4096, 30, {4030, 2018}},  // 256 × 129 macroblocks, counting the partial ones, is too many
        {50, 40, 4096, 30, {80, 64}},
        {5000, 400, 4096, 30, {4096, 328}},
        {64, 64, 4096, 60, {64, 64}},
        {1280, 720, 320, 30, {320, 180}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fit_encoder_size(c.w, c.h, c.cap, c.fps), c.fitted) << c.w << "x" << c.h << " at " << c.fps;
}

// The rate works out at 0.15 bits per pixel: 1920 × 1080 × 30 × 0.15 = 9,331,200. The same sum
// gives 18,432 for the second case and about 74.6 million for the third, so those two land on the
// lower and upper bounds.
TEST(Mp4BitRate, ScalesWithTheFrameAndIsClamped) {
    EXPECT_EQ(mp4_bit_rate(1920, 1080, 30), 9331200u);
    EXPECT_EQ(mp4_bit_rate(64, 64, 30), 1000000u);
    EXPECT_EQ(mp4_bit_rate(3840, 2160, 60), 20000000u);
}

// Frames in, encodes per frame out, as the writer counts them.
TEST(FrameTarget, RepeatsIntoGapsDropsTakenSlotsAndCutsLongJumps) {
    struct Case {
        const char* name;
        std::uint32_t fps;
        std::vector<double> times;
        std::vector<std::uint64_t> encodes;
        std::uint64_t shift;
    };
    // A frame's target is the slot it falls in, counted from one: 9/60 s at 30 fps is 4.5, hence
    // 5, and with 2 already written that makes 3 encodes. At 10 fps, 7200 s would be 72,001; it is
    // cut to 36,000 and the shift keeps the 36,001 removed, so 7200.1 s maps to 72,002 - 36,001 =
    // 36,001, one more encode.
    const Case cases[] = {
        {"recording stamps fill one slot each", 30, {1.0 / 60, 3.0 / 60, 5.0 / 60}, {1, 1, 1}, 0},
        {"a skipped slot is filled by repetition", 30, {1.0 / 60, 3.0 / 60, 9.0 / 60}, {1, 1, 3}, 0},
        {"a second frame with the same stamp is dropped", 30, {0.5, 0.5}, {16, 0}, 0},
        {"more than an hour is cut to an hour", 10, {7200, 7200.1}, {36000, 1}, 36001},
        {"a negative time counts as 0", 10, {-3}, {1}, 0},
    };
    for (const Case& c : cases) {
        std::uint64_t written = 0, shift = 0;
        std::vector<std::uint64_t> encodes;
        for (double t : c.times) {
            // The shift is carried from call to call and updated by the function, so the frames
            // must be passed in order with the same two counters.
            const std::uint64_t target = frame_target(t, c.fps, written, shift);
            // The counts are unsigned, so a target at or below what is written must give 0 rather
            // than a wrapped difference.
            encodes.push_back(target > written ? target - written : 0);
            written = std::max(written, target);
        }
        EXPECT_EQ(encodes, c.encodes) << c.name;
        EXPECT_EQ(shift, c.shift) << c.name;
    }
}

// Reads by explicit offset, so the descriptor's own position, left wherever the sink's writes put
// it, neither matters nor moves.
Bytes read_all(int fd) {
    Bytes bytes;
    std::uint8_t buf[4096];
    for (off_t at = 0;; at += 4096) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n <= 0) break;
        bytes.insert(bytes.end(), buf, buf + n);
    }
    return bytes;
}

Bytes prefixed(std::initializer_list<Bytes> units) {
    Bytes out;
    for (const Bytes& u : units) {
        // Only the last of the four big-endian length bytes is filled, so each unit must be
        // shorter than 256 bytes.
        out.insert(out.end(), {0, 0, 0, std::uint8_t(u.size())});
        out.insert(out.end(), u.begin(), u.end());
    }
    return out;
}

TEST(Mp4Sink, PushAnnexBMakesSamplesFromHandMadeStreams) {
    test_support::TempDir dir;
    auto encoder = h264::H264Encoder::create(64, 64, 30, 1000000);
    ASSERT_TRUE(encoder);
    Mp4Sink sink{.encoder = std::move(*encoder)};
    sink.target = std::make_unique<Mp4WriteTarget>();
    sink.target->file = UniqueFd(::open((dir / "hand.mp4").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    // The muxer keeps writing through this context pointer, so the target must exist before the
    // muxer is opened and outlive its use.
    sink.muxer = Mp4Muxer::open(Mp4Sink::write_callback, sink.target.get());
    ASSERT_TRUE(sink.muxer);
    sink.track = sink.muxer->add_track(30, 64, 64);
    ASSERT_GT(sink.track, 0);

    // The low five bits of the first byte give the unit type: 0x65 is an IDR slice, 0x41 a non-IDR
    // one. The next bits hold the slice's first macroblock: 0x88 starts with a 1 bit, meaning 0
    // and so a new picture, while 0x40 starts with 010, meaning 1, so idr_b continues idr_a's
    // picture.
    const Bytes lead_in{0x41, 0x9A, 0x00}, sps{0x67, 0x64, 0x00, 0x1F, 0xAC}, pps{0x68, 0xEE, 0x3C},
        sei{0x06, 0x05, 0x01}, idr_a{0x65, 0x88, 0x84}, idr_b{0x65, 0x40, 0x01}, next{0x41, 0x9A, 0x02};
    auto annex_b = [&](std::initializer_list<Bytes> units) {
        for (const Bytes& u : units) {
            sink.annex_b.insert(sink.annex_b.end(), {0, 0, 0, 1});
            sink.annex_b.insert(sink.annex_b.end(), u.begin(), u.end());
        }
    };
    // A picture before the first keyframe is dropped.
    annex_b({lead_in});
    ASSERT_TRUE(sink.push_annex_b());
    EXPECT_EQ(sink.samples_written, 0u);
    EXPECT_TRUE(sink.annex_b.empty());
    // Two slices of one keyframe make one sample; SEI never reaches the file.
    annex_b({sps, pps, sei, idr_a, idr_b, next});
    ASSERT_TRUE(sink.push_annex_b());
    // The last picture is written too, without waiting for another one to follow it.
    EXPECT_EQ(sink.samples_written, 2u);

    const Bytes file = read_all(sink.target->file.get());
    Bytes expected = prefixed({idr_a, idr_b});
    const Bytes second = prefixed({next});
    expected.insert(expected.end(), second.begin(), second.end());
    ASSERT_GE(file.size(), 48 + expected.size());
    EXPECT_EQ(Bytes(file.begin() + 48, file.begin() + 48 + long(expected.size())), expected);
}

// The muxer on a sink that keeps the small writes (headers, index) and drops
// sample bytes, so that 4.5 GiB of samples cost no disk.
struct SparseFile {
    // Keyed by offset; a later write at the same offset replaces the earlier one, so a header that
    // is rewritten shows its final bytes.
    std::map<std::int64_t, Bytes> writes;
    static int write(std::int64_t offset, const std::uint8_t* data, std::size_t size, void* context) {
        if (size < (1u << 20)) static_cast<SparseFile*>(context)->writes[offset].assign(data, data + size);
        return 0;
    }
};

std::uint64_t big_endian(const Bytes& b, std::size_t at, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | b[at + i];
    return v;
}

// A plain byte search, not a walk through the boxes. The result is the position of the type
// itself, four bytes past the start of its box.
std::size_t find_type(const Bytes& b, std::string_view type) {
    const auto it = std::search(b.begin(), b.end(), type.begin(), type.end());
    return it == b.end() ? std::string::npos : std::size_t(it - b.begin());
}

TEST(Mp4Muxer, PastFourGibibytesUsesWideOffsetsAndA64BitMediaSize) {
    constexpr std::size_t kSample = 64u << 20;
    constexpr std::uint64_t kSamples = 72;  // 4.5 GiB
    const Bytes sample(kSample, 0);
    const Bytes sps{0x67, 0x64, 0x00, 0x28}, pps{0x68, 0xEE};
    SparseFile file;
    auto muxer = Mp4Muxer::open(SparseFile::write, &file);
    const int track = muxer->add_track(30, 1920, 1080);
    ASSERT_EQ(muxer->set_sps(track, sps), 0);
    ASSERT_EQ(muxer->set_pps(track, pps), 0);
    for (std::uint64_t i = 0; i < kSamples; ++i) ASSERT_EQ(muxer->put_sample(track, sample, 1, i % 60 == 0), 0);
    ASSERT_EQ(muxer->close(), 0);

    const std::uint64_t end = 48 + kSamples * kSample;
    // A 32-bit size of 1 says that the real size follows the type as 64 bits. That size counts the
    // 16-byte header as well, hence the end less 32.
    const Bytes& wide = file.writes.at(32);
    ASSERT_EQ(wide.size(), 16u);
    EXPECT_EQ(big_endian(wide, 0, 4), 1u);
    EXPECT_EQ(std::string(wide.begin() + 4, wide.begin() + 8), "mdat");
    EXPECT_EQ(big_endian(wide, 8, 8), end - 32);

    const Bytes& moov = file.writes.at(std::int64_t(end));
    EXPECT_EQ(find_type(moov, "stco"), std::string::npos);
    const std::size_t co64 = find_type(moov, "co64");
    ASSERT_NE(co64, std::string::npos);
    // After the type come four bytes of version and flags, then the entry count at +8 and the
    // 8-byte offsets from +12. There is one entry per sample, and the last is 4,764,729,392,
    // beyond what 32 bits hold.
    EXPECT_EQ(big_endian(moov, co64 + 8, 4), kSamples);
    EXPECT_EQ(big_endian(moov, co64 + 12, 8), 48u);
    EXPECT_EQ(big_endian(moov, co64 + 12 + 8 * (kSamples - 1), 8), 48 + (kSamples - 1) * kSample);
}

TEST(Mp4Muxer, SmallFilesKeep32BitOffsets) {
    SparseFile file;
    auto muxer = Mp4Muxer::open(SparseFile::write, &file);
    const int track = muxer->add_track(30, 64, 64);
    ASSERT_EQ(muxer->set_sps(track, Bytes{0x67, 0x64, 0x00, 0x0A}), 0);
    ASSERT_EQ(muxer->set_pps(track, Bytes{0x68, 0xEE}), 0);
    ASSERT_EQ(muxer->put_sample(track, Bytes(100, 1), 1, true), 0);
    ASSERT_EQ(muxer->close(), 0);
    // The short header takes 8 bytes and starts at 40, so samples begin at 48 in both forms. Its
    // size is 8 + 100 = 108, which puts the index at 40 + 108 = 148.
    const Bytes& header = file.writes.at(40);
    EXPECT_EQ(big_endian(header, 0, 4), 108u);
    const Bytes& moov = file.writes.at(148);
    EXPECT_NE(find_type(moov, "stco"), std::string::npos);
    EXPECT_EQ(find_type(moov, "co64"), std::string::npos);
    EXPECT_EQ(muxer->put_sample(track + 1, Bytes(4, 0), 1, false), kMp4BadTrack);
}

std::vector<CapturedFrame> frames_at(std::uint32_t w, std::uint32_t h, std::uint32_t fps, std::uint32_t count) {
    std::vector<CapturedFrame> frames;
    // Each stamp is the middle of its slot, 16,666,666 ns for the first at 30 fps, so integer
    // truncation can't move a frame into a neighbouring slot.
    for (std::uint32_t i = 0; i < count; ++i)
        frames.push_back({test::moving_square(w, h, i), std::chrono::nanoseconds((2 * i + 1) * 1000000000ull / (2 * fps))});
    return frames;
}

// Runs the writer on its own thread while this one sends the frames.
Result<std::optional<Error>> write_frames(std::vector<CapturedFrame> frames, std::uint32_t fps,
                                          const std::filesystem::path& path, bool stop_first = false) {
    auto channel = frame_channel();
    std::atomic<bool> stop{stop_first};
    Result<std::optional<Error>> result = fail("not run");
    std::thread writer([&, frames_in = std::move(channel.receiver)]() mutable {
        result = write_mp4(std::move(frames_in), fps, path, stop, true);
    });
    for (auto& f : frames) channel.sender.send(std::move(f));
    // Replacing the sender closes the channel, which tells the writer that no more frames will
    // come. It must happen before the join, or both threads would wait forever; the result is read
    // only after the join.
    channel.sender = FrameSender();
    writer.join();
    return result;
}

TEST(WriteMp4, NoFramesOrStopBeforeTheFirstLeavesNoFile) {
    test_support::TempDir dir;
    const auto path = dir / "none.mp4";
    auto empty = write_frames({}, 30, path);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().text(), "no frames were captured");
    auto stopped = write_frames(frames_at(64, 64, 30, 3), 30, path, true);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().text(), "no frames were captured");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(WriteMp4, AFolderThatIsMissingFailsWhenCreatingTheFile) {
    test_support::TempDir dir;
    auto written = write_frames(frames_at(64, 64, 30, 2), 30, dir / "missing" / "x.mp4");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().text(), "creating the video file");
}

// The file may grow only a few hundred bytes: a write fails part-way, the
// failure is reported once, and the file is gone.
TEST(WriteMp4, AFailingWriteLeavesNoFile) {
    test_support::TempDir dir;
    const auto path = dir / "full.mp4";
    // The lambda confines the limit to the recording itself, so it has ended before the checks.
    // 300 bytes leave room for the 48 ahead of the first sample, so the failure comes while
    // writing, not while creating the file.
    auto written = [&] {
        test_support::FileSizeLimit limit(300);
        EXPECT_TRUE(limit.applied());
        return write_frames(frames_at(64, 64, 30, 20), 30, path);
    }();
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().text(), "writing the video file");
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace kivo::recorder
