#include "player/playback_loop.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>
#include <utility>

namespace kivo::player {

namespace {

// While more frames may come, the thread looks again this often.
constexpr std::chrono::milliseconds kLoadingPoll{50};

// The larger and the smaller of two values, where a NaN on either side gives way to the other.
double raise_to(double value, double floor) {
    if (std::isnan(floor)) return value;
    return std::isnan(value) ? floor : std::max(value, floor);
}
double lower_to(double value, double ceiling) {
    if (std::isnan(ceiling)) return value;
    return std::isnan(value) ? ceiling : std::min(value, ceiling);
}

// The first index in [lo, hi) where `after` holds, given that it holds from
// some index on; hi when it never does.
template <typename Pred>
std::size_t first_where(std::size_t lo, std::size_t hi, Pred after) {
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (after(mid)) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo;
}

}  // namespace

Clock::Instant due_instant(Clock::Instant anchor, double base, double seconds) {
    using Ns = std::chrono::nanoseconds;
    const double offset = (seconds - base) * 1e9;
    // Also turns NaN away. 2^63 is exact as a double, and everything below it fits.
    const bool countable = offset >= 0 && offset < 9223372036854775808.0;
    const Ns d = countable ? Ns(static_cast<Ns::rep>(offset)) : Ns::zero();
    const Clock::Instant last = Clock::Instant::max();
    if (d > last - anchor) return last;
    return anchor + std::chrono::duration_cast<Clock::Instant::duration>(d);
}

PlaybackLoop::PlaybackLoop(std::unique_ptr<PlaybackFrames> frames, std::shared_ptr<FrameSlot> slot, Waker waker,
                           Clock::Instant now)
    : frames_(std::move(frames)), slot_(std::move(slot)), waker_(std::move(waker)), anchor_(now) {
    show_frame(0, false, frames_->time(0));
}

PlaybackWait PlaybackLoop::next_wait(Clock::Instant now) {
    const double length = frames_->length();
    bool changed = false;
    {
        std::lock_guard lock(slot_->mutex);
        if (slot_->duration != length || std::isnan(length) || std::isnan(slot_->duration)) {
            slot_->duration = length;
            changed = true;
        }
    }
    if (changed) waker_.wake();

    count_ = frames_->count();
    complete_ = frames_->complete();
    if (next_is_due()) {
        const Clock::Instant at = due(next_);
        return at > now ? at - now : std::chrono::nanoseconds::zero();
    }
    if (complete_) {
        if (playing_) return std::chrono::nanoseconds::zero();
        return std::nullopt;
    }
    return kLoadingPoll;
}

void PlaybackLoop::on_commands(std::span<const PlayerCommand> commands, Clock::Instant now) {
    std::optional<Show> show;
    for (const PlayerCommand& command : commands) {
        switch (command.kind) {
            case PlayerCommand::Kind::Pause: playing_ = false; break;
            case PlayerCommand::Kind::Play:
                if (next_ >= count_ && complete_) {
                    show = Show{0, frames_->time(0)};
                    next_ = 1;
                }
                anchor_ = now;
                base_ = frames_->time(next_ - 1);  // the frame on screen keeps its full length
                playing_ = true;
                break;
            case PlayerCommand::Kind::Seek:
                show = seek_target(command.seconds);
                anchor_ = now;
                base_ = frames_->time(show->frame);
                next_ = show->frame + 1;
                break;
        }
    }
    if (show) {
        show_frame(show->frame, playing_, show->position);
    } else {
        publish_playing();
    }
}

void PlaybackLoop::on_timeout(Clock::Instant now) {
    if (next_is_due()) {
        if (now < due(next_)) return;
        // Frames that fell due while the last one was decoded are passed over,
        // so a slow decode drops frames instead of slowing the video down.
        const std::size_t j = latest_due(now);
        show_frame(j, true, frames_->time(j));
        next_ = j + 1;
    } else if (playing_ && complete_) {
        end_of_video();
    } else if (playing_) {
        // A GIF still loading: the next frame, once read, gets its own length from then on.
        anchor_ = now;
        base_ = frames_->time(next_ - 1);
    }
}

std::size_t PlaybackLoop::latest_due(Clock::Instant now) {
    const std::size_t first_not_due = first_where(next_ + 1, count_, [&](std::size_t j) { return due(j) > now; });
    return first_not_due - 1;
}

PlaybackLoop::Show PlaybackLoop::seek_target(double seconds) {
    const std::size_t count = frames_->count();
    const std::size_t after = first_where(0, count, [&](std::size_t j) { return !(frames_->time(j) <= seconds); });
    const std::size_t i = after == 0 ? 0 : after - 1;
    return {i, lower_to(raise_to(seconds, frames_->time(i)), frames_->length())};
}

void PlaybackLoop::show_frame(std::size_t i, bool playing, double position) {
    std::optional<Result<std::optional<RgbaImage>>> decoded;
    if (shown_ != i) {
        try {
            decoded = frames_->decode(i);
        } catch (...) {
            frames_->reset_decoder();
            decoded = fail("decoding frame {} crashed", i);
        }
    }
    {
        std::lock_guard lock(slot_->mutex);
        if (decoded && !*decoded) {
            slot_->error = decoded->error().full();
            shown_.reset();
        } else if (decoded && **decoded) {
            slot_->picture = std::move(***decoded);
            slot_->error.reset();
            shown_ = i;
        }
        slot_->position = position;
        slot_->playing = playing;
    }
    waker_.wake();
}

void PlaybackLoop::publish_playing() {
    {
        std::lock_guard lock(slot_->mutex);
        slot_->playing = playing_;
    }
    waker_.wake();
}

void PlaybackLoop::end_of_video() {
    const double length = frames_->length();
    playing_ = false;
    {
        std::lock_guard lock(slot_->mutex);
        slot_->playing = false;
        slot_->position = length;
    }
    waker_.wake();
}

}  // namespace kivo::player
