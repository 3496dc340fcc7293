// The export's decoder side over a stand-in decode: which frames are decoded,
// which reach the writer, their sizes, and failures.

#include "player/export_feed.hpp"

#include <map>
#include <set>

#include <gtest/gtest.h>

#include "core/thread.hpp"

namespace kivo::player {
namespace {

// A picture whose first pixel names the frame it came from.
RgbaImage picture_of(std::size_t i, std::uint32_t width, std::uint32_t height) {
    RgbaImage image = RgbaImage::filled(width, height, 0xFF000000);
    // The index is stored in one byte, so it identifies frames only below 256; the tests here stay
    // at 30 or fewer.
    image.at(0, 0)[0] = std::uint8_t(i);
    return image;
}

// Stands in for the decoder and logs the requests made to it. A frame can fail, succeed without a
// picture, or come out in a size of its own; anything else gives a picture of the default size.
struct StubDecode {
    std::uint32_t width = 96;
    std::uint32_t height = 64;
    std::set<std::size_t> failing;
    std::set<std::size_t> empty;                                           // no picture comes out
    std::map<std::size_t, std::pair<std::uint32_t, std::uint32_t>> sizes;  // other sizes
    std::vector<std::size_t> asked;

    FrameDecode function() {
        return [this](std::size_t i) -> Result<std::optional<RgbaImage>> {
            // Logged before the outcome is chosen, so failed and empty frames count as asked for
            // too.
            asked.push_back(i);
            if (failing.contains(i)) return fail("bad frame {}", i);
            if (empty.contains(i)) return std::optional<RgbaImage>();
            const auto size = sizes.contains(i) ? sizes[i] : std::pair{width, height};
            return std::optional<RgbaImage>(picture_of(i, size.first, size.second));
        };
    }
};

// What one run leaves behind: the feed's own report, and the frames that came through the channel
// in order of arrival.
struct Fed {
    Result<FeedReport> report;
    std::vector<recorder::CapturedFrame> frames;
};

// Runs the feed on a thread of its own, as the export does, and collects
// what the writer would get.
Fed feed(const ExportPlan& plan, const VideoTimes& times, StubDecode& stub, const std::atomic<bool>& cancel,
         std::size_t take = SIZE_MAX) {
    auto channel = recorder::frame_channel();
    // The lambda refers to the caller's plan, times, stub and flag, which is sound because feed()
    // joins the thread before it returns. The sender is moved in and handed on, so the channel
    // closes once the feed is done, and that ends the receiving loop.
    auto thread = spawn("feed", [&, tx = std::move(channel.sender)]() mutable {
        return feed_frames(plan, times, stub.function(), std::move(tx), cancel, "/v/source.mp4");
    });
    Fed fed{FeedReport{}, {}};
    {
        // The receiver moves into this inner scope so that it is destroyed before the join. With a
        // small take the feed may be blocked on a full channel; only the receiver's end lets it go
        // on, and joining first would hang.
        recorder::FrameReceiver rx = std::move(channel.receiver);
        while (fed.frames.size() < take) {
            auto frame = rx.recv();
            if (!frame) break;
            fed.frames.push_back(std::move(*frame));
        }
    }  // the writer goes
    auto joined = thread.join();
    EXPECT_TRUE(joined);
    // Must come after the join, which is what hands over the thread's result. Until then the
    // report is an empty placeholder.
    fed.report = std::move(*joined);
    return fed;
}

std::vector<std::size_t> origins(const Fed& fed) {
    std::vector<std::size_t> out;
    for (const auto& f : fed.frames) out.push_back(f.image.at(0, 0)[0]);
    return out;
}

ExportPlan plan_for(const VideoTimes& times, bool source_is_mp4, const char* output, double in, double out,
                    std::uint8_t quality = 255) {
    return plan_export(times, source_is_mp4, output, in, out, quality);
}

VideoTimes thirty_fps(std::size_t n) {
    VideoTimes t;
    // Frame i starts at i / 30 s, so the 0 to 1 s range of the tests covers up to 30 frames.
    for (std::size_t i = 0; i < n; ++i) t.starts.push_back(double(i) / 30);
    t.duration = double(n) / 30;
    return t;
}

TEST(ExportFeed, FramesThatFailAreLeftOutAndCounted) {
    const VideoTimes times = thirty_fps(6);
    StubDecode stub;
    stub.failing = {1, 3};
    stub.empty = {4};
    std::atomic<bool> cancel = false;
    const Fed fed = feed(plan_for(times, true, "out.mp4", 0, 1), times, stub, cancel);
    ASSERT_TRUE(fed.report) << fed.report.error().full();
    // Of six frames, 1 and 3 fail and 4 has no picture, so 0, 2 and 5 are sent. Sent and left out
    // add up to five, not six, because the empty one is in neither count.
    EXPECT_EQ(fed.report->sent, 3u);
    EXPECT_EQ(fed.report->left_out, 2u);  // a frame without a picture is no failure
    EXPECT_EQ(origins(fed), (std::vector<std::size_t>{0, 2, 5}));
}

TEST(ExportFeed, EveryFrameFailingIsAnError) {
    const VideoTimes times = thirty_fps(4);
    StubDecode stub;
    stub.failing = {0, 1, 2, 3};
    std::atomic<bool> cancel = false;
    const Fed fed = feed(plan_for(times, true, "out.mp4", 0, 1), times, stub, cancel);
    ASSERT_FALSE(fed.report);
    // The cause given is the last failure, frame 3, not the first one met.
    EXPECT_EQ(fed.report.error().full(), "none of the video's frames could be decoded: bad frame 3");
    EXPECT_TRUE(fed.frames.empty());

    // Only empty results: nothing to write, which the writer reports.
    StubDecode nothing;
    nothing.empty = {0, 1, 2, 3};
    const Fed none = feed(plan_for(times, true, "out.mp4", 0, 1), times, nothing, cancel);
    ASSERT_TRUE(none.report);
    EXPECT_EQ(none.report->sent, 0u);
}

TEST(ExportFeed, StopsOnCancelAndWhenTheWriterGoes) {
    const VideoTimes times = thirty_fps(30);
    StubDecode stub;
    std::atomic<bool> cancel = true;
    const Fed cancelled = feed(plan_for(times, true, "out.mp4", 0, 1), times, stub, cancel);
    // The flag is set before the feed starts, so it has to be looked at before the first decode.
    EXPECT_TRUE(stub.asked.empty());
    EXPECT_TRUE(cancelled.frames.empty());

    // The writer takes two and leaves: at most the channel's four more were decoded.
    StubDecode left;
    cancel = false;
    const Fed fed = feed(plan_for(times, true, "out.mp4", 0, 1), times, left, cancel, 2);
    ASSERT_TRUE(fed.report);
    EXPECT_LT(left.asked.size(), 30u);
    // Two frames are taken by the reader, and beyond those no more can be sent than the channel
    // holds. A writer that leaves is not an error for the feed, so the report still has a value.
    EXPECT_LE(fed.report->sent, 2u + recorder::kFrameChannelCapacity);
}

TEST(ExportFeed, Mp4ToSmallGifThinsBeforeDecodingAndNarrows) {
    const VideoTimes times = thirty_fps(30);
    StubDecode stub;
    stub.width = 1920;
    stub.height = 1080;
    std::atomic<bool> cancel = false;
    const Fed fed = feed(plan_for(times, true, "out.gif", 0, 1, 0), times, stub, cancel);
    ASSERT_TRUE(fed.report);
    // Ten frames per second out of thirty is one in three: slots of 0.1 s begin at frames 0, 3, 6
    // and so on up to 27.
    const std::vector<std::size_t> every_third = {0, 3, 6, 9, 12, 15, 18, 21, 24, 27};
    EXPECT_EQ(stub.asked, every_third);  // the skipped ones are never decoded
    ASSERT_EQ(fed.frames.size(), every_third.size());
    for (std::size_t k = 0; k < fed.frames.size(); ++k) {
        const auto& f = fed.frames[k];
        EXPECT_EQ(f.image.width, 640u);
        EXPECT_EQ(f.image.height, 360u);
        EXPECT_NEAR(recorder::seconds_of(f.time), double(every_third[k]) / 30, 1e-6);
        if (k > 0) {
            // Kept frames are a full period apart; the millisecond allows for rounding in the
            // times.
            EXPECT_GE(recorder::seconds_of(f.time - fed.frames[k - 1].time), 0.1 - 0.001);
        }
    }
}

TEST(ExportFeed, GifToGifKeepsEveryFrameAndItsSize) {
    const VideoTimes times{{0, 0.02, 0.04, 0.3, 0.5}, 0.9};
    StubDecode stub;
    stub.width = 1920;
    stub.height = 1080;
    std::atomic<bool> cancel = false;
    const Fed fed = feed(plan_for(times, false, "out.gif", 0.03, 5, 255), times, stub, cancel);
    ASSERT_TRUE(fed.report);
    EXPECT_EQ(origins(fed), (std::vector<std::size_t>{1, 2, 3, 4}));
    // Times count from the range's start at 0.03. Frame 1 began at 0.02 and is still on screen, so
    // it is stamped 0 instead of -0.01; the others give 0.04 - 0.03 = 0.01, 0.27 and 0.47.
    const std::vector<double> stamps = {0, 0.01, 0.27, 0.47};
    for (std::size_t k = 0; k < fed.frames.size(); ++k) {
        EXPECT_EQ(fed.frames[k].image.width, 1920u);
        EXPECT_NEAR(recorder::seconds_of(fed.frames[k].time), stamps[k], 1e-9) << k;
    }
}

TEST(ExportFeed, PicturesOfAnotherSizeAreBroughtToTheFirstOnesSize) {
    const VideoTimes times = thirty_fps(3);
    StubDecode stub;
    // Frame 0 keeps the default 96 × 64 and so sets the size. One later picture is smaller and one
    // is larger, which covers scaling both up and down.
    stub.sizes = {{1, {48, 32}}, {2, {200, 100}}};
    std::atomic<bool> cancel = false;
    const Fed fed = feed(plan_for(times, true, "out.mp4", 0, 1), times, stub, cancel);
    ASSERT_EQ(fed.frames.size(), 3u);
    for (const auto& f : fed.frames) {
        EXPECT_EQ(f.image.width, 96u);
        EXPECT_EQ(f.image.height, 64u);
    }
}

}  // namespace
}  // namespace kivo::player
