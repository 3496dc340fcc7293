// Saving an open guide: in the background on a thread per job, 1.2 s after
// the last change, and in place before the guide is closed.

#include <fmt/format.h>

#include "guide/editor/guide_editor.hpp"
#include "guide/export/page.hpp"

namespace kivo::guide::editor {

void GuideEditor::save_failed() {
    dirty = true;
    failed_edit = last_edit;
    retry_at = clock().now() + retry_pause;
    retry_pause = std::min(retry_pause * 2, kLongestRetryPause);
}

void GuideEditor::save_succeeded(std::uint64_t bytes) {
    page_size = bytes;
    retry_at.reset();
    retry_pause = kFirstRetryPause;
}

// A save still writing the page is waited for: left running, it would write
// after its guide is gone, or while the program ends.
GuideEditor::~GuideEditor() {
    if (save_thread && save_thread->joinable()) (void)save_thread->join();
}

void GuideEditor::start_save() {
    if (save_job) return;
    auto [sender, receiver] = channel<SaveResult>();
    GuideDoc copy{doc.title, doc.steps, doc.style};
    save_thread = spawn("guide-save", [sender = std::move(sender), page = page_path, copy = std::move(copy),
                                       cache = export_cache, waker = waker_] {
        sender.send(page_export::save_guide(page, copy, *cache));
        waker.wake();
    });
    save_job = std::move(receiver);
    dirty = false;
}

PanelOutcome GuideEditor::poll_save() {
    if (!save_job) return {};
    auto received = save_job->try_recv();
    if (!received && received.error() == TryRecvError::Empty) return {};
    save_job.reset();
    save_thread.reset();
    if (!received) {
        // The job ended without a word: its changes may not be on disk.
        dirty = true;
        return {};
    }
    if (!*received) {
        save_failed();
        return PanelOutcome::failed(fmt::format("Couldn't save the guide: {}", received->error().full()));
    }
    save_succeeded(**received);
    return {PanelOutcome::RefreshLibrary{}};
}

Result<void> GuideEditor::save_now() {
    if (auto kept = finish_picture_edit(true); !kept) return kept;
    if (save_thread) {
        if (save_thread->joinable()) (void)save_thread->join();
        save_thread.reset();
    }
    if (save_job) {
        auto received = save_job->try_recv();
        save_job.reset();
        // A job that failed or said nothing leaves changes unsaved.
        if (received && *received) save_succeeded(**received);
        else dirty = true;
    }
    if (!dirty && written_page_size(page_path)) return {};
    auto saved = page_export::save_guide(page_path, doc, *export_cache);
    if (!saved) return fail(std::move(saved.error()));
    save_succeeded(*saved);
    dirty = false;
    return {};
}

void GuideEditor::autosave() {
    if (!dirty || save_job) return;
    const Clock::Instant now = clock().now();
    Clock::Instant due = last_edit + kAutosaveDelay;
    if (retry_at && last_edit <= failed_edit) due = std::max(due, *retry_at);
    if (now >= due) {
        start_save();
        return;
    }
    waker_.wake_after(std::chrono::duration_cast<std::chrono::milliseconds>(due - now) + std::chrono::milliseconds(1));
}

}  // namespace kivo::guide::editor
