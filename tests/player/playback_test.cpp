#include "player/playback.hpp"

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <span>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "player/playback_loop.hpp"
#include "test_support/process.hpp"

namespace kivo::player {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// A picture that says which frame it is.
RgbaImage picture_of(std::size_t i) {
    RgbaImage image = RgbaImage::filled(1, 1);
    for (std::size_t b = 0; b < 4; ++b) image.pixels[b] = static_cast<std::uint8_t>(i >> (8 * b));
    return image;
}
std::size_t frame_in(const RgbaImage& image) {
    std::size_t i = 0;
    for (std::size_t b = 0; b < 4; ++b) i |= std::size_t(image.pixels[b]) << (8 * b);
    return i;
}

// What a test's video holds and what was asked of it; shared with the test
// after the frames have moved into the loop.
struct FakeVideo {
    std::size_t count = 300;
    bool complete = true;
    double length = 10.0;
    double frame_seconds = 1.0 / 30;
    std::vector<double> times;  // when set, in place of i * frame_seconds
    std::set<std::size_t> failing;
    std::set<std::size_t> crashing;
    nanoseconds decode_cost{0};
    Clock::Instant* now = nullptr;  // moved on by each decode's cost
    std::function<RgbaImage(std::size_t)> picture = picture_of;  // what frame i decodes to
    // Whether pictures come out shrunk to the box the loop gave, the last
    // one kept whole for picture_again, as the H.264 decoder does.
    bool shrinks = false;

    std::vector<std::size_t> decoded;
    int resets = 0;
    std::atomic<bool> dropped = false;
};

class FakeFrames final : public PlaybackFrames {
public:
    explicit FakeFrames(std::shared_ptr<FakeVideo> video) : video_(std::move(video)) {}
    ~FakeFrames() override { video_->dropped = true; }

    std::size_t count() override { return video_->count; }
    bool complete() override { return video_->complete; }
    double length() override { return video_->length; }
    double time(std::size_t j) override {
        if (j >= video_->count) return 0.0;
        return video_->times.empty() ? double(j) * video_->frame_seconds : video_->times[j];
    }
    Result<std::optional<RgbaImage>> decode(std::size_t i) override {
        video_->decoded.push_back(i);
        if (video_->now) *video_->now += video_->decode_cost;
        if (video_->crashing.contains(i)) throw std::runtime_error("decoder blew up");
        if (video_->failing.contains(i))
            return fail(Error("the sample is damaged").context(fmt::format("decoding frame {}", i)));
        return decoded(i);
    }
    void reset_decoder() override { ++video_->resets; }
    void fit_pictures(std::uint32_t width, std::uint32_t height) override { box_ = {width, height}; }
    Result<std::optional<RgbaImage>> picture_again() override {
        if (!video_->shrinks || !last_) return std::optional<RgbaImage>();
        return std::optional<RgbaImage>(shrunk(*last_));
    }
    void use_kept_pictures(std::shared_ptr<KeptPictures> pictures) override { kept_ = std::move(pictures); }

private:
    RgbaImage shrunk(const RgbaImage& whole) const {
        const resize::Size size = resize::fit_within(whole.width, whole.height, box_);
        return resize::resize_frame(whole, size.width, size.height);
    }

    Result<std::optional<RgbaImage>> decoded(std::size_t i) {
        RgbaImage whole = video_->picture(i);
        if (kept_) {
            // Written into kept storage, as the H.264 decoder writes its pictures.
            RgbaImage out = kept_->take();
            out.width = whole.width;
            out.height = whole.height;
            out.pixels.assign(whole.pixels.begin(), whole.pixels.end());
            whole = std::move(out);
        }
        if (!video_->shrinks) return whole;
        last_ = whole;
        return shrunk(whole);
    }

    std::shared_ptr<FakeVideo> video_;
    resize::Size box_;
    std::optional<RgbaImage> last_;
    std::shared_ptr<KeptPictures> kept_;
};

struct Screen {
    std::optional<std::size_t> frame;  // of the picture taken, if there was one
    std::optional<std::string> error;
    double position = 0;
    double duration = 0;
    bool playing = false;
    std::uint64_t seeks_shown = 0;
};

// The UI's side: takes the picture and copies the rest.
Screen take(FrameSlot& slot) {
    std::lock_guard lock(slot.mutex);
    Screen s;
    if (slot.picture) s.frame = frame_in(*slot.picture);
    slot.picture.reset();
    s.error = slot.error;
    s.position = slot.position;
    s.duration = slot.duration;
    s.playing = slot.playing;
    s.seeks_shown = slot.seeks_shown;
    return s;
}

// Drives the loop as the thread does, on a clock that moves only when the
// test lets time pass or a decode costs some.
class Playback : public ::testing::Test {
protected:
    void open(std::function<void(FakeVideo&)> shape = {}) {
        if (shape) shape(*video);
        video->now = &now;
        loop.emplace(std::make_unique<FakeFrames>(video), slot, Waker([this](milliseconds) { ++wakes; }), now);
        begin_turn();
    }

