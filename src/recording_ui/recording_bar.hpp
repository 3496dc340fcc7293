#pragma once
// The recording bar apart from its drawing: the texts it shows and what its
// clicks of one frame do to the running recording.

#include <string>

#include "config/settings.hpp"
#include "core/clock.hpp"
#include "recording_session.hpp"

namespace kivo::app {

// What the user clicked on the bar in one frame.
struct RecordingBarClicks {
    bool pause = false;  // Pause or Resume
    bool stop = false;
    bool discard = false;
    bool operator==(const RecordingBarClicks&) const = default;
};

// How the recording goes on after a frame of the bar.
enum class RecordingBarEnd { None, Stop, Discard };

// "m:ss" of the whole seconds: 0:59, 1:00, 62:05 (no hours).
std::string elapsed_text(Clock::Instant::duration elapsed);

// The Stop button's hover text: "Stop and save   " and the Video shortcut's
// display text, nothing after the blanks when it has none.
std::string stop_tooltip(const config::Shortcuts& shortcuts);

// Applies one frame's clicks to `session` at `now`: Pause and Resume toggle
// its pause; Discard sets discard and stop and clears pause, and wins over a
// Stop of the same frame; Stop sets stop and clears pause. The caller ends
// the recording when the answer is not None.
RecordingBarEnd apply_bar_clicks(RecordingSession& session, const RecordingBarClicks& clicks, Clock::Instant now);

}  // namespace kivo::app
