#pragma once
// A capture that has been asked for and waits for its moment: the main
// window's grace time to vanish, or the user's delay with its countdown.
// Plain values and functions, so that a fake clock drives them in tests.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "capture/capture_kind.hpp"
#include "capture/points.hpp"
#include "core/clock.hpp"

namespace kivo::capture {

// How long the main window gets to disappear before the screen is grabbed.
inline constexpr std::chrono::milliseconds kHideGrace{450};
// Pending captures poll at most this often.
inline constexpr std::chrono::milliseconds kPendingPoll{100};

struct PendingCapture {
    CaptureKind kind = CaptureKind::Image;
    bool full_screen = false;
    Point cursor;  // physical pointer when asked for; (0, 0) when unknown
    Clock::Instant deadline;
};

// The delay in whole seconds when there is one (never for a colour pick),
// else the grace time, or nothing when the window was already hidden.
Clock::Instant capture_deadline(Clock::Instant now, CaptureKind kind, std::uint32_t delay_secs,
                                bool window_was_hidden);

// Whether the main window stays hidden after the capture: it does when it was
// hidden or had no focus when the capture was asked for.
bool keep_hidden_after_request(bool keep_hidden, bool window_was_hidden, bool window_had_focus);

// One frame of a pending capture.
struct PendingTick {
    bool due = false;
    // The tray title: the seconds left while a delay counts down; empty text
    // clears it (at the deadline); none leaves it alone.
    std::optional<std::string> tray_title;
    // When to look again (only before the deadline).
    std::optional<Clock::Instant::duration> repaint_after;
};
PendingTick pending_tick(const PendingCapture& pending, Clock::Instant now, std::uint32_t delay_secs);

}  // namespace kivo::capture
