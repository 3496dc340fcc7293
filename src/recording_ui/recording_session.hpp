#pragma once
// A video recording that runs or is being saved: its file, the flags shared
// with the recording threads, and the writer thread whose end says how it went.

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/thread.hpp"
#include "recorder/recording.hpp"

namespace kivo::app {

using recorder::RecordingFlags;
using recorder::RecordingSaved;

namespace recording {
struct Pending {};
struct Failed {
    Error error;
};
struct Discarded {};
using Saved = RecordingSaved;
}  // namespace recording

using RecordingOutcome = std::variant<recording::Pending, recording::Failed, recording::Discarded, recording::Saved>;

struct RecordingSession {
    std::filesystem::path path;
    std::shared_ptr<RecordingFlags> flags = std::make_shared<RecordingFlags>();
    // Taken out once the thread has been joined.
    std::optional<JoinHandle<Result<RecordingSaved>>> writer;
    Clock::Instant started_at{};
    // The pauses that have ended, and the start of the one running now.
    Clock::Instant::duration paused_for{};
    std::optional<Clock::Instant> paused_at;

    // The time recorded: since the start, less every pause (the running one
    // up to `now`). A clock reading before an instant counts as zero.
    Clock::Instant::duration elapsed(Clock::Instant now) const;

    // Pauses, or resumes the running pause, at `now`; the capture thread
    // follows the pause flag.
    void toggle_pause(Clock::Instant now);

    // Asks the threads to finish and save: stop set, pause cleared.
    void request_stop() {
        flags->stop = true;
        flags->pause = false;
    }

    // Never blocks: the writer is joined only once it has ended. A discarded
    // recording's file is deleted here.
    RecordingOutcome poll_finished();

    // Stops the recording and waits (steady clock) until its writer has
    // ended or `deadline` has passed, looking every 20 ms. False when the
    // deadline came first. The outcome is dropped.
    bool finish_by(std::chrono::steady_clock::time_point deadline);
};

}  // namespace kivo::app
