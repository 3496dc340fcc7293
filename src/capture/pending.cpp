/*
 * Decides when a pending capture is due and what is shown until then. The deadline from
 * capture_deadline goes into a PendingCapture, which pending_tick compares with the time passed in
 * at each frame until it reports due.
 */
#include "capture/pending.hpp"

#include <algorithm>

namespace kivo::capture {

Clock::Instant capture_deadline(Clock::Instant now, CaptureKind kind, std::uint32_t delay_secs,
                                bool window_was_hidden) {
    // A colour pick ignores the delay but still gets the grace time if the window was visible.
    const std::uint32_t delay = kind == CaptureKind::Color ? 0 : delay_secs;
    if (delay > 0) return now + std::chrono::seconds(delay);
    return window_was_hidden ? now : now + kHideGrace;
}

bool keep_hidden_after_request(bool keep_hidden, bool window_was_hidden, bool window_had_focus) {
    return window_was_hidden || keep_hidden || !window_had_focus;
}

PendingTick pending_tick(const PendingCapture& pending, Clock::Instant now, std::uint32_t delay_secs) {
    PendingTick tick;
    if (now >= pending.deadline) {
        tick.due = true;
        tick.tray_title = std::string();
        return tick;
    }
    const auto left = pending.deadline - now;
    if (pending.kind != CaptureKind::Color && delay_secs != 0) {
        // A started second counts as a whole one: 2.3 s left shows 3.
        const auto whole = std::chrono::ceil<std::chrono::seconds>(left);
        tick.tray_title = std::to_string(whole.count());
    }
    // With 40 ms left the next look comes after 40 ms, not 100, so polling does not overshoot the
    // deadline.
    tick.repaint_after = std::min<Clock::Instant::duration>(left, kPendingPoll);
    return tick;
}

}  // namespace kivo::capture
