#pragma once
// Drawing the recording bar: the whole main window while a video is
// recorded. It returns what was clicked; apply_bar_clicks acts on it.

#include <chrono>
#include <string>

#include "core/clock.hpp"
#include "recording_bar.hpp"

namespace kivo::shell {
class Gui;
}

namespace kivo::app {

struct RecordingBarView {
    Clock::Instant::duration elapsed{};
    bool paused = false;
    std::string stop_tooltip;
};

inline constexpr float kBarButtonSize = 34.0f;
// The size of the bar's time, in the monospace font. The start-up builds it
// with the other fonts: first asked for by the first recording's bar, it would
// have the whole atlas built again, and its texture sent, while that
// recording runs.
inline constexpr float kBarTimeSize = 16;
// The time and the light move five times a second: the bar asks for a frame
// this often, and is drawn no more often while the recording frame around
// the region animates faster.
inline constexpr std::chrono::milliseconds kBarRepaint{200};

// A dark panel over the whole window with, left to right, the recording
// light, the time and "Recording" or "Paused", and at the right end
// Pause/Resume, Stop and Discard.
RecordingBarClicks ui_recording_hud(shell::Gui& gui, const RecordingBarView& view);

}  // namespace kivo::app