    static Clock::Instant at(double seconds) { return Clock::Instant{} + nanoseconds(std::llround(seconds * 1e9)); }

    // As the thread starts each wait.
    void begin_turn() {
        wait = loop->next_wait(now);
        deadline = wait ? std::optional(now + *wait) : std::nullopt;
    }

    // Lets time pass with no command until `seconds` on the clock.
    void run_to(double seconds) {
        const Clock::Instant until = at(seconds);
        for (int turns = 0; deadline && *deadline <= until; ++turns) {
            ASSERT_LT(turns, 100000) << "the loop never waits";
            now = std::max(now, *deadline);
            loop->on_timeout(now);
            begin_turn();
        }
        now = std::max(now, until);
    }

    void send(std::vector<PlayerCommand> batch) {
        loop->on_commands(batch, now);
        begin_turn();
    }

    std::shared_ptr<FakeVideo> video = std::make_shared<FakeVideo>();
    std::shared_ptr<FrameSlot> slot = std::make_shared<FrameSlot>();
    Clock::Instant now{};
    int wakes = 0;
    std::optional<PlaybackLoop> loop;
    PlaybackWait wait;
    std::optional<Clock::Instant> deadline;  // of the current wait
};

TEST_F(Playback, OpensOnFrameZeroPausedAndPlayStartsTheClockThere) {
    open();
    Screen s = take(*slot);
    EXPECT_EQ(s.frame, 0u);
    EXPECT_FALSE(s.playing);
    EXPECT_EQ(s.position, 0.0);
    EXPECT_EQ(s.duration, 10.0);
    EXPECT_EQ(wait, std::nullopt) << "a paused, complete video waits only for commands";
    EXPECT_GE(wakes, 2) << "the first picture and the duration each wake the UI";

    send({PlayerCommand::play()});
    EXPECT_TRUE(take(*slot).playing);
    run_to(1.0 / 60);
    EXPECT_EQ(take(*slot).frame, std::nullopt) << "frame 1 is not due before 1/30 s";
    run_to(1.0 / 30);
    s = take(*slot);
    EXPECT_EQ(s.frame, 1u);
    EXPECT_DOUBLE_EQ(s.position, 1.0 / 30);
    EXPECT_EQ(video->decoded, (std::vector<std::size_t>{0, 1}));
}

TEST_F(Playback, PlayWhilePlayingGivesTheFrameOnScreenItsFullLengthFromNow) {
    open();
    send({PlayerCommand::play()});
    run_to(1.0 / 60);
    send({PlayerCommand::play()});
    ASSERT_TRUE(wait);
    EXPECT_EQ(*wait, nanoseconds(33'333'333));
}

struct SeekCase {
    double target;
    std::size_t frame;
    double position;
};

TEST_F(Playback, SeekShowsTheFrameOnScreenAtTheTargetWithinTheVideo) {
    const SeekCase cases[] = {
        {2.5, 75, 2.5},
        {2.51, 75, 2.51},
        {-3.0, 0, 0.0},                                      // before the start: frame 0 at its time
        {100.0, 299, 10.0},                                  // past the end: the last frame at the length
        {std::numeric_limits<double>::quiet_NaN(), 0, 0.0},  // no target at all: the start
    };
    open();
    std::uint64_t seeks = 0;
    for (const SeekCase& c : cases) {
        SCOPED_TRACE(c.target);
        send({PlayerCommand::seek(5.0)});  // somewhere else first, so every case decodes
        send({PlayerCommand::seek(c.target)});
        seeks += 2;
        const Screen s = take(*slot);
        EXPECT_EQ(s.frame, c.frame);
        EXPECT_DOUBLE_EQ(s.position, c.position);
        EXPECT_FALSE(s.playing) << "a seek keeps the video paused";
        EXPECT_EQ(s.seeks_shown, seeks) << "the player's stand-in position gives way to this one";
    }
    send({PlayerCommand::pause(), PlayerCommand::play()});
    EXPECT_EQ(take(*slot).seeks_shown, seeks) << "only seeks count";
}

TEST_F(Playback, SeekWhilePlayingGoesOnFromTheTarget) {
    open();
    send({PlayerCommand::play(), PlayerCommand::seek(2.5)});
    run_to(1.0 / 30);
    const Screen s = take(*slot);
    EXPECT_EQ(s.frame, 76u);
    EXPECT_TRUE(s.playing);
}

struct BatchCase {
    const char* name;
    std::vector<PlayerCommand> batch;
    std::vector<std::size_t> decoded;  // after frame 0 at opening
    std::size_t frame;
    bool playing;
};

// Commands that came during one wait: only the last frame asked for is
// decoded, and Play and Pause still act in the order sent.
TEST_F(Playback, ABatchDecodesOnlyItsLastFrameAndKeepsPlayAndPauseInOrder) {
    using C = PlayerCommand;
    const BatchCase cases[] = {
        {"seeks", {C::seek(1), C::seek(2), C::seek(3)}, {0, 90}, 90, false},
        {"pause last", {C::play(), C::seek(1), C::pause(), C::seek(2)}, {0, 60}, 60, false},
        {"play last", {C::pause(), C::seek(1), C::play()}, {0, 30}, 30, true},
        {"play between", {C::seek(1), C::play(), C::seek(2)}, {0, 60}, 60, true},
        {"pause after play", {C::seek(1), C::play(), C::pause()}, {0, 30}, 30, false},
        // Past the end, then Play: the video restarts at frame 0, which is on screen already.
        {"restart", {C::seek(100), C::play()}, {0}, 0, true},
    };
    for (const BatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        video = std::make_shared<FakeVideo>();
        slot = std::make_shared<FrameSlot>();
        now = {};
        open();
        send(c.batch);
        const Screen s = take(*slot);
        EXPECT_EQ(video->decoded, c.decoded);
        EXPECT_EQ(s.frame, c.frame);
        EXPECT_EQ(s.playing, c.playing);
        run_to(1.0 / 30);
        EXPECT_EQ(take(*slot).frame, c.playing ? std::optional(c.frame + 1) : std::nullopt);
    }
}

TEST_F(Playback, AOneFrameVideoEndsAsSoonAsItPlays) {
    open([](FakeVideo& v) {
        v.count = 1;
        v.length = 0.1;
    });
    take(*slot);
    send({PlayerCommand::play()});
    const int wakes_before = wakes;
    run_to(0.0);
    const Screen s = take(*slot);
    EXPECT_FALSE(s.playing);
    EXPECT_DOUBLE_EQ(s.position, 0.1);
    EXPECT_GT(wakes, wakes_before) << "the end wakes the UI";
    EXPECT_EQ(video->decoded, (std::vector<std::size_t>{0}));
    EXPECT_EQ(wait, std::nullopt);

    send({PlayerCommand::play()});  // again from the start: frame 0 is on screen already
    EXPECT_EQ(video->decoded, (std::vector<std::size_t>{0}));
    run_to(0.0);
    EXPECT_FALSE(take(*slot).playing);
}

TEST_F(Playback, PlayAfterTheEndStartsAgainAtFrameZero) {
    open([](FakeVideo& v) {
        v.count = 3;
        v.length = 0.1;
    });
    send({PlayerCommand::play()});
    run_to(1.0);
    Screen s = take(*slot);
    EXPECT_EQ(s.frame, 2u);
    EXPECT_FALSE(s.playing);
    EXPECT_DOUBLE_EQ(s.position, 0.1);

    send({PlayerCommand::play()});
    s = take(*slot);
    EXPECT_EQ(s.frame, 0u);
    EXPECT_TRUE(s.playing);
    EXPECT_EQ(s.position, 0.0);
    run_to(1.0 + 1.0 / 30);
    EXPECT_EQ(take(*slot).frame, 1u);
}

// The slot's kept pictures go round: the storage of a picture the UI gave
// back, of one like the picture on screen (not sent) and of one the UI never
// took (replaced) is kept, and a later picture is written there.
TEST_F(Playback, PicturesAreWrittenIntoTheStorageOfOnesShownReplacedOrNotSent) {
    open([](FakeVideo& v) { v.picture = [](std::size_t i) { return picture_of(i / 2 * 2); }; });
    const auto in_slot = [&] {
        std::lock_guard lock(slot->mutex);
        return slot->picture ? slot->picture->pixels.data() : nullptr;
    };
    // The storage kept for the next picture, left kept; none when there is none.
    const auto kept = [&] {
        RgbaImage storage = slot->kept_pictures->take();
        const std::uint8_t* at = storage.pixels.capacity() > 0 ? storage.pixels.data() : nullptr;
        slot->kept_pictures->give_back(std::move(storage));
        return at;
    };
    // Halfway through frame j's time on screen.
    const auto run_to_frame = [&](int j) { run_to((j + 0.5) / 30); };

    send({PlayerCommand::play()});
    const std::uint8_t* shown = in_slot();
    ASSERT_NE(shown, nullptr);
    {
        std::lock_guard lock(slot->mutex);
        slot->kept_pictures->give_back(*std::exchange(slot->picture, std::nullopt));
    }
    run_to_frame(1);  // like frame 0
    EXPECT_EQ(take(*slot).frame, std::nullopt);
    EXPECT_EQ(kept(), shown) << "frame 1 was decoded into it and not sent";
    run_to_frame(2);
    EXPECT_EQ(in_slot(), shown);
    EXPECT_EQ(kept(), nullptr);
    EXPECT_EQ(take(*slot).frame, 2u);

    run_to_frame(4);  // frame 4, which the UI leaves in the slot
    const std::uint8_t* untaken = in_slot();
    ASSERT_NE(untaken, nullptr);
    run_to_frame(6);  // frame 6 takes its place
    EXPECT_EQ(kept(), untaken);
    EXPECT_EQ(take(*slot).frame, 6u);
}

TEST_F(Playback, AFrameOnScreenIsNotDecodedAgain) {
    open();
    take(*slot);
    send({PlayerCommand::seek(0.02)});
    send({PlayerCommand::seek(0.0)});
    const Screen s = take(*slot);
    EXPECT_EQ(s.frame, std::nullopt) << "no new picture for the frame on screen";
    EXPECT_EQ(s.position, 0.0);
    EXPECT_EQ(video->decoded, (std::vector<std::size_t>{0}));
}

TEST_F(Playback, ALoadingVideoWaitsForMoreFramesAndItsDurationGrows) {
    open([](FakeVideo& v) {
        v.count = 3;
        v.complete = false;
        v.frame_seconds = 0.1;
        v.length = 0.3;
    });
    send({PlayerCommand::play()});
    run_to(0.45);
    Screen s = take(*slot);
    EXPECT_EQ(s.frame, 2u);
    EXPECT_TRUE(s.playing) << "still playing while frames are read";
    EXPECT_EQ(wait, PlaybackWait(milliseconds(50)));

    video->count = 5;
    video->length = 0.5;
    const int wakes_before = wakes;
    run_to(0.5);
    s = take(*slot);
    EXPECT_EQ(s.duration, 0.5);
    EXPECT_GT(wakes, wakes_before);
    // Frame 3 gets its full length from the moment the thread last looked.
    run_to(0.5 + 0.1);
    EXPECT_EQ(take(*slot).frame, 3u);

    video->complete = true;
    run_to(2.0);
    s = take(*slot);
    EXPECT_EQ(s.frame, 4u);
    EXPECT_FALSE(s.playing);
    EXPECT_EQ(s.position, 0.5);
}

TEST_F(Playback, AFrameThatFailsLeavesThePictureWithTheErrorAndPlayingGoesOn) {
    struct Case {
        const char* name;
        std::function<void(FakeVideo&)> shape;
        std::string error;
        int resets;
    };
    const Case cases[] = {
        {"error", [](FakeVideo& v) { v.failing = {2}; }, "decoding frame 2: the sample is damaged", 0},
        {"crash", [](FakeVideo& v) { v.crashing = {2}; }, "decoding frame 2 crashed", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        video = std::make_shared<FakeVideo>();
        slot = std::make_shared<FrameSlot>();
        now = {};
        open(c.shape);
        send({PlayerCommand::play()});
        run_to(2.0 / 30);
        Screen s = take(*slot);
        EXPECT_EQ(s.frame, 1u) << "the last good picture stays";
        EXPECT_EQ(s.error, c.error);
        EXPECT_TRUE(s.playing);
        EXPECT_EQ(video->resets, c.resets);
        run_to(3.0 / 30);
        s = take(*slot);
        EXPECT_EQ(s.frame, 3u);
        EXPECT_EQ(s.error, std::nullopt) << "the next good frame clears the error";
    }
}

// With every decode taking three frames' time, playing keeps to the clock
// by leaving frames out, instead of showing each one late.
TEST_F(Playback, DecodingBehindTheClockShowsTheLatestDueFrame) {
    open();
    video->decode_cost = milliseconds(110);
    send({PlayerCommand::play()});
    run_to(1.0);
    const std::vector<std::size_t>& d = video->decoded;
    ASSERT_GE(d.size(), 3u);
    for (std::size_t k = 2; k < d.size(); ++k) EXPECT_GE(d[k], d[k - 1] + 3) << "frames in between are left out";
    EXPECT_GE(d.back(), 25u) << "the picture keeps up with the clock";
    EXPECT_LE(d.back(), 30u);
    EXPECT_DOUBLE_EQ(take(*slot).position, double(d.back()) / 30);
}

TEST(DueInstant, StaysWithinTheClock) {
    const Clock::Instant zero{};
    const Clock::Instant last = Clock::Instant::max();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        Clock::Instant anchor;
        double base, seconds;
        Clock::Instant due;
    };
    const Case cases[] = {
        {zero, 1.0, 3.5, zero + milliseconds(2500)},
        {zero, 1.0, 0.5, zero},                                   // before the base
        {zero, 0.0, nan, zero},                                   // no time at all
        {zero, 0.0, 1e300, zero},                                 // beyond what the clock counts
        {last - milliseconds(1), 0.0, 5.0, last},                 // past the clock's end
        {zero + std::chrono::hours(24 * 365), 0.0, 9.2e9, last},  // countable, but the sum is not
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(due_instant(c.anchor, c.base, c.seconds), c.due);
    }
}

TEST_F(Playback, FrameTimesNearTheClocksEndDoNotBreakTheWait) {
    open([](FakeVideo& v) {
        v.count = 2;
        v.times = {0.0, 9.2e9};
        v.length = 9.2e9;
    });
    send({PlayerCommand::play()});
    EXPECT_EQ(wait, PlaybackWait(nanoseconds(9'200'000'000'000'000'000)));

    // Started an hour before the clock runs out: the frame falls due at its very end.
    now = Clock::Instant::max() - std::chrono::hours(1);
    send({PlayerCommand::seek(0.0), PlayerCommand::play()});
    EXPECT_EQ(wait, PlaybackWait(std::chrono::hours(1)));
    now = Clock::Instant::max();
    loop->on_timeout(now);
    EXPECT_EQ(take(*slot).frame, 1u);
    EXPECT_EQ(loop->next_wait(now), PlaybackWait(nanoseconds::zero()));
    loop->on_timeout(now);
    EXPECT_FALSE(take(*slot).playing);
}

// The thread itself: it shows frame 0, obeys what the channel brings and
// ends once the player has dropped every sender.
TEST(PlaybackThread, ObeysTheChannelAndEndsWhenEverySenderIsGone) {
    auto video = std::make_shared<FakeVideo>();
    auto slot = std::make_shared<FrameSlot>();
    std::atomic<int> wakes = 0;
    FakeClock clock;

    auto [sender, receiver] = channel<PlayerCommand>();
    std::thread thread(playback_thread, std::move(receiver), std::make_unique<FakeFrames>(video), slot,
                       Waker([&wakes](milliseconds) { ++wakes; }), std::cref(clock));

    auto second_sender = std::make_optional(sender);
    EXPECT_TRUE(test_support::wait_until([&] { return take(*slot).frame == 0u; }));
    second_sender->send(PlayerCommand::seek(2.5));
    std::optional<std::size_t> seen;
    EXPECT_TRUE(test_support::wait_until([&] {
        const Screen s = take(*slot);
        if (s.frame) seen = s.frame;
        return seen == 75u && s.position == 2.5;
    }));
    EXPECT_GT(wakes.load(), 0);

    second_sender.reset();
    EXPECT_FALSE(video->dropped) << "one sender is left";
    { [[maybe_unused]] auto gone = std::move(sender); }
    thread.join();
    EXPECT_TRUE(video->dropped) << "the thread let go of its frames";
}

TEST(ShownSize, ShrinksIntoTheBoxKeepingProportionsAndNeverEnlarges) {
    struct Case {
        std::uint32_t w, h;
        ShownSize fit, shown;
    };
    const Case cases[] = {
        {1914, 1074, {743, 416}, {741, 416}},  // held by the height
        {1920, 1080, {743, 600}, {743, 418}},  // held by the width
        {400, 200, {800, 800}, {400, 200}},    // smaller than the box: as it is
        {400, 200, {0, 0}, {400, 200}},        // no box
        {5000, 10, {100, 100}, {100, 1}},      // never below one pixel
    };
    for (const Case& c : cases) EXPECT_EQ(resize::fit_within(c.w, c.h, c.fit), c.shown) << c.w << " x " << c.h;
}

// One command and what the UI then finds: a picture of that size, or none.
struct FitStep {
    const char* what;
    PlayerCommand command;
    std::optional<ShownSize> published;  // none: nothing sent to the UI
    std::size_t decodes;                 // in all, so far
};

class FittedPlayback : public Playback {
protected:
    void run(std::span<const FitStep> steps) {
        for (const FitStep& step : steps) {
            SCOPED_TRACE(step.what);
            send({step.command});
            std::optional<ShownSize> published;
            {
                std::lock_guard lock(slot->mutex);
                if (slot->picture) published = ShownSize{slot->picture->width, slot->picture->height};
                slot->picture.reset();
            }
            EXPECT_EQ(published, step.published);
            EXPECT_EQ(video->decoded.size(), step.decodes);
        }
    }
};

// The thread sends the UI each picture at the size it is shown: shrunk to the
// UI's box, published again when the box changes (from the full picture it
// kept, or decoded again when it had kept none), and not at all when the
// frame looks like the one on screen already.
TEST_F(FittedPlayback, PicturesAreShrunkToTheBoxAndAnUnchangedOneIsNotSentAgain) {
    open([](FakeVideo& v) {
        v.count = 4;
        v.length = 4;
        v.times = {0, 1, 2, 3};
        // Frames 1 and 2 look alike, as on a screen that held still.
        v.picture = [](std::size_t i) { return RgbaImage::filled(400, 200, 0xFF000000u | std::uint32_t(i == 2 ? 1 : i) * 40); };
    });
    const FitStep steps[] = {
        {"a box smaller than the picture: frame 0 decoded again and shrunk", PlayerCommand::fit(100, 100),
         ShownSize{100, 50}, 2},
        {"a larger box: from the picture kept, no decode", PlayerCommand::fit(200, 200), ShownSize{200, 100}, 2},
        {"the same box again: nothing", PlayerCommand::fit(200, 200), std::nullopt, 2},
        {"the next frame, in the box", PlayerCommand::seek(1), ShownSize{200, 100}, 3},
        {"a frame like the one on screen: nothing", PlayerCommand::seek(2), std::nullopt, 4},
        {"a frame that differs", PlayerCommand::seek(3), ShownSize{200, 100}, 5},
        {"no box: its own size, from the picture kept", PlayerCommand::fit(0, 0), ShownSize{400, 200}, 5},
    };
    take(*slot);  // frame 0 at its own size: no box yet
    run(steps);
    EXPECT_EQ(take(*slot).position, 3.0);
}

// A decoder that shrinks as it decodes is told each box, and a new box is
// served from the frame it kept: nothing is decoded again and the loop does
// not shrink what already fits.
TEST_F(FittedPlayback, ADecoderThatShrinksIsGivenTheBoxAndRefitsWithoutDecoding) {
    open([](FakeVideo& v) {
        v.count = 2;
        v.length = 2;
        v.times = {0, 1};
        v.shrinks = true;
        v.picture = [](std::size_t i) { return RgbaImage::filled(400, 200, 0xFF000000u | std::uint32_t(i + 1) * 40); };
    });
    const FitStep steps[] = {
        {"a smaller box: from the decoder's frame", PlayerCommand::fit(100, 100), ShownSize{100, 50}, 1},
        {"a larger one: the same", PlayerCommand::fit(200, 200), ShownSize{200, 100}, 1},
        {"the next frame comes out in the box", PlayerCommand::seek(1), ShownSize{200, 100}, 2},
        {"no box: its own size, still no decode", PlayerCommand::fit(0, 0), ShownSize{400, 200}, 2},
    };
    take(*slot);
    run(steps);
}

}  // namespace
}  // namespace kivo::player
