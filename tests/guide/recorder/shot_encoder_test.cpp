// The encoder thread: the size each quality encodes a picture at, and the
// pictures it attaches to the steps a job names.

#include <gtest/gtest.h>

#include "core/thread.hpp"
#include "guide/recorder/shot_encoder.hpp"
#include "guide/shot.hpp"
#include "test_support/log_capture.hpp"

namespace kivo::guide {
namespace {

struct SizeCase {
    GuideQuality quality;
    std::uint32_t width, height;
    std::uint32_t out_width, out_height;
};

// The limit applies to the larger side, and the other side follows by the same ratio, is rounded,
// and is kept at 1 or more. For Small, 2000 x 10 becomes 1440 wide and 10 * 1440 / 2000 = 7.2, so
// 7 high. Lossless has no limit at all, which is why its largest side is an empty optional and not
// a large number.
TEST(ShotEncoder, ShrinksToTheQualitysLargestSideAndNeverEnlarges) {
    const SizeCase cases[] = {
        {GuideQuality::Balanced, 3840, 2160, 1920, 1080},
        {GuideQuality::Balanced, 1000, 800, 1000, 800},
        {GuideQuality::Balanced, 1920, 1200, 1920, 1200},  // the larger side at the limit stays
        {GuideQuality::Balanced, 1080, 3840, 540, 1920},   // a tall picture by its height
        {GuideQuality::Small, 2000, 10, 1440, 7},          // 7.2
        {GuideQuality::Small, 5000, 1, 1440, 1},           // 0.288 is raised to 1
        {GuideQuality::Sharp, 5120, 21, 2560, 11},         // 10.5 rounds away from zero
        {GuideQuality::Sharp, 1920, 1080, 1920, 1080},
        {GuideQuality::Lossless, 7680, 4320, 7680, 4320},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.quality) << " " << c.width << "x" << c.height);
        const PictureSize size = encoded_size(c.width, c.height, largest_side(c.quality));
        EXPECT_EQ(size.width, c.out_width);
        EXPECT_EQ(size.height, c.out_height);
    }
    EXPECT_EQ(largest_side(GuideQuality::Small), 1440u);
    EXPECT_EQ(largest_side(GuideQuality::Balanced), 1920u);
    EXPECT_EQ(largest_side(GuideQuality::Sharp), 2560u);
    EXPECT_EQ(largest_side(GuideQuality::Lossless), std::nullopt);
}

// A step without a picture yet. The id is what a job lists to find its steps.
RecordedStep step(std::uint64_t id) { return RecordedStep{Action{}, id, nullptr, std::nullopt}; }

// A picture that is not one colour, so a wrong resize or encode shows.
RgbaImage gradient(std::uint32_t w, std::uint32_t h) {
    // Just red and green are written below, so blue and alpha keep the values of this fill.
    RgbaImage p = RgbaImage::filled(w, h, 0xff000000u);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            // The largest x is w - 1, so the value stays under 255 and the cast to a byte loses
            // nothing.
            p.at(x, y)[0] = std::uint8_t(x * 255 / w);
            p.at(x, y)[1] = std::uint8_t(y * 255 / h);
        }
    return p;
}

// The job lists ids 3 and 1, out of the list's order and with 2 left out, so matching by position
// instead of by id would fail. The limit of 1440 turns 2000 x 1000 into 1440 x 720.
TEST(ShotEncoder, AttachesOneShotToEveryStepTheJobNames) {
    StepList list;
    list.steps = {step(1), step(2), step(3)};
    encode_shot_job({{3, 1}, gradient(2000, 1000)}, largest_side(GuideQuality::Small), list);
    ASSERT_NE(list.steps[0].shot, nullptr);
    EXPECT_EQ(list.steps[0].shot, list.steps[2].shot);  // the same Shot, shared
    EXPECT_EQ(list.steps[1].shot, nullptr);
    EXPECT_EQ(list.steps[0].shot->width, 1440u);
    EXPECT_EQ(list.steps[0].shot->height, 720u);
    // The PNG is decoded again because the width and height stored beside it could be right while
    // its bytes hold another size.
    auto decoded = Shot::decode(list.steps[0].shot->png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 1440u);
    EXPECT_EQ(decoded->height, 720u);
    // The gradient survived the shrink: red grows from left to right.
    EXPECT_LT(decoded->at(10, 360)[0], decoded->at(1430, 360)[0]);
}

