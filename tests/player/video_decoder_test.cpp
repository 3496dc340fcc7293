// The video decoder over a stand-in picture decoder: which samples it reads
// and pushes for each request, what it remembers about the file, and how it
// gets a decoder going again after a drain or a failure.

#include "player/video_decoder.hpp"

#include <gtest/gtest.h>

#include "player/video_source.hpp"
#include "stub_decoding.hpp"

namespace kivo::player {
namespace {

using test::StubBehaviour;
using test::StubLog;
using test::StubPush;
using test::StubSample;

constexpr std::uint8_t kIdr = h264::kIdrSlice;
constexpr std::uint8_t kP = h264::kNonIdrSlice;

// Groups of pictures: an IDR listed as a sync sample every `gop` samples.
std::vector<StubSample> groups(std::size_t count, std::size_t gop, std::uint32_t size = 16) {
    std::vector<StubSample> samples;
    // With a count of 15 and a gop of 10, samples 0 and 10 are IDRs and listed, and the rest are
    // neither. A gop of zero would divide by zero.
    for (std::size_t i = 0; i < count; ++i) samples.push_back({i % gop == 0 ? kIdr : kP, i % gop == 0, size});
    return samples;
}

// Samples that are no IDR, except those listed; `flagged` are listed as sync samples.
std::vector<StubSample> samples_with(std::size_t count, std::set<std::size_t> idr, std::set<std::size_t> flagged) {
    // The two sets are separate so that the table can disagree with the samples. IDRs {8} with
    // flags {3, 8} list sample 3 though it is no IDR, and IDRs {0, 5} with flags {5} leave out the
    // one at 0.
    std::vector<StubSample> samples;
    for (std::size_t i = 0; i < count; ++i) samples.push_back({idr.contains(i) ? kIdr : kP, flagged.contains(i)});
    return samples;
}

struct Rig {
    // Both logs are shared with the stubs, which are moved out of reach into the source and the
    // decoder. The tests read and clear them through these pointers.
    std::shared_ptr<std::vector<std::size_t>> reads = std::make_shared<std::vector<std::size_t>>();
    std::shared_ptr<StubLog> log = std::make_shared<StubLog>();
    std::optional<VideoSource> source;
    std::optional<VideoDecoder> decoder;

    Rig(const std::vector<StubSample>& samples, bool sync_table, StubBehaviour behaviour = {}) {
        auto video = Mp4Video::open(std::make_unique<test::StubVideoSource>(samples, sync_table, reads));
        EXPECT_TRUE(video) << video.error().full();
        // A constructor can't use ASSERT, so a failed open leaves source and decoder empty. Tests
        // must check source before calling request, which dereferences both.
        if (!video) return;
        source.emplace(std::move(*video));
        decoder.emplace(test::stub_decoders(log, behaviour));
        // Opening the file may already read from it. Clearing here leaves only the reads made by
        // requests.
        reads->clear();
    }

