// Hand-built MP4s, one case per table shape: what the frame table becomes,
// or the words a damaged file is refused with.

#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

#include "player/mp4_builder.hpp"
#include "player/mp4_video.hpp"
#include "player/video_source.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::player {
namespace {

using test::Bytes;
using test::FileShape;
using test::kMediaStart;
using test::raw_box;

// The video takes over the source and the bytes in it, so read_sample can still fetch frames after
// this returns.
Result<Mp4Video> open_bytes(Bytes bytes) { return Mp4Video::open(std::make_unique<MemorySource>(std::move(bytes))); }

// Takes kMediaStart off again, which gives the numbers the chunks field of a track uses: a chunk
// set to 10 is stored as 42 and comes back as 10. An offset before the media data would wrap to a
// huge value and fail the comparison.
std::vector<std::uint64_t> offsets(const Mp4Video& v) {
    std::vector<std::uint64_t> out;
    for (const FrameEntry& f : v.frames) out.push_back(f.offset - kMediaStart);
    return out;
}
// One flag per frame, in the order of the frame table.
std::vector<bool> keys(const Mp4Video& v) {
    std::vector<bool> out;
    for (const FrameEntry& f : v.frames) out.push_back(f.keyframe);
    return out;
}

// One row of the table test. The change is made to the default shape, the file is built from it,
// and the damage is then done to the finished bytes, for faults the builder can't express.
struct OpenCase {
    const char* name;
    // Null leaves the default shape as it is.
    std::function<void(FileShape&)> change;
    std::function<Bytes(Bytes)> damage;  // applied to the built bytes
    std::string error;                    // the reason under "not a readable MP4"; empty: opens
    // Runs only for rows that are expected to open.
    std::function<void(const Mp4Video&)> check;
};

// Takes ints so that numbers above 127 and characters can stand in one list without casts; each is
// cut to its low 8 bits.
Bytes bytes_of(std::initializer_list<int> v) {
    Bytes b;
    for (int x : v) b.push_back(std::uint8_t(x));
    return b;
}

// Each row starts from the default shape: one track with samples of 10, 20 and 30 bytes in chunks
// at 0, 10 and 30, one sample to a chunk, each lasting one tick of 1/30 s, over 60 bytes of media.
// Expected values a row doesn't explain follow from these numbers.
const OpenCase kCases[] = {
    {"plain", nullptr, nullptr, "",
     [](const Mp4Video& v) {
         // With one sample in each chunk, the frame offsets are simply the chunk offsets.
         EXPECT_EQ(offsets(v), (std::vector<std::uint64_t>{0, 10, 30}));
         EXPECT_EQ(v.frames[2].size, 30u);
         EXPECT_DOUBLE_EQ(v.frames[1].time, 1.0 / 30);
         EXPECT_DOUBLE_EQ(v.duration, 0.1);
         EXPECT_EQ(keys(v), (std::vector<bool>{true, true, true}));  // no sync table: all keyframes
         EXPECT_EQ(v.width, 64u);
         EXPECT_EQ(v.height, 48u);
         EXPECT_EQ(v.sps, bytes_of({0x67, 0x42, 0x00, 0x1E}));
         EXPECT_EQ(v.pps, bytes_of({0x68, 0xCE, 0x38, 0x80}));
         EXPECT_FALSE(v.has_b_frames);
     }},
    {"chunk table starting at chunk 3 skips chunks 1 and 2",
     [](FileShape& f) {
         // The table's first entry governs from chunk 3 on, so the samples come from the third and
         // fourth chunks, at 0 and 30. Two chunks of one sample give two frames, although three
         // sizes are listed.
         f.tracks[0].chunks = {50, 50, 0, 30};
         f.tracks[0].stsc = {{3, 1}};
     },
     nullptr, "", [](const Mp4Video& v) { EXPECT_EQ(offsets(v), (std::vector<std::uint64_t>{0, 30})); }},
    {"equal first chunks: the later entry governs",
     [](FileShape& f) {
         // With two samples to a chunk, the first chunk holds samples at 0 and 10 and the second
         // the one at 30. Had the first entry governed, there would be only two frames, at 0 and
         // 30.
         f.tracks[0].chunks = {0, 30};
         f.tracks[0].stsc = {{1, 1}, {1, 2}};
     },
     nullptr, "", [](const Mp4Video& v) { EXPECT_EQ(offsets(v), (std::vector<std::uint64_t>{0, 10, 30})); }},
    {"a chunk table going back", [](FileShape& f) { f.tracks[0].stsc = {{2, 1}, {1, 1}}; }, nullptr,
     "the video's chunk table is damaged"},
    {"an empty chunk table", [](FileShape& f) { f.tracks[0].stsc = {}; }, nullptr, "the video's chunk table is damaged"},
    {"a chunk of no samples", [](FileShape& f) { f.tracks[0].stsc = {{1, 0}}; }, nullptr,
     "the video's chunk table is damaged"},
    {"more chunk room than samples stops at the sample count",
     [](FileShape& f) {
         // The first chunk has room for all three samples, packed at 0, 10 and 30. The chunk at
         // 100 lies beyond the 60 bytes of media but is never needed.
         f.tracks[0].chunks = {0, 100};
         f.tracks[0].stsc = {{1, 3}};
     },
     nullptr, "", [](const Mp4Video& v) { EXPECT_EQ(offsets(v), (std::vector<std::uint64_t>{0, 10, 30})); }},
    {"too few chunks give a shorter table", [](FileShape& f) { f.tracks[0].chunks = {0, 10}; }, nullptr, "",
     [](const Mp4Video& v) { EXPECT_EQ(offsets(v), (std::vector<std::uint64_t>{0, 10})); }},
    {"sync samples listed out of order", [](FileShape& f) { f.tracks[0].stss = std::vector<std::uint32_t>{3, 1}; },
     nullptr, "", [](const Mp4Video& v) { EXPECT_EQ(keys(v), (std::vector<bool>{true, false, true})); }},
    {"an empty sync table: no keyframes", [](FileShape& f) { f.tracks[0].stss = std::vector<std::uint32_t>{}; },
     nullptr, "", [](const Mp4Video& v) { EXPECT_EQ(keys(v), (std::vector<bool>{false, false, false})); }},
    {"30 frames of 512 ticks at 15360 last 1.0 s",
     [](FileShape& f) {
         auto& t = f.tracks[0];
         t.time_scale = 15360;
         t.stts = {{30, 512}};
         // A sample size other than 0 applies to every sample; the builder then writes no size
         // list, and sizes only supplies the count of 30. At 2 bytes each they fill the 60 bytes
         // of media.
         t.sample_size = 2;
         t.sizes.assign(30, 0);
         t.stsc = {{1, 30}};
         t.chunks = {0};
     },
     nullptr, "",
     [](const Mp4Video& v) {
         // A failed assertion here leaves only this function, before the index 29 could run past
         // the table; the other rows still run.
         ASSERT_EQ(v.frames.size(), 30u);
         EXPECT_DOUBLE_EQ(v.frames[29].time, 29.0 * 512 / 15360);
         // Frame 29 follows 29 frames of 2 bytes.
         EXPECT_DOUBLE_EQ(v.frames[29].offset - kMediaStart, 58);
         EXPECT_DOUBLE_EQ(v.duration, 1.0);
     }},
    {"a time scale of 0 counts as 1", [](FileShape& f) { f.tracks[0].time_scale = 0; }, nullptr, "",
     [](const Mp4Video& v) {
         // One tick is then one second, so three frames of one tick start at 0, 1 and 2 s and end
         // at 3 s.
         EXPECT_DOUBLE_EQ(v.frames[2].time, 2.0);
         EXPECT_DOUBLE_EQ(v.duration, 3.0);
     }},
    {"timing runs of 0 samples are passed over", [](FileShape& f) { f.tracks[0].stts = {{0, 99}, {2, 1}, {0, 7}, {1, 4}}; },
     nullptr, "",
     [](const Mp4Video& v) {
         // Only the runs {2, 1} and {1, 4} cover samples: the frames start at ticks 0, 1 and 2,
         // and the last one lasts 4, which makes 6 ticks. The 99 and the 7 must not add anything.
         EXPECT_DOUBLE_EQ(v.frames[2].time, 2.0 / 30);
         EXPECT_DOUBLE_EQ(v.duration, 6.0 / 30);
     }},
    {"a timing table shorter than the frames", [](FileShape& f) { f.tracks[0].stts = {{2, 1}}; }, nullptr,
     "the video's timing table covers 2 of its 3 frames"},
    {"equal composition offsets: in order", [](FileShape& f) { f.tracks[0].ctts = test::Runs{{3, 2}}; }, nullptr, "",
     [](const Mp4Video& v) { EXPECT_FALSE(v.has_b_frames); }},
    {"frame 2 shown before frame 1: out of order", [](FileShape& f) { f.tracks[0].ctts = test::Runs{{1, 0}, {1, 2}, {1, 0}}; },
     nullptr, "", [](const Mp4Video& v) { EXPECT_TRUE(v.has_b_frames); }},
    {"negative composition offsets are signed",
     [](FileShape& f) { f.tracks[0].ctts = test::Runs{{1, 0}, {1, 0}, {1, 0xFFFFFFFE}}; }, nullptr, "",
     [](const Mp4Video& v) { EXPECT_TRUE(v.has_b_frames); }},
    {"two video tracks: the lower id wins whatever the order",
     [](FileShape& f) {
         // The second track in the file has id 2 and the first is given id 5. The width of 320
         // shows which one was chosen.
         test::TrackShape other;
         other.track_id = 2;
         other.width = 320;
         f.tracks[0].track_id = 5;
         f.tracks.push_back(other);
     },
     nullptr, "", [](const Mp4Video& v) { EXPECT_EQ(v.width, 320u); }},
    {"a sound track only", [](FileShape& f) { f.tracks[0].handler = "soun"; }, nullptr, "no video track"},
    {"64-bit chunk offsets", [](FileShape& f) { f.tracks[0].co64 = true; }, nullptr, "",
     [](const Mp4Video& v) { EXPECT_EQ(offsets(v), (std::vector<std::uint64_t>{0, 10, 30})); }},
    {"no chunk offsets", [](FileShape& f) { f.tracks[0].no_chunk_offsets = true; }, nullptr,
     "the video has no chunk offsets"},
    {"no samples", [](FileShape& f) { f.tracks[0].sizes = {}; }, nullptr, "the video has no frames"},
    {"no chunk reaches the first sample", [](FileShape& f) { f.tracks[0].stsc = {{9, 1}}; }, nullptr,
     "the video has no frames"},
    {"more frames than the file has bytes",
     [](FileShape& f) {
         // A fixed sample size needs no size list, so a small file can claim 100,000 frames. The
         // count has to be held against the file's length, not just against its own box.
         f.tracks[0].sample_size = 1;
         f.tracks[0].sizes.assign(100000, 0);
     },
     nullptr, "the video's tables claim 100000 frames, more than it can hold"},
    {"a size table shorter than its count", [](FileShape& f) { f.tracks[0].stsz_count = 5; }, nullptr,
     "the video's size table is short"},
    {"sizes adding up past the file", [](FileShape& f) { f.tracks[0].sizes = {10, 20, 3000}; }, nullptr,
     "the video's frames add up to more than the file holds"},
    {"a frame past the file's end", [](FileShape& f) { f.tracks[0].chunks = {0, 10, 1000}; }, nullptr,
     "frame 2 of the video lies outside the file"},
    {"a chunk-offset count beyond its box", [](FileShape& f) { f.tracks[0].stco_count = 1000; }, nullptr,
     "the stco box lists 1000 entries, more than it holds"},
    {"a timing count beyond its box",
     [](FileShape& f) { f.tracks[0].stbl_extra = raw_box("ctts", bytes_of({0, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1})); },
     nullptr, "the ctts box lists 2147483647 entries, more than it holds"},
    {"a frame too large to show",
     [](FileShape& f) {
         // Each side fits its 16-bit field in the sample entry, but together they make 268,435,456
         // pixels.
         f.tracks[0].width = 16384;
         f.tracks[0].height = 16384;
     },
     nullptr, "the picture is too large: 16384 x 16384 pixels would take more than 512 MiB when decoded"},
    {"no parameter sets", [](FileShape& f) { f.tracks[0].pps = {}; }, nullptr,
     "the video track's H.264 configuration has no picture parameter set"},
    {"not H.264", [](FileShape& f) { f.tracks[0].entry = "hev1"; }, nullptr, "the video track isn't H.264"},
    {"a fragmented file", [](FileShape& f) { f.tail = raw_box("moof", Bytes(8)); }, nullptr,
     "fragmented MP4s aren't supported"},
    {"a last top-level box of size 0 ends the scan", [](FileShape& f) { f.tail = raw_box("free", Bytes(4), 0); }, nullptr,
     "", [](const Mp4Video& v) { EXPECT_EQ(v.frames.size(), 3u); }},
    {"a box of size 0 in the movie box", [](FileShape& f) { f.moov_extra = raw_box("free", {}, 0); }, nullptr,
     "a box at byte {moov_extra} has no size"},
    {"a box smaller than its header", [](FileShape& f) { f.moov_extra = raw_box("free", {}, 4); }, nullptr,
     "a box at byte {moov_extra} is smaller than its header"},
    {"a 64-bit header past its parent", [](FileShape& f) { f.moov_extra = raw_box("free", Bytes(4), 1); }, nullptr,
     "a box at byte {moov_extra} runs past its parent"},
    {"a metadata box too small", [](FileShape& f) { f.moov_extra = raw_box("meta", Bytes(4)); }, nullptr,
     "a metadata box is too small"},
    {"a metadata box of an unknown version", [](FileShape& f) { f.moov_extra = raw_box("meta", bytes_of({1, 0, 0, 0, 'x', 'x', 'x', 'x'})); },
     nullptr, "a metadata box has an unknown version"},
    {"a movie box running past the file", nullptr, [](Bytes b) {
         // This row has no tail, so the movie box is the last one in the file. Cutting four bytes
         // leaves its stated size reaching past the end while the boxes before it stay whole.
         b.resize(b.size() - 4);
         return b;
     },
     "the movie box runs past the end of the file"},
};

// Where the movie box's extra bytes start in the file built for a case.
std::string expected_error(const OpenCase& c, const FileShape& shape) {
    std::string text = c.error;
    const auto at = text.find("{moov_extra}");
    if (at != std::string::npos) {
        // Builds the same file without the extra bytes. They come last in the movie box, so that
        // file's length, less the tail behind the box, is the position where they start.
        const auto without = [&] {
            FileShape s = shape;
            s.moov_extra.clear();
            return test::build_mp4(s).size();
        }();
        // 12 is the length of the placeholder {moov_extra}, braces included.
        text.replace(at, 12, std::to_string(without - shape.tail.size()));
    }
    return text;
}

TEST(Mp4Table, EachShapeOpensOrIsRefusedWithItsReason) {
    for (const OpenCase& c : kCases) {
        // Adds the row's name to any failure below, since the rows share the same lines.
        SCOPED_TRACE(c.name);
        FileShape shape;
        if (c.change) c.change(shape);
        Bytes bytes = test::build_mp4(shape);
        if (c.damage) bytes = c.damage(std::move(bytes));
        auto video = open_bytes(std::move(bytes));
        if (c.error.empty()) {
            ASSERT_TRUE(video) << video.error().full();
            if (c.check) c.check(*video);
        } else {
            ASSERT_FALSE(video);
            // full() joins the outer message and the reason, so the row's text has to match to the
            // last character.
            EXPECT_EQ(video.error().full(), "not a readable MP4: " + expected_error(c, shape));
        }
    }
}

TEST(Mp4Table, SamplesGetFourByteLengthsWhateverTheFileUses) {
    struct Case {
        std::uint8_t length_size;
        Bytes stored;
        Bytes read;
    };
    // With two-byte lengths, the stored units are 3 bytes, 0 bytes and 2 bytes; the empty one is
    // dropped and the other two get longer prefixes, so 11 bytes become 13. With one-byte lengths,
    // the second unit claims 5 bytes where 1 is left, and its length is cut to 1. Data with
    // four-byte lengths passes unchanged, even with a length of 9 before 2 bytes.
    const Case cases[] = {
        {2, bytes_of({0, 3, 0xAA, 0xBB, 0xCC, 0, 0, 0, 2, 0xDD, 0xEE}),
         bytes_of({0, 0, 0, 3, 0xAA, 0xBB, 0xCC, 0, 0, 0, 2, 0xDD, 0xEE})},
        {1, bytes_of({2, 0x11, 0x22, 5, 0x33}), bytes_of({0, 0, 0, 2, 0x11, 0x22, 0, 0, 0, 1, 0x33})},
        {4, bytes_of({0, 0, 0, 9, 1, 2}), bytes_of({0, 0, 0, 9, 1, 2})},  // used as read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.length_size));
        FileShape shape;
        shape.media = c.stored;
        auto& t = shape.tracks[0];
        t.nal_length_size = c.length_size;
        t.stts = {{1, 1}};
        // A single sample spans the whole media data, so what is read back is the conversion of
        // exactly the stored bytes.
        t.sizes = {std::uint32_t(c.stored.size())};
        t.chunks = {0};
        auto video = open_bytes(test::build_mp4(shape));
        ASSERT_TRUE(video) << video.error().full();
        EXPECT_EQ(video->nal_length_size, c.length_size);
        std::vector<std::uint8_t> sample;
        std::optional<std::size_t> loaded;
        ASSERT_TRUE(video->read_sample(sample, loaded, 0));
        EXPECT_EQ(sample, c.read);
        // The memo holds the index of the frame now in the buffer.
        EXPECT_EQ(loaded, 0u);
    }
}

TEST(Mp4Table, ReadingAFrameRemembersItAndAMissingFrameClearsTheMemo) {
    auto video = open_bytes(test::build_mp4(FileShape{}));
    ASSERT_TRUE(video) << video.error().full();
    std::vector<std::uint8_t> sample;
    std::optional<std::size_t> loaded;
    ASSERT_TRUE(video->read_sample(sample, loaded, 1));
    const Bytes media = FileShape::media_of(60);
    // Frame 1 is the 20 bytes after the first sample's 10.
    EXPECT_EQ(sample, Bytes(media.begin() + 10, media.begin() + 30));
    sample.assign(3, 0);  // the memo says frame 1 is there: it is not read again
    ASSERT_TRUE(video->read_sample(sample, loaded, 1));
    EXPECT_EQ(sample.size(), 3u);
    // The frames are 0 to 2, so 3 is the first index past the table.
    auto missing = video->read_sample(sample, loaded, 3);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().full(), "the video has no frame 3");
    // With the memo empty, the next read can't mistake the buffer for a frame it already has.
    EXPECT_FALSE(loaded);
}

