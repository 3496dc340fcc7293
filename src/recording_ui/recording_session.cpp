#include "recording_session.hpp"

#include <algorithm>
#include <system_error>
#include <thread>

#include "library/naming.hpp"

namespace kivo::app {

namespace {

// b - a, or zero when the clock read b before a.
Clock::Instant::duration since(Clock::Instant a, Clock::Instant b) {
    return b > a ? b - a : Clock::Instant::duration::zero();
}

}  // namespace

Clock::Instant::duration RecordingSession::elapsed(Clock::Instant now) const {
    const Clock::Instant::duration running_pause = paused_at ? since(*paused_at, now) : Clock::Instant::duration::zero();
    const Clock::Instant::duration recorded = since(started_at, now) - paused_for - running_pause;
    return std::max(recorded, Clock::Instant::duration::zero());
}

void RecordingSession::toggle_pause(Clock::Instant now) {
    if (!paused_at) {
        paused_at = now;
        flags->pause = true;
        return;
    }
    paused_for += since(*paused_at, now);
    paused_at.reset();
    flags->pause = false;
}

RecordingOutcome RecordingSession::poll_finished() {
    if (!writer || !writer->finished()) return recording::Pending{};
    Result<Result<RecordingSaved>> joined = writer->join();
    writer.reset();
    // A writer that died from a fatal error says only that.
    Result<RecordingSaved> result = joined ? std::move(*joined) : fail("encoder panicked");
    std::error_code ignored;
    if (flags->discard) {
        std::filesystem::remove(library::part_path(path), ignored);
        // Moved into place before the writer saw the discard: it is this recording's own file.
        if (result) std::filesystem::remove(result->path, ignored);
        library::release_reservation(path);
        return recording::Discarded{};
    }
    if (!result) {
        // Nothing usable was written: the name reserved for it goes too.
        std::filesystem::remove(library::part_path(path), ignored);
        library::release_reservation(path);
        return recording::Failed{std::move(result.error())};
    }
    return std::move(*result);
}

bool RecordingSession::finish_by(std::chrono::steady_clock::time_point deadline) {
    request_stop();
    while (std::holds_alternative<recording::Pending>(poll_finished())) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace kivo::app