TEST(ShotEncoder, ALaterPictureReplacesTheEarlierOne) {
    StepList list;
    list.steps = {step(1)};
    encode_shot_job({{1}, RgbaImage::filled(40, 30, 0xff0000ffu)}, std::nullopt, list);
    // Taken before the second job, so the old picture's hash is still at hand once the step points
    // to the new one.
    const ShotRef first = list.steps[0].shot;
    encode_shot_job({{1}, RgbaImage::filled(40, 30, 0xff00ff00u)}, std::nullopt, list);
    ASSERT_NE(list.steps[0].shot, nullptr);
    EXPECT_NE(list.steps[0].shot->hash, first->hash);
    // The second fill has 255 in the green channel where the first has 0, so this value can come
    // only from the later picture.
    EXPECT_EQ((*Shot::decode(list.steps[0].shot->png)).at(0, 0)[1], 255);
}

// Nothing is returned to check here: the failure shows in the log, and in the step still having
// its picture. The capture is set up before any job runs so that it sees the message.
TEST(ShotEncoder, AFailedEncodingKeepsTheStepsPictureAndIsLogged) {
    test_support::LogCapture log("kivo::guide::recorder");
    StepList list;
    list.steps = {step(1)};
    encode_shot_job({{1}, RgbaImage::filled(40, 30, 0xff0000ffu)}, std::nullopt, list);
    const ShotRef first = list.steps[0].shot;
    // Without a first picture the comparison at the end would hold for two null pointers and prove
    // nothing.
    ASSERT_NE(first, nullptr);
    RgbaImage broken{40, 30, {}};  // no pixels behind its size
    encode_shot_job({{1}, std::move(broken)}, std::nullopt, list);
    // Compares the pointers, so the step must still hold the very same Shot and not an equal one
    // made again.
    EXPECT_EQ(list.steps[0].shot, first);
    EXPECT_NE(log.text().find("guide screenshot: encoding a screenshot"), std::string::npos);
}

// All three jobs are queued before the thread starts, so it has to work through a channel whose
// sender is already gone.
TEST(ShotEncoder, ThreadFinishesTheQueuedJobsAfterTheRecorderIsGone) {
    auto steps = std::make_shared<StepList>();
    steps->steps = {step(1), step(2), step(3)};
    auto [jobs, receiver] = channel<ShotJob>();
    for (std::uint64_t id : {1, 2, 3}) jobs.send({{id}, RgbaImage::filled(64, 48, 0xff102030u * std::uint32_t(id))});
    // Replacing the sender closes the channel. The thread ends when the queue is empty and no
    // sender is left, so without this line the join below would wait for ever.
    jobs = {};
    // The lambda is mutable because it moves the receiver on into the thread function. The shared
    // pointer is captured by copy, so the list is owned on both sides.
    auto thread = spawn("guide-encoder", [r = std::move(receiver), steps]() mutable {
        guide_shot_encoder_thread(std::move(r), largest_side(GuideQuality::Balanced), steps);
    });
    // The join must come before the loop: the steps are read without a lock, which is sound only
    // when the thread has stopped writing them.
    ASSERT_TRUE(thread.join());
    for (const RecordedStep& s : steps->steps) {
        ASSERT_NE(s.shot, nullptr);
        EXPECT_EQ(s.shot->width, 64u);
    }
}

}  // namespace
}  // namespace kivo::guide
