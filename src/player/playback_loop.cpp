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
    frames_->use_kept_pictures(slot_->kept_pictures);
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
    bool refit_due = false;
    for (const PlayerCommand& command : commands) {
        switch (command.kind) {
            case PlayerCommand::Kind::Fit: {
                const ShownSize fit{command.width, command.height};
                refit_due = refit_due || fit != fit_;
                fit_ = fit;
                frames_->fit_pictures(fit.width, fit.height);
                break;
            }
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
                ++seeks_;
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
        if (refit_due) refit();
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
    // Shrunk before the slot is locked; a picture like the one on screen is not sent again.
    std::optional<RgbaImage> picture, untaken;
    if (decoded && *decoded && **decoded) picture = changed(fitted(std::move(***decoded)));
    {
        std::lock_guard lock(slot_->mutex);
        if (decoded && !*decoded) {
            slot_->error = decoded->error().full();
            shown_.reset();
        } else if (decoded && **decoded) {
            if (picture) untaken = std::exchange(slot_->picture, std::move(*picture));
            slot_->error.reset();
            shown_ = i;
        }
        slot_->position = position;
        slot_->playing = playing;
        slot_->seeks_shown = seeks_;
    }
    shown_position_ = position;
    waker_.wake();
    keep(std::move(untaken));
}

RgbaImage PlaybackLoop::fitted(RgbaImage decoded) {
    // Pictures the decoder shrank already fit as they are.
    const ShownSize size = resize::fit_within(decoded.width, decoded.height, fit_);
    if (size == ShownSize{decoded.width, decoded.height}) {
        full_.reset();
        return decoded;
    }
    if (resampler_.src_width != decoded.width || resampler_.src_height != decoded.height ||
        resampler_.dst_width != size.width || resampler_.dst_height != size.height)
        resampler_ = resize::make_resampler(decoded.width, decoded.height, size.width, size.height);
    RgbaImage shown = resize::resize_rgba(resampler_, decoded);
    full_ = std::move(decoded);
    return shown;
}

std::optional<RgbaImage> PlaybackLoop::changed(RgbaImage picture) {
    if (published_ && *published_ == picture) {
        keep(std::move(picture));
        return std::nullopt;
    }
    if (!published_) published_.emplace();
    // Into the copy's own storage: the same size every frame, so no memory is made.
    published_->width = picture.width;
    published_->height = picture.height;
    published_->pixels.assign(picture.pixels.begin(), picture.pixels.end());
    return picture;
}

void PlaybackLoop::refit() {
    if (!shown_ || !published_) return;
    if (full_) return publish_refitted(fitted(std::move(*full_)));
    if (auto again = frames_->picture_again(); again && *again) return publish_refitted(std::move(**again));
    // Published at its own size: only a smaller box needs it again, decoded afresh.
    const ShownSize on_screen{published_->width, published_->height};
    if (resize::fit_within(on_screen.width, on_screen.height, fit_) == on_screen) return;
    const std::size_t i = *shown_;
    shown_.reset();
    show_frame(i, playing_, shown_position_);
}

void PlaybackLoop::publish_refitted(RgbaImage picture) {
    if (picture.width == published_->width && picture.height == published_->height) return keep(std::move(picture));
    published_ = picture;
    std::optional<RgbaImage> untaken;
    {
        std::lock_guard lock(slot_->mutex);
        untaken = std::exchange(slot_->picture, std::move(picture));
    }
    waker_.wake();
    keep(std::move(untaken));
}

void PlaybackLoop::keep(std::optional<RgbaImage> picture) {
    if (picture) slot_->kept_pictures->give_back(std::move(*picture));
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
