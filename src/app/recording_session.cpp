/*
 * Collects the writer's result once it has ended: poll_finished looks without waiting, and
 * finish_by asks for the stop and polls until a deadline. An outcome is given out once, as the
 * writer is then reset and later polls say Pending.
 */
#include "app/recording_session.hpp"

#include <system_error>
#include <thread>

namespace kivo::app {

RecordingOutcome RecordingSession::poll_finished() {
    if (!writer || !writer->finished()) return recording::Pending{};
    Result<Result<RecordingSaved>> joined = writer->join();
    writer.reset();
    // A writer that died from a fatal error says only that.
    Result<RecordingSaved> result = joined ? std::move(*joined) : fail("encoder panicked");
    // Looked at before the result, so a discarded recording reports no failure; a file that cannot
    // be removed is ignored.
    if (flags->discard) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return recording::Discarded{};
    }
    if (!result) return recording::Failed{std::move(result.error())};
    return std::move(*result);
}

bool RecordingSession::finish_by(std::chrono::steady_clock::time_point deadline) {
    request_stop();
    while (std::holds_alternative<recording::Pending>(poll_finished())) {
        // Checked after a poll, so even a deadline already past gets one look. True means only
        // that the writer ended, not that it saved.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace kivo::app
