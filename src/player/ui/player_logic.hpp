#pragma once
// What the player's panel decides, without a frame: the clock texts, the
// keys' effect on the trim range, where playback must stop, how the picture
// fits, the timeline's arithmetic and which handle a press takes.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/clock.hpp"
#include "player/playback.hpp"
#include "player/ui/player.hpp"

namespace kivo::player {

using TrimRange = std::pair<double, double>;  // (in, out) seconds

// The shortest trim range the keys and handles leave.
inline constexpr double kMinTrimLength = 0.2;
// How far before `in` the position may sit and still count as inside.
inline constexpr double kTrimSlack = 0.05;
// A press this close to a handle, in points, takes it.
inline constexpr float kHandleGrabDistance = 10;
// Seeks closer than this to the last one sent are not sent again.
inline constexpr double kSeekThreshold = 0.02;
// Cancel is ignored this soon after an export started.
inline constexpr std::chrono::milliseconds kCancelDelay{500};

// "m:ss": whole seconds rounded half away from zero, below 0 and not-a-number
// as 0; minutes not wrapped at an hour.
std::string clock_text(double seconds);
// "0:07 / 1:30".
std::string time_text(double position, double duration);
// "1:05 – 2:11  (1:06)": the length is the shown out less the shown in.
std::string range_text(double in, double out);

// True when a position lies outside (in − slack, out).
bool outside_trim(const TrimRange& trim, double position);

// What Space (or the play button) sends.
std::vector<PlayerCommand> space_commands(bool playing, const std::optional<TrimRange>& trim, double position);

struct TrimKeys {
    bool in = false;      // I
    bool out = false;     // O
    bool cancel = false;  // Esc
};
// The trim range after this frame's I, O and Esc (I wins over O).
std::optional<TrimRange> trim_after_keys(std::optional<TrimRange> trim, const TrimKeys& keys, double position,
                                         double duration);

// Playing past the trim range: true when playback must pause and go back to in.
bool trim_stop_due(bool playing, bool scrubbing, const std::optional<TrimRange>& trim, double position);

struct Box {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float width() const { return x1 - x0; }
    float height() const { return y1 - y0; }
    bool operator==(const Box&) const = default;
};
// The picture's rectangle in `area`: shrunk to fit with its proportions, never
// enlarged, centred.
Box fit_picture(const Box& area, float picture_width, float picture_height);

// The timeline's time at pointer x over [x0, x0 + width].
double timeline_time(float x, float x0, float width, double duration);
// The x of a time on the timeline; a duration at or below 0.001 s counts as 0.001 s.
float timeline_x(double seconds, float x0, float width, double duration);
// The handle a press at `x` takes: the nearer within the grab distance, the in-handle on a tie.
TrimHandle grab_handle(float x, float in_x, float out_x);
// The range with `handle` moved to `t`, at least the minimum length apart
// and inside the video.
TrimRange move_handle(TrimRange trim, TrimHandle handle, double t, double duration);
// Whether a seek to `target` is sent, given the last one sent while scrubbing.
bool seek_needed(const std::optional<double>& last, double target);

// Whether a Cancel click counts at `now`.
bool cancel_allowed(Clock::Instant started, Clock::Instant now);

// The "Save as GIF" menu's row of a quality (0 Small, 1 Balanced, 2 High).
std::string gif_row_text(std::uint8_t quality);

}  // namespace kivo::player
