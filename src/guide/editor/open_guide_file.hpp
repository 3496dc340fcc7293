#pragma once
// Opening an editable guide file (".kivoguide") from someone else: on a
// worker of its own, the guide is read entry by entry and checked whole,
// then saved into the save folder under a fresh page name, one step at a
// time, so it becomes a new guide of the library. Only once its page is
// written does it open. The file that was opened is never written.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "core/channel.hpp"
#include "core/notice.hpp"
#include "core/thread.hpp"
#include "core/waker.hpp"
#include "guide/editor/guide_editor.hpp"
#include "guide/packed_file.hpp"

namespace kivo::guide::editor {

// What an opening tells the UI: how far it is, or how it ended.
struct GuideOpeningNews {
    Notice notice;
    bool finished = false;
    std::unique_ptr<GuideEditor> editor;  // the opened guide, saved; none unless it ended well
};

// The worker's messages.
struct OpenedGuide {
    GuideDoc doc;
    std::filesystem::path page;
    std::uint64_t page_size = 0;
    std::shared_ptr<page_export::ExportCache> cache;
};
struct GuideOpeningProgress {
    std::size_t done = 0;
    std::size_t total = 0;
};
struct GuideOpeningEnd {
    std::optional<OpenedGuide> opened;
    Notice notice;
};
using GuideOpeningMessage = std::variant<GuideOpeningProgress, GuideOpeningEnd>;

// The fresh page a new guide is saved under, and giving it back with all the
// save made under it when the guide does not open after all.
std::filesystem::path reserve_guide_page(const std::filesystem::path& save_dir);
void give_back_guide_page(const std::filesystem::path& page);

class GuideFileOpening {
public:
    // Starts the worker at once.
    GuideFileOpening(std::filesystem::path file, std::filesystem::path save_dir, PictureLimit limit, Waker waker);
    // Stops the worker and waits for it: what it wrote is removed.
    ~GuideFileOpening();
    GuideFileOpening(const GuideFileOpening&) = delete;
    GuideFileOpening& operator=(const GuideFileOpening&) = delete;

    // The newest progress, or the end once the worker is done (never waits).
    std::optional<GuideOpeningNews> take();
    // Asks the worker to stop where it is; it removes what it wrote and ends
    // with "Opening {name} cancelled".
    void cancel() { stop_->store(true); }
    bool cancelled() const { return stop_->load(); }
    const std::filesystem::path& file() const { return file_; }

private:
    GuideOpeningNews finish(GuideOpeningEnd end);

    std::filesystem::path file_;
    Waker waker_;
    std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
    Receiver<GuideOpeningMessage> messages_;
    JoinHandle<void> worker_;
};

// The whole opening on the calling thread: what the worker runs. `stop` is
// asked between steps; `progress` hears of each step saved.
GuideOpeningEnd open_guide_file(const std::filesystem::path& file, const std::filesystem::path& save_dir,
                                const PictureLimit& limit, const std::atomic<bool>& stop,
                                const std::function<void(GuideOpeningProgress)>& progress);

// "Opening {name}: step {done} of {total}…".
std::string opening_progress_notice(const std::filesystem::path& file, GuideOpeningProgress progress);

}  // namespace kivo::guide::editor
