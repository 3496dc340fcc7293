#include "shell/redraw_pace.hpp"

namespace kivo::shell {

namespace {

// A frame this much before the window's time still draws it: a wake-up a
// little early would otherwise put the drawing off by a whole frame.
constexpr std::chrono::milliseconds kEarly{4};

}  // namespace

bool RedrawPace::due(Clock::time_point now) const {
    if (owed_ > 0 || !last_ || interval_ <= std::chrono::milliseconds::zero()) return true;
    return now + kEarly >= *last_ + interval_;
}

void RedrawPace::drawn(Clock::time_point now) {
    last_ = now;
    if (owed_ > 0) --owed_;
}

}  // namespace kivo::shell