TEST(Mp4Table, ReadingPastTheEndOfAShrunkFileFails) {
    // A file cut after opening: the read reports which frame it was.
    struct Shrinking : ByteSource {
        MemorySource inner;
        bool cut = false;
        explicit Shrinking(Bytes b) : inner(std::move(b)) {}
        std::uint64_t length() const override { return inner.length(); }
        Result<void> read_exact(std::uint64_t at, std::span<std::uint8_t> out) override {
            if (cut) return fail("the file ends early");
            return inner.read_exact(at, out);
        }
    };
    auto source = std::make_unique<Shrinking>(test::build_mp4(FileShape{}));
    // Taken before the source is moved into the video, which owns it from then on; the pointer is
    // good only as long as the video lives.
    auto* raw = source.get();
    auto video = Mp4Video::open(std::move(source));
    ASSERT_TRUE(video) << video.error().full();
    // Set only after opening, because the tables are read through the same source.
    raw->cut = true;
    std::vector<std::uint8_t> sample;
    // The memo starts out naming another frame, so the last check shows that a failed read clears
    // it; starting empty would prove nothing.
    std::optional<std::size_t> loaded = 0;
    auto r = video->read_sample(sample, loaded, 2);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().full(), "reading frame 2 of the video: the file ends early");
    EXPECT_FALSE(loaded);
}

