#pragma once
// Opening a guide in the guide editor, on a worker of its own, step by step
// with its progress told, so that the window keeps painting however long the
// guide. Two sources:
// - an editable guide file (".kivoguide") from someone else: read entry by
//   entry and checked whole, then saved into the save folder under a fresh
//   page name, one step at a time, so it becomes a new guide of the library.
//   Only once its page is written does it open. The file is never written.
// - a guide of the library: read from its page's editable copy.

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

// What an opening tells the UI: how far it is, or how it ended. An empty
// notice has nothing to say.
struct GuideOpeningNews {
    Notice notice;
    bool finished = false;
    std::unique_ptr<GuideEditor> editor;  // the opened guide, saved; none unless it ended well
};

enum class GuideSource : std::uint8_t {
    File,         // an editable guide file, saved as a new guide
    LibraryPage,  // a guide page of the library, from its editable copy
};

// The worker's messages.
struct OpenedGuide {
    GuideDoc doc;
    std::filesystem::path page;
    std::optional<std::uint64_t> page_size;
    std::shared_ptr<page_export::ExportCache> cache;  // none: a fresh one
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

class GuideOpening {
public:
    // Starts the worker at once on the editable guide file `file`.
    GuideOpening(std::filesystem::path file, std::filesystem::path save_dir, PictureLimit limit, Waker waker);
    // Starts the worker at once on the library's guide page `page`.
    GuideOpening(std::filesystem::path page, Waker waker);
    // Stops the worker; an opening of a guide file waits for it, and what it
    // wrote is removed.
    ~GuideOpening();
    GuideOpening(const GuideOpening&) = delete;
    GuideOpening& operator=(const GuideOpening&) = delete;

    // The newest progress, or the end once the worker is done (never waits).
    std::optional<GuideOpeningNews> take();
    // Asks the worker to stop where it is; it removes what it wrote and ends
    // with "Opening {name} cancelled".
    void cancel() { stop_->store(true); }
    bool cancelled() const { return stop_->load(); }
    // The guide file, or the library's page.
    const std::filesystem::path& file() const { return file_; }
    GuideSource source() const { return source_; }

private:
    using Job = std::function<GuideOpeningEnd(const std::atomic<bool>& stop,
                                              const std::function<void(GuideOpeningProgress)>& progress)>;
    GuideOpening(GuideSource source, std::filesystem::path file, Waker waker, Job job);
    GuideOpeningNews finish(GuideOpeningEnd end);
    // A page the opening saved goes again with all of it (a guide file's).
    void give_back(const std::filesystem::path& page) const;

    GuideSource source_;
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

// The library's guide page `page` read from its editable copy: what the
// worker runs for it. `progress` hears every kPageProgressSteps steps read
// (and the opening then ends with "Opened {name}: {n} steps"); a copy that
// cannot be read ends with the error's notice and no guide.
inline constexpr std::size_t kPageProgressSteps = 500;
GuideOpeningEnd open_library_page(const std::filesystem::path& page, const std::atomic<bool>& stop,
                                  const std::function<void(GuideOpeningProgress)>& progress);

// "Opening {name}: step {done} of {total}…".
std::string opening_progress_notice(const std::filesystem::path& file, GuideOpeningProgress progress);

}  // namespace kivo::guide::editor
