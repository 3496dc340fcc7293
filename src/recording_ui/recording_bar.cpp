/*
 * Turns the bar's state into text and its clicks into calls on the session, without any drawing.
 */
#include "recording_bar.hpp"

#include <chrono>

#include <fmt/format.h>

#include "shortcuts/hotkey.hpp"

namespace kivo::app {

std::string elapsed_text(Clock::Instant::duration elapsed) {
    // The cast cuts fractions off, so 59.9 s still reads 0:59.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    return fmt::format("{}:{:02}", seconds / 60, seconds % 60);
}

std::string stop_tooltip(const config::Shortcuts& shortcuts) {
    const auto hotkey = shortcuts::shortcut_for_action(shortcuts, config::CaptureAction::Video);
    return "Stop and save   " + (hotkey ? shortcuts::hotkey_display_text(*hotkey) : std::string());
}

RecordingBarEnd apply_bar_clicks(RecordingSession& session, const RecordingBarClicks& clicks, Clock::Instant now) {
    if (clicks.pause) session.toggle_pause(now);
    if (clicks.discard) {
        // Set ahead of the stop request, so whoever reacts to the stop already finds the discard
        // flag.
        session.flags->discard = true;
        session.request_stop();
        return RecordingBarEnd::Discard;
    }
    if (clicks.stop) {
        session.request_stop();
        return RecordingBarEnd::Stop;
    }
    return RecordingBarEnd::None;
}

}  // namespace kivo::app
