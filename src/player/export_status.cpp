/*
 * Turns what the export thread sent into a status for the UI, and keeps a locked list of exports
 * still running. Receiving takes the outcome off the channel, so take_finished removes a handle as
 * soon as its poll gives anything but Running. cancel_and_wait empties the list first and waits
 * without holding the lock.
 */
#include <fmt/format.h>

#include "library/text.hpp"
#include "player/export.hpp"

namespace kivo::player {

std::string saved_notice(const export_status::Saved& saved) {
    const std::string name = library::file_name_text(saved.path);
    if (saved.frames_left_out == 0) return fmt::format("Saved {}", name);
    return fmt::format("Saved {} — {} frames failed to decode and were left out", name, saved.frames_left_out);
}

ExportStatus poll_export(ExportHandle& handle) {
    auto received = handle.outcome.try_recv();
    if (!received && received.error() == TryRecvError::Empty) return export_status::Running{};
    if (received && *received) return export_status::Saved{std::move((*received)->path), (*received)->frames_left_out};
    // The flag is read only when there is no saved copy, so a cancel that came too late still
    // reports Saved. Without a cancel, a channel closed before any outcome becomes a failure.
    if (handle.cancel->load()) return export_status::Cancelled{};
    const Error error = received ? std::move(received->error()) : Error("the export stopped unexpectedly");
    return export_status::Failed{fmt::format("Saving failed: {}", error.full())};
}

void RunningExports::add(ExportHandle handle) {
    std::lock_guard lock(mutex_);
    list_.push_back(std::move(handle));
}

std::vector<ExportStatus> RunningExports::take_finished() {
    std::lock_guard lock(mutex_);
    std::vector<ExportStatus> finished;
    std::erase_if(list_, [&](ExportHandle& handle) {
        ExportStatus status = poll_export(handle);
        if (std::holds_alternative<export_status::Running>(status)) return false;
        finished.push_back(std::move(status));
        return true;
    });
    return finished;
}

void RunningExports::cancel_and_wait(std::chrono::steady_clock::time_point deadline) {
    std::vector<ExportHandle> taken;
    {
        std::lock_guard lock(mutex_);
        taken.swap(list_);
    }
    // Every flag is set before the first wait, so the exports wind down together under the one
    // shared deadline.
    for (ExportHandle& handle : taken) handle.cancel->store(true);
    for (ExportHandle& handle : taken) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= left.zero()) break;
        (void)handle.outcome.recv_timeout(left);
    }
}

}  // namespace kivo::player