// The last extension decides, in upper or lower case. A name such as .gif counts as a file name
// without an extension, as std::filesystem has it, and a plain gif has no dot at all.
TEST(VideoSourceName, OnlyAGifExtensionOpensAsGif) {
    const std::pair<const char*, bool> cases[] = {
        {"clip.GIF", true}, {"dir/a.b.gif", true}, {"gif", false}, {".gif", false},
        {"clip.mp4", false}, {"..", false},          {"clip.gif.mp4", false},
    };
    for (auto [name, gif] : cases) EXPECT_EQ(opens_as_gif(name), gif) << name;
}

// The path is refused before any box is read, so these errors lack the words "not a readable MP4".
// Only the missing file carries the system's own reason; the pipe and the directory exist but are
// of the wrong kind.
TEST(VideoSourceName, OnlyARegularFileIsOpened) {
    test_support::TempDir dir;
    const auto fifo = dir.path() / "fifo.mp4";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::pair<std::filesystem::path, std::string> cases[] = {
        {"/nonexistent/clip.mp4", "can't open /nonexistent/clip.mp4: No such file or directory"},
        {fifo, "can't open " + fifo.string() + ": not a regular file"},  // must not hang waiting for a writer
        {dir.path(), "can't open " + dir.path().string() + ": not a regular file"},
    };
    for (const auto& [path, error] : cases) {
        auto video = open_mp4_video(path);
        ASSERT_FALSE(video);
        EXPECT_EQ(video.error().full(), error);
    }
}

}  // namespace
}  // namespace kivo::player