    // The index of the sample whose picture came out, or the error's full text.
    std::string request(std::size_t k) {
        auto picture = decoder->decode_frame(*source, k);
        if (!picture) return picture.error().full();
        if (!*picture) return "no picture";
        const auto& p = (*picture)->pixels;
        // The stub picture carries its sample's index in the first three bytes, lowest first: 44,
        // 1, 0 stands for 44 + 256 = 300. This shows which sample was decoded, not just that a
        // picture came out.
        return fmt::format("picture {}", p[0] | p[1] << 8 | p[2] << 16);
    }
};

StubPush push(std::size_t sample, bool sets, bool want, int decoder) { return {sample, sets, want, decoder}; }

// Pushes are compared as text so that a failure prints them readably. push(0, true, true, 1)
// becomes "[0 sets want #1] ", and a push with no sample number shows "-".
std::string describe(const std::vector<StubPush>& pushes) {
    std::string out;
    for (const StubPush& p : pushes)
        out += fmt::format("[{}{}{} #{}] ", p.sample ? std::to_string(*p.sample) : "-", p.parameter_sets ? " sets" : "",
                           p.want_picture ? " want" : "", p.decoder);
    return out;
}

struct Case {
    const char* name;
    std::vector<StubSample> samples;
    // When false, the file has no list of keyframes, and the decoder has to read samples to find
    // where a group starts.
    bool sync_table;
    // {{9}} makes sample 9 fail in whichever decoder it is pushed to. In {{}, 1, {2}}, the last
    // set names the sample at which the decoder is drained, so that its group has to be replayed
    // before sample 3.
    StubBehaviour behaviour;
    std::vector<std::size_t> before;  // requests made first
    std::size_t k;
    std::string outcome;
    // An empty list means the request was answered or refused without giving the decoder anything.
    std::vector<StubPush> pushes;    // while k was decoded
    std::vector<std::size_t> reads;  // samples read while k was decoded
};

// Decoding goes on from the last sample unless a keyframe at or before k is nearer. With IDRs at 0
// and 10, going from 1 to 4 pushes 2, 3 and 4, while going from 1 to 12 pushes 10, 11 and 12.
// Asking for 3 twice starts over at 0, since a decoder can't step back.
TEST(VideoDecoder, EachRequestReadsAndPushesOnlyWhatItNeeds) {
    // Each sample is 20 MiB, so three make 60 MiB, below the 64 MiB replay limit, and four make 80
    // MiB. A drain at sample 2 can therefore be replayed, and one at sample 4 can't.
    constexpr std::uint32_t kBig = 20 << 20;  // three such samples fit in a replay, four do not
    // Keyframes at 0, 5 and 12; a fresh decoder first meets the damage at 9 when asked for 11.
    const auto damaged_file = samples_with(15, {0, 5, 12}, {0, 5, 12});
    // The order of the reads matters as well as the set. After a drain, {3, 0, 1, 2} means that
    // sample 3 was read first, turned out to be no IDR, and sent the decoder back for its group.
    // Without a sync table, the search for 9 reads back from 9 to 0, then decodes from 0 without
    // reading that sample again, so 0 appears once and the others twice.
    const Case cases[] = {
        {"a forward step pushes the next sample alone",
         groups(15, 10),
         true,
         {},
         {0, 1, 2},
         3,
         "picture 3",
         {push(3, false, true, 1)},
         {3}},
        {"the first frame reads and pushes sample 0 once",
         groups(15, 10),
         true,
         {},
         {},
         0,
         "picture 0",
         {push(0, true, true, 1)},
         {0}},
        {"the same frame again restarts at its keyframe on the running decoder",
         groups(15, 10),
         true,
         {},
         {0, 1, 2, 3},
         3,
         "picture 3",
         {push(0, true, false, 1), push(1, false, false, 1), push(2, false, false, 1), push(3, false, true, 1)},
         {0, 1, 2, 3}},
        {"a jump back lands on the keyframe before it",
         groups(15, 10),
         true,
         {},
         {0, 1, 2, 10, 11, 12, 13},
         12,
         "picture 12",
         {push(10, true, false, 1), push(11, false, false, 1), push(12, false, true, 1)},
         {10, 11, 12}},
        {"a jump forward past a newer keyframe starts there",
         groups(15, 10),
         true,
         {},
         {0, 1},
         12,
         "picture 12",
         {push(10, true, false, 1), push(11, false, false, 1), push(12, false, true, 1)},
         {10, 11, 12}},
        {"a jump forward within the group goes on from the last sample",
         groups(15, 10),
         true,
         {},
         {0, 1},
         4,
         "picture 4",
         {push(2, false, false, 1), push(3, false, false, 1), push(4, false, true, 1)},
         {2, 3, 4}},
        {"a jump back past every true keyframe starts a new decoder at sample 0",
         samples_with(10, {0, 5}, {5}),
         true,
         {},
         {7},
         2,
         "picture 2",
         {push(0, true, false, 2), push(1, false, false, 2), push(2, false, true, 2)},
         {0, 1, 2}},
        {"a flagged sample without an IDR is marked and not searched again",
         samples_with(10, {8}, {3, 8}),
         true,
         {},
         {5, 9},
         4,
         "picture 4",
         {push(0, true, false, 2), push(1, false, false, 2), push(2, false, false, 2), push(3, false, false, 2),
          push(4, false, true, 2)},
         {0, 1, 2, 3, 4}},
        {"without a sync table the first search marks what it passes",
         groups(15, 10),
         false,
         {},
         {},
         9,
         "picture 9",
         {push(0, true, false, 1), push(1, false, false, 1), push(2, false, false, 1), push(3, false, false, 1),
          push(4, false, false, 1), push(5, false, false, 1), push(6, false, false, 1), push(7, false, false, 1),
          push(8, false, false, 1), push(9, false, true, 1)},
         {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"without a sync table later searches use the memo and the marks",
         groups(15, 10),
         false,
         {},
         {9, 12},
         5,
         "picture 5",
         {push(0, true, false, 1), push(1, false, false, 1), push(2, false, false, 1), push(3, false, false, 1),
          push(4, false, false, 1), push(5, false, true, 1)},
         {0, 1, 2, 3, 4, 5}},
        {"a fresh decoder failing marks the sample damaged",
         damaged_file,
         true,
         {{9}},
         {},
         11,
         "decoding frame 9: sample 9 is broken",
         {push(5, true, false, 1), push(6, false, false, 1), push(7, false, false, 1), push(8, false, false, 1),
          push(9, false, false, 1)},
         {5, 6, 7, 8, 9}},
        {"a frame after the damage fails at once",
         damaged_file,
         true,
         {{9}},
         {11},
         10,
         "frame 10 can't be decoded: it depends on frame 9, which is damaged",
         {},
         {}},
        {"the damaged frame itself fails at once",
         damaged_file,
         true,
         {{9}},
         {11},
         9,
         "frame 9 can't be decoded: it depends on frame 9, which is damaged",
         {},
         {}},
        {"frames before the damage still decode",
         damaged_file,
         true,
         {{9}},
         {11},
         7,
         "picture 7",
         {push(5, true, false, 2), push(6, false, false, 2), push(7, false, true, 2)},
         {5, 6, 7}},
        {"the frame before the damage still steps forward",
         damaged_file,
         true,
         {{9}},
         {11, 7},
         8,
         "picture 8",
         {push(8, false, true, 2)},
         {8}},
        {"a later group decodes past the damage",
         damaged_file,
         true,
         {{9}},
         {11},
         13,
         "picture 13",
         {push(12, true, false, 2), push(13, false, true, 2)},
         {12, 13}},
        {"a running decoder's failure is not remembered",
         damaged_file,
         true,
         {{9}},
         {5, 6, 7, 8},
         9,
         "decoding frame 9: sample 9 is broken",
         {push(9, false, true, 1)},
         {9}},
        {"the failure is remembered once a fresh decoder meets it",
         damaged_file,
         true,
         {{9}},
         {5, 6, 7, 8, 9},
         10,
         "decoding frame 9: sample 9 is broken",
         {push(5, true, false, 2), push(6, false, false, 2), push(7, false, false, 2), push(8, false, false, 2),
          push(9, false, false, 2)},
         {5, 6, 7, 8, 9}},
        {"and from then on fails at once",
         damaged_file,
         true,
         {{9}},
         {5, 6, 7, 8, 9, 10},
         11,
         "frame 11 can't be decoded: it depends on frame 9, which is damaged",
         {},
         {}},
        {"after a drain the group is read again and replayed before the next sample",
         groups(6, 6),
         true,
         {{}, 1, {2}},
         {0, 1, 2},
         3,
         "picture 3",
         {push(0, true, false, 1), push(1, false, false, 1), push(2, false, false, 1), push(3, false, true, 1)},
         {3, 0, 1, 2}},
        {"after a drain an IDR needs no replay, and reached playing on no parameter sets",
         groups(12, 6),
         true,
         {{}, 1, {5}},
         {4, 5},
         6,
         "picture 6",
         {push(6, false, true, 1)},
         {6}},
        {"a group over 64 MiB plays forward",
         groups(6, 6, kBig),
         true,
         {},
         {0, 1, 2, 3},
         4,
         "picture 4",
         {push(4, false, true, 1)},
         {4}},
        {"a group played on into is replayed as it went in, without the parameter sets",
         groups(12, 6),
         true,
         {{}, 1, {7}},
         {0, 1, 2, 3, 4, 5, 6, 7},
         8,
         "picture 8",
         {push(6, false, false, 1), push(7, false, false, 1), push(8, false, true, 1)},
         {8, 6, 7}},
        {"a drain inside a group over 64 MiB can't be replayed",
         groups(6, 6, kBig),
         true,
         {{}, 1, {4}},
         {0, 1, 2, 3, 4},
         5,
         "decoding frame 5: the H.264 decoder was reset in a GOP too long to replay",
         {},
         {5}},
        {"a drain inside a group under 64 MiB reads it again and replays it whole",
         groups(6, 6, kBig),
         true,
         {{}, 1, {2}},
         {0, 1, 2},
         3,
         "picture 3",
         {push(0, true, false, 1), push(1, false, false, 1), push(2, false, false, 1), push(3, false, true, 1)},
         {3, 0, 1, 2}},
        {"a frame past the end is searched from the last and fails to read",
         groups(13, 10),
         true,
         {},
         {},
         15,
         "the video has no frame 13",
         {push(10, true, false, 1), push(11, false, false, 1), push(12, false, false, 1)},
         {10, 11, 12}},
        {"a step past the end fails to read",
         groups(13, 10),
         true,
         {},
         {10, 11, 12},
         13,
         "the video has no frame 13",
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig per case starts with no decoder and nothing remembered about the file, so the
        // cases don't depend on their order.
        Rig rig(c.samples, c.sync_table, c.behaviour);
        ASSERT_TRUE(rig.source);
        // Results are ignored here because some of these requests are meant to fail. In the
        // damaged file, a running decoder failing at 9 leaves no mark. The request for 10 then
        // starts decoder 2 at 5, fails at 9 again and marks it, and the request for 11 is refused
        // with no push.
        for (std::size_t k : c.before) rig.request(k);
        // Only the logs are cleared. Decoder numbers keep counting from when the rig was made, so
        // #2 in a case means that the earlier requests used up the first decoder or that this one
        // replaced it.
        rig.log->pushes.clear();
        rig.reads->clear();
        // This request has to run before the two checks below, which look at what it logged.
        EXPECT_EQ(rig.request(c.k), c.outcome);
        EXPECT_EQ(describe(rig.log->pushes), describe(c.pushes));
        EXPECT_EQ(*rig.reads, c.reads);
    }
}

TEST(VideoDecoder, FramesInOrderPushEverySampleOnce) {
    Rig rig(groups(25, 10), true);
    ASSERT_TRUE(rig.source);
    // The groups start at 0, 10 and 20, so the run crosses two keyframes without a restart.
    for (std::size_t k = 0; k < 25; ++k) EXPECT_EQ(rig.request(k), fmt::format("picture {}", k));
    std::vector<StubPush> expected;
    std::vector<std::size_t> reads;
    for (std::size_t k = 0; k < 25; ++k) {
        // The decoder keeps the parameter sets: later groups played on into need none.
        expected.push_back(push(k, k == 0, true, 1));
        reads.push_back(k);
    }
    // Each push wants its picture and goes to decoder 1, so no sample is pushed just to catch up
    // and no group start brings in a new decoder.
    EXPECT_EQ(describe(rig.log->pushes), describe(expected));
    EXPECT_EQ(*rig.reads, reads);
}

TEST(VideoDecoder, ADecoderIsToldOfTheLargestUnitUpToSixteenMebibytes) {
    constexpr std::size_t kMiB = std::size_t(1) << 20;
    struct Room {
        const char* name;
        std::vector<StubSample> samples;
        // The room is checked as a range, because the exact allowance for the parameter sets and
        // framing is left to the decoder.
        std::size_t at_least, at_most;
    };
    // In the first row the largest unit is sample 2, not the sample asked for. In the second, the
    // 64 MiB claimed by sample 1 must be cut down to about 16 MiB.
    const Room rooms[] = {
        // The parameter sets go in front of a unit reached by a jump.
        {"a larger keyframe later", {{kIdr, true, 40}, {kP, false, 16}, {kIdr, true, 5000}, {kP, false, 300}}, 5000 + 16, 6000},
        {"a table claiming a huge sample", {{kIdr, true, 40}, {kP, false, 64 * kMiB}}, 16 * kMiB, 16 * kMiB + 64},
    };
    for (const Room& r : rooms) {
        SCOPED_TRACE(r.name);
        Rig rig(r.samples, true);
        ASSERT_TRUE(rig.source);
        // Only frame 0 is requested, so the room has to come from the sizes listed for the whole
        // file, before the larger samples are reached.
        EXPECT_EQ(rig.request(0), "picture 0");
        // One entry is logged per decoder made. The check is fatal because the lines below index
        // the first entry.
        ASSERT_EQ(rig.log->rooms.size(), 1u);
        EXPECT_GE(rig.log->rooms[0], r.at_least);
        EXPECT_LE(rig.log->rooms[0], r.at_most);
    }
    Rig rig(rooms[0].samples, true);
    ASSERT_TRUE(rig.source);
    // Playing through reaches the 5000-byte keyframe without parameter sets. Going back to 0 and
    // then jumping to 2 pushes it again with the sets in front, which makes the largest unit of
    // the run.
    for (std::size_t k : {0, 1, 2, 3, 0, 2}) EXPECT_EQ(rig.request(k), fmt::format("picture {}", k));
    // Still a single decoder, so one room is the limit for all the units checked below.
    ASSERT_EQ(rig.log->rooms.size(), 1u);
    for (std::size_t size : rig.log->unit_sizes) EXPECT_LE(size, rig.log->rooms[0]);
}

TEST(VideoDecoder, ResetForgetsTheDamage) {
    Rig rig(samples_with(15, {0, 5, 12}, {0, 5, 12}), true, {{9}});
    ASSERT_TRUE(rig.source);
    // The fresh decoder starts at keyframe 5 and fails at 9 on the way to 11, which marks 9 as
    // damaged.
    EXPECT_EQ(rig.request(11), "decoding frame 9: sample 9 is broken");
    // This second answer comes from the mark alone. The different wording is what shows that
    // nothing was decoded.
    EXPECT_EQ(rig.request(11), "frame 11 can't be decoded: it depends on frame 9, which is damaged");
    rig.decoder->reset();
    EXPECT_EQ(rig.request(11), "decoding frame 9: sample 9 is broken");
    // One decoder was made before the reset and one after it. The refused request in between made
    // none.
    EXPECT_EQ(rig.log->decoders, 2);
}

TEST(VideoDecoder, ADecoderIsOnlyMadeForAVideoItCanDecode) {
    struct Shape {
        const char* name;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*change)(Mp4Video&);
        const char* error;
    };
    // The stub file is 64×48, so setting one side to zero leaves the other in the message and
    // shows which was changed.
    const Shape shapes[] = {
        {"no SPS", [](Mp4Video& v) { v.sps.clear(); }, "the video has no H.264 parameter sets"},
        {"no PPS", [](Mp4Video& v) { v.pps.clear(); }, "the video has no H.264 parameter sets"},
        {"no width", [](Mp4Video& v) { v.width = 0; }, "the video is 0×48"},
        {"no height", [](Mp4Video& v) { v.height = 0; }, "the video is 64×0"},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        Rig rig(groups(3, 3), true);
        ASSERT_TRUE(rig.source);
        // The change must come before the first request, because that is when a decoder is made.
        s.change(*rig.source->mp4());
        EXPECT_EQ(rig.request(0), s.error);
        // A count of zero shows that the parameter sets and the size are checked before the
        // factory is called.
        EXPECT_EQ(rig.log->decoders, 0);
    }
}

TEST(VideoDecoder, TheDecodersOwnFailureToStartIsTheResult) {
    Rig rig(groups(3, 3), true);
    ASSERT_TRUE(rig.source);
    // This factory fails each time and puts its arguments in the message, so the test also shows
    // that it is given the video's width and height. Only the rig's source is used, not its
    // decoder.
    VideoDecoder refusing([](std::uint32_t w, std::uint32_t h) -> Result<std::unique_ptr<PictureDecoder>> {
        return fail("no decoder for {}×{}", w, h);
    });
    auto picture = refusing.decode_frame(*rig.source, 1);
    ASSERT_FALSE(picture);
    // The factory's error comes back as it is, without the "decoding frame" prefix that a failing
    // sample gets.
    EXPECT_EQ(picture.error().full(), "no decoder for 64×48");
}

}  // namespace
}  // namespace kivo::player
