#pragma once
// The playback thread's timeline without the thread: it is told what the
// clock says and which commands came, and answers how long to wait for the
// next one. The thread only waits on its channel and passes on what the wait
// brought, so the timeline can be driven by hand on a fake clock.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>

#include "core/clock.hpp"
#include "core/waker.hpp"
#include "player/playback.hpp"
#include "resize/resize.hpp"

namespace kivo::player {

// How long to wait for a command; none: until one comes.
using PlaybackWait = std::optional<std::chrono::nanoseconds>;

using ShownSize = resize::Size;

// The instant frame time `seconds` falls on when timeline position `base`
// fell on `anchor`. A time before the base, or one too large to count in the
// clock's units, counts as no offset; a sum past the clock's range stays at
// its end.
Clock::Instant due_instant(Clock::Instant anchor, double base, double seconds);

class PlaybackLoop {
public:
    // Shows frame 0, paused.
    PlaybackLoop(std::unique_ptr<PlaybackFrames> frames, std::shared_ptr<FrameSlot> slot, Waker waker,
                 Clock::Instant now);

    // The start of a turn: brings the slot's duration up to date, reads how
    // far the video is known and says how long to wait.
    PlaybackWait next_wait(Clock::Instant now);

    // Commands that came during the wait, in the order sent. Play and Pause
    // act in that order; of the frames they ask to be shown (a seek's, or
    // frame 0 when Play restarts an ended video) only the last is decoded.
    void on_commands(std::span<const PlayerCommand> commands, Clock::Instant now);

    // The wait ended with no command.
    void on_timeout(Clock::Instant now);

private:
    struct Show {
        std::size_t frame = 0;
        double position = 0;
    };

    bool next_is_due() const { return playing_ && next_ < count_; }
    Clock::Instant due(std::size_t j) { return due_instant(anchor_, base_, frames_->time(j)); }
    std::size_t latest_due(Clock::Instant now);
    Show seek_target(double seconds);
    void show_frame(std::size_t i, bool playing, double position);
    // The decoded picture at the size it is shown; the full one is kept when shrunk.
    RgbaImage fitted(RgbaImage decoded);
    // None when it equals the picture on screen already.
    std::optional<RgbaImage> changed(RgbaImage picture);
    // The frame on screen again, at the fit's size.
    void refit();
    // A picture of the frame on screen at a new size, unless it has the size on screen already.
    void publish_refitted(RgbaImage picture);
    // A picture that will not reach the screen: its storage is kept for a later one.
    void keep(std::optional<RgbaImage> picture);
    void publish_playing();
    void end_of_video();

    std::unique_ptr<PlaybackFrames> frames_;
    std::shared_ptr<FrameSlot> slot_;
    Waker waker_;
    std::optional<std::size_t> shown_;  // the frame whose picture was published last
    double shown_position_ = 0;         // the position it was shown at
    // Pictures are shrunk here to the box the UI shows them in, so that the
    // UI sends the screen a picture of the shown size only.
    ShownSize fit_;
    std::optional<RgbaImage> full_;       // the frame on screen as decoded, when it was published shrunk
    std::optional<RgbaImage> published_;  // a copy of the last picture published
    resize::Resampler resampler_;
    std::size_t next_ = 1;              // the next frame to show
    double base_ = 0;                   // the timeline position that fell on `anchor_`
    Clock::Instant anchor_;
    bool playing_ = false;
    std::uint64_t seeks_ = 0;  // seeks received, published with the picture they show
    // As read at the start of the turn.
    std::size_t count_ = 0;
    bool complete_ = false;
};

}  // namespace kivo::player
