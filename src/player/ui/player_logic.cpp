/*
 * Turns times, key presses, pointer positions and sizes into texts, commands, trim ranges and
 * rectangles, without drawing or keeping state. The panel passes in the current values each frame,
 * then itself sends the returned commands and stores the returned range. The play command and the
 * automatic stop share one test for lying outside the trim range, so they agree on where playback
 * may run.
 */
#include "player/ui/player_logic.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "recorder/gif_quality.hpp"

namespace kivo::player {

namespace {

// Whole seconds: rounded half away from zero, never below 0, saturating.
std::uint64_t whole_seconds(double seconds) {
    // Negated so that not-a-number, for which the comparison is false, gives 0 as well.
    if (!(seconds > 0)) return 0;
    const double rounded = std::round(seconds);
    // 2^64 is the first double past the largest count.
    if (rounded >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return std::uint64_t(rounded);
}

// A bound computed from the range; not-a-number (an infinite or broken
// length) leaves the position as it is.
double or_position(double bound, double position) { return std::isnan(bound) ? position : bound; }

std::string clock_of(std::uint64_t n) { return fmt::format("{}:{:02}", n / 60, n % 60); }

}  // namespace

std::string clock_text(double seconds) { return clock_of(whole_seconds(seconds)); }

std::string time_text(double position, double duration) {
    return clock_text(position) + " / " + clock_text(duration);
}

std::string range_text(double in, double out) {
    // The length is the difference of the two ends as shown: rounded on its
    // own it could disagree with them by a second ("0:01 – 0:03  (0:01)").
    const std::uint64_t first = whole_seconds(in), last = whole_seconds(out);
    // In 1.4 and out 2.6 show as 0:01 and 0:03, so the length shows 0:02 although 1.2 s alone
    // rounds to 0:01. Ends in reverse order show 0:00, as the unsigned difference would wrap.
    return fmt::format("{} \u2013 {}  ({})", clock_of(first), clock_of(last),
                       clock_of(last > first ? last - first : 0));
}

bool outside_trim(const TrimRange& trim, double position) {
    // For a range of 2 to 5, 1.96 is inside and 1.94 outside; 5 itself is already outside.
    return position < trim.first - kTrimSlack || position >= trim.second;
}

std::vector<PlayerCommand> space_commands(bool playing, const std::optional<TrimRange>& trim, double position) {
    if (playing) return {PlayerCommand::pause()};
    // The seek goes first, so that playing starts at in. A position resting at out counts as
    // outside, so playing starts over.
    if (trim && outside_trim(*trim, position)) return {PlayerCommand::seek(trim->first), PlayerCommand::play()};
    return {PlayerCommand::play()};
}

std::optional<TrimRange> trim_after_keys(std::optional<TrimRange> trim, const TrimKeys& keys, double position,
                                         double duration) {
    if (keys.in) {
        const double end = trim ? trim->second : duration;
        trim = TrimRange{std::min(position, or_position(end - kMinTrimLength, position)), end};
    } else if (keys.out) {
        const double start = trim ? trim->first : 0.0;
        trim = TrimRange{start, std::max(position, or_position(start + kMinTrimLength, position))};
    }
    if (trim && keys.cancel) trim.reset();
    return trim;
}

bool trim_stop_due(bool playing, bool scrubbing, const std::optional<TrimRange>& trim, double position) {
    return playing && !scrubbing && trim && outside_trim(*trim, position);
}

Box fit_picture(const Box& area, float picture_width, float picture_height) {
    if (picture_width <= 0 || picture_height <= 0) return {};
    // A 1920 x 1080 picture in a 960 x 600 area: the smaller of 0.5 and 0.56 wins, giving 960 x
    // 540 with 30 free above and below.
    const float s = std::min({area.width() / picture_width, area.height() / picture_height, 1.0f});
    const float w = picture_width * s;
    const float h = picture_height * s;
    const float cx = (area.x0 + area.x1) / 2;
    const float cy = (area.y0 + area.y1) / 2;
    return {cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
}

double timeline_time(float x, float x0, float width, double duration) {
    if (!(width > 0)) return 0;
    return duration * std::clamp(double(x - x0) / width, 0.0, 1.0);
}

float timeline_x(double seconds, float x0, float width, double duration) {
    const double d = duration <= 0.001 ? 0.001 : duration;
    const double f = std::clamp(seconds / d, 0.0, 1.0);
    return x0 + float(width * (std::isnan(f) ? 0.0 : f));
}

TrimHandle grab_handle(float x, float in_x, float out_x) {
    const float to_in = std::abs(x - in_x);
    const float to_out = std::abs(x - out_x);
    if (std::min(to_in, to_out) >= kHandleGrabDistance) return TrimHandle::None;
    return to_out < to_in ? TrimHandle::Out : TrimHandle::In;
}

TrimRange move_handle(TrimRange trim, TrimHandle handle, double t, double duration) {
    // For a range of 4 to 8 in a 10 s video, the out-handle stops at 4.2 and 10, the in-handle at
    // 0 and 7.8.
    if (handle == TrimHandle::Out) trim.second = std::min(std::max(t, trim.first + kMinTrimLength), duration);
    if (handle == TrimHandle::In) trim.first = std::max(std::min(t, trim.second - kMinTrimLength), 0.0);
    return trim;
}

bool seek_needed(const std::optional<double>& last, double target) {
    return !last || std::abs(*last - target) > kSeekThreshold;
}

bool cancel_allowed(Clock::Instant started, Clock::Instant now) { return now - started >= kCancelDelay; }

std::string gif_row_text(std::uint8_t quality) {
    const recorder::GifQualityRow& row = recorder::kGifQualityRows.at(quality);
    return fmt::format("{}   {} px \u00B7 {} fps \u00B7 {} colors", row.name, row.width_cap, row.fps,
                       row.palette_size);
}

}  // namespace kivo::player
