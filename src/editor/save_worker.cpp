/*
 * Runs a picture's save on its own thread and folds the outcome back into the editor's state.
 * start_background_save() hands a job to the worker and keeps the receiving end in `save_job`;
 * save_upkeep(), called repeatedly, polls that channel, then either finishes the save or decides
 * whether a new one is due. While `save_job` is set no second save starts from there. A failed
 * save sets `dirty` and `base_changed` again, so the next attempt writes everything.
 */
#include "editor/save_worker.hpp"

#include <algorithm>

#include "core/thread.hpp"
#include "editor/save.hpp"

namespace kivo::editor {

void editor_worker(SaveJob job) {
    // The reply goes out before the wake, so whoever is woken finds it already in the channel.
    job.reply.send(save_edit(job.path, *job.picture, job.annotations, job.effects, job.next_step, job.base_changed));
    job.wake.wake();
}

void start_background_save(Editor& editor, Waker wake, bool announce) {
    auto [sender, receiver] = channel<Result<void>>();
    SaveJob job{std::move(sender), editor.path,      editor.annotations, editor.picture, std::move(wake),
                editor.effects,    editor.next_step, editor.base_changed};
    // Cleared only after the job has taken its copy of `base_changed`; a flag set from here on
    // belongs to the next save.
    editor.base_changed = false;
    editor.dirty = false;
    editor.save_requested = false;
    auto thread = spawn("editor_worker", [job = std::move(job)]() mutable { editor_worker(std::move(job)); });
    editor.save_job = RunningSave{std::move(thread), std::move(receiver), announce};
}

namespace {

// The job's reply, or the reason it never came.
std::optional<Result<void>> take_reply(RunningSave& job) {
    auto reply = job.reply.try_recv();
    if (reply) return std::move(*reply);
    // An empty channel means the worker is still busy. Any other error means the sender went
    // without a reply, so the join gives the thread's own failure if it has one.
    if (reply.error() == TryRecvError::Empty) return std::nullopt;
    auto joined = job.thread.join();
    if (!joined) return fail(std::move(joined.error()));
    return fail("the save worker stopped without an answer");
}

void note_failure(Editor& editor, Clock::Instant now) {
    editor.dirty = true;
    editor.base_changed = true;
    // Failures in a row wait kFirstRetry, then twice that, then four times, up to kLongestRetry; a
    // success resets the series.
    const auto delay = editor.save_retry ? std::min(editor.save_retry->delay * 2, kLongestRetry) : kFirstRetry;
    editor.save_retry = SaveRetry{now + delay, delay, editor.last_edit};
}

SaveUpkeep finish(Editor& editor, Result<void> reply, bool announce, Clock::Instant now) {
    editor.save_job.reset();
    SaveUpkeep out;
    if (reply) {
        editor.save_retry.reset();
        out.library_changed = true;
        if (announce) out.notice = Notice::done("Saved to library");
    } else {
        note_failure(editor, now);
        out.notice = Notice::failed((announce ? "Save failed: " : "Couldn't save: ") + reply.error().full());
    }
    return out;
}

}  // namespace

// True means no save is running any more, not that it succeeded: a failure shows only in `dirty`
// and `base_changed`.
bool wait_for_running_save(Editor& editor, std::chrono::steady_clock::time_point deadline) {
    if (!editor.save_job) return true;
    // A deadline already past becomes a zero wait, which still picks up a reply that has arrived.
    const auto left = std::max(deadline - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration::zero());
    auto reply = editor.save_job->reply.recv_timeout(left);
    if (!reply && reply.error() == RecvTimeoutError::Timeout) {
        editor.save_job->thread.detach();  // the worker goes on alone while the process ends
        editor.save_job.reset();
        editor.dirty = true;
        editor.base_changed = true;
        return false;
    }
    const bool joined = editor.save_job->thread.join().has_value();
    editor.save_job.reset();
    if (!joined || !reply || !*reply) {
        editor.dirty = true;
        editor.base_changed = true;
    }
    return true;
}

SaveUpkeep save_upkeep(Editor& editor, bool pointer_held, const Waker& wake) {
    const Clock::Instant now = clock().now();
    if (editor.save_job) {
        auto reply = take_reply(*editor.save_job);
        if (!reply) return {};
        SaveUpkeep out = finish(editor, std::move(*reply), editor.save_job->announce, now);
        if (editor.save_requested && !editor.busy()) start_background_save(editor, wake, true);
        return out;
    }
    // A resize or turn at work changes the picture next: its result is what gets saved.
    if (editor.busy()) return {};
    if (editor.save_requested) {
        editor.commit_edit();
        start_background_save(editor, wake, true);
        return {};
    }
    if (editor.editing || editor.pending_mark || pointer_held || !editor.dirty) return {};
    // An edit stamped later than `now` counts as just made, so the wait never exceeds
    // kAutosaveDelay.
    const auto since_edit = std::max(now - editor.last_edit, Clock::Instant::duration::zero());
    if (since_edit < kAutosaveDelay) return {.repaint_after = kAutosaveDelay - since_edit};
    // A failing save waits out its back-off; a new edit tries again at once.
    if (editor.save_retry && editor.save_retry->edit == editor.last_edit && now < editor.save_retry->not_before)
        return {.repaint_after = editor.save_retry->not_before - now};
    start_background_save(editor, wake, false);
    return {};
}

}  // namespace kivo::editor
