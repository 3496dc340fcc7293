/*
 * Packs a guide into one file on a worker thread and turns the outcome into a notice. The worker
 * sends its progress and then a final notice through a channel, waking the UI after each message.
 * `take` drains that channel without blocking, while a shared stop flag carries a cancel the other
 * way.
 */
#include "guide/editor/export_guide_file.hpp"

#include <fmt/format.h>

#include "core/utf8.hpp"
#include "guide/packed_file.hpp"

namespace kivo::guide::editor {

namespace fs = std::filesystem;

namespace {

std::string file_name(const fs::path& file) { return utf8_lossy(file.filename().native()); }

}  // namespace

Notice export_guide_file(const fs::path& target, const GuideDoc& doc, const std::atomic<bool>& stop,
                         const std::function<void(GuideExportProgress)>& progress) {
    auto written = write_guide_file(target, doc, [&](std::size_t done, std::size_t total) {
        if (done > 0 && progress) progress({done, total});
        return !stop;
    });
    // The stop flag counts only when the write failed: a cancel that comes too late still reports
    // the file as saved, because it is there.
    if (stop && !written) return Notice::done(fmt::format("Export of {} cancelled", file_name(target)));
    if (!written) return Notice::failed("Couldn't save the guide: " + written.error().full());
    return Notice::done(fmt::format("Saved {} \u2014 it opens in Kivo with Open image\u2026", file_name(target)));
}

GuideFileExport::GuideFileExport(fs::path target, GuideDoc doc, Waker waker) : target_(std::move(target)) {
    auto [sender, receiver] = channel<std::variant<GuideExportProgress, Notice>>();
    messages_ = std::move(receiver);
    worker_ = spawn("guide-export", [sender = std::move(sender), target = target_, doc = std::move(doc),
                                     stop = stop_, waker = std::move(waker)] {
        Notice end = export_guide_file(target, doc, *stop, [&](GuideExportProgress p) {
            sender.send(p);
            waker.wake();
        });
        sender.send(std::move(end));
        waker.wake();
    });
}

// The cancel has to come before the join, which would otherwise wait for the whole guide to be
// written.
GuideFileExport::~GuideFileExport() {
    cancel();
    if (worker_.joinable()) (void)worker_.join();
}

// Only the newest progress is reported, and a final notice wins over it. Stop calling after a
// finished one: the worker's sender is gone, so the next call would report an early stop.
std::optional<GuideExportNews> GuideFileExport::take() {
    std::optional<GuideExportProgress> newest;
    for (;;) {
        auto message = messages_.try_recv();
        if (!message && message.error() == TryRecvError::Empty) break;
        if (!message) return GuideExportNews{Notice::failed("Couldn't save the guide: the export stopped early"), true};
        if (auto* progress = std::get_if<GuideExportProgress>(&*message)) {
            newest = *progress;
            continue;
        }
        if (worker_.joinable()) (void)worker_.join();
        return GuideExportNews{std::get<Notice>(std::move(*message)), true};
    }
    if (!newest) return std::nullopt;
    return GuideExportNews{
        Notice::done(fmt::format("Exporting {}: picture {} of {}\u2026", file_name(target_), newest->done, newest->total)),
        false};
}

}  // namespace kivo::guide::editor
