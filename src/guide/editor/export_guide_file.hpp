#pragma once
// Writing the editable guide file of a guide on a worker of its own: the
// guide is packed picture by picture into the target's partial file, which
// is renamed over the target once whole. Cancelled, it leaves nothing.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "core/channel.hpp"
#include "core/notice.hpp"
#include "core/thread.hpp"
#include "core/waker.hpp"
#include "guide/guide_doc.hpp"

namespace kivo::guide::editor {

struct GuideExportProgress {
    std::size_t done = 0;
    std::size_t total = 0;
};

// What an export tells the UI: how far it is, or (finished) how it ended.
struct GuideExportNews {
    Notice notice;
    bool finished = false;
};

// The whole export on the calling thread: what the worker runs. `stop` is
// asked before each picture; `progress` hears of each picture written.
Notice export_guide_file(const std::filesystem::path& target, const GuideDoc& doc, const std::atomic<bool>& stop,
                         const std::function<void(GuideExportProgress)>& progress);

class GuideFileExport {
public:
    // Starts the worker at once with its own copy of the guide (the pictures are shared).
    GuideFileExport(std::filesystem::path target, GuideDoc doc, Waker waker);
    // Stops the worker and waits for it; its partial file goes.
    ~GuideFileExport();
    GuideFileExport(const GuideFileExport&) = delete;
    GuideFileExport& operator=(const GuideFileExport&) = delete;

    // The newest progress, or the end (never waits).
    std::optional<GuideExportNews> take();
    // Asks the worker to stop before its next picture.
    void cancel() { stop_->store(true); }

private:
    std::filesystem::path target_;
    std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
    Receiver<std::variant<GuideExportProgress, Notice>> messages_;
    JoinHandle<void> worker_;
};

}  // namespace kivo::guide::editor
