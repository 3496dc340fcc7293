#pragma once
// When a window that asks to be drawn at a slower rate than the frames run
// is drawn again. Frames come as often as the busiest window needs them (a
// frame animated at 30 a second), but a window that changes five times a
// second would be drawn and swapped at every one of them.

#include <chrono>
#include <optional>

namespace kivo::shell {

class RedrawPace {
public:
    using Clock = std::chrono::steady_clock;

    // Drawn no more often than every `interval` (zero: at every frame).
    void set_interval(std::chrono::milliseconds interval) { interval_ = interval; }
    // Input or a change of the window: it is drawn at the next frame and the
    // one after (hover and layout settle a frame late), whatever its interval.
    void touched() { owed_ = 2; }
    // Whether the frame starting at `now` draws the window.
    bool due(Clock::time_point now) const;
    // The frame starting at `now` drew it.
    void drawn(Clock::time_point now);

private:
    std::chrono::milliseconds interval_{0};
    std::optional<Clock::time_point> last_;
    int owed_ = 0;
};

}  // namespace kivo::shell
