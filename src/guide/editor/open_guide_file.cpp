/*
 * Opens a guide either from a guide file, which is first saved as a new page, or from a page
 * already in the library. Both run on a worker that sends progress and then an ending through a
 * channel; `take` drains it, and `finish` joins the worker and builds the editor. A page made from
 * a guide file belongs to the opening until an editor is handed out: a failed save, a cancel or a
 * dropped opening gives it back. A library page is never given back, since it was there before.
 */
#include "guide/editor/open_guide_file.hpp"

#include <fmt/format.h>

#include "core/utf8.hpp"
#include "guide/export/page.hpp"
#include "library/naming.hpp"

namespace kivo::guide::editor {

namespace fs = std::filesystem;

namespace {

std::string file_name(const fs::path& file) { return utf8_lossy(file.filename().native()); }

Notice opened_notice(std::size_t steps) {
    return Notice::done(fmt::format("Guide opened: {} step{} \u2014 it is in your library now", steps, steps == 1 ? "" : "s"));
}

Notice cancelled_notice(const fs::path& file) {
    return Notice::done(fmt::format("Opening {} cancelled", file_name(file)));
}

GuideOpeningEnd cancelled(const fs::path& file) { return {std::nullopt, cancelled_notice(file)}; }

}  // namespace

// The page's name is taken the way every new capture takes one; the two
// functions are the one place that knows how.
fs::path reserve_guide_page(const fs::path& save_dir) { return library::unique_capture_path(save_dir, "html"); }

void give_back_guide_page(const fs::path& page) {
    // A page the save finished is a whole capture: it goes with its copy.
    if (written_page_size(page)) (void)library::delete_capture_files(page);
    else library::release_reservation(page);
}

GuideOpeningEnd open_guide_file(const fs::path& file, const fs::path& save_dir, const PictureLimit& limit,
                                const std::atomic<bool>& stop,
                                const std::function<void(GuideOpeningProgress)>& progress) {
    // The file is read before a page is reserved, so an unreadable file or an early stop has
    // nothing to give back.
    auto doc = read_guide_file(file, limit);
    if (!doc) return {std::nullopt, Notice::failed(fmt::format("Cannot open {}: {}", file_name(file), doc.error().full()))};
    if (stop) return cancelled(file);
    const fs::path page = reserve_guide_page(save_dir);
    auto cache = std::make_shared<page_export::ExportCache>();
    auto saved = page_export::save_guide(page, *doc, *cache, [&](std::size_t done, std::size_t total) {
        if (done > 0) progress({done, total});
        return !stop;
    });
    // A stop counts even when the save succeeded, and the finished page is then deleted again.
    // `stop` must stay set once set: were it to drop back between the two tests, `saved.error()`
    // would be read from a success.
    if (!saved || stop) {
        give_back_guide_page(page);
        if (stop) return cancelled(file);
        return {std::nullopt, Notice::failed(fmt::format("Could not save the guide: {}", saved.error().full()))};
    }
    // Counted first, because the braces below are evaluated from left to right and the guide has
    // been moved out by the time the notice is built.
    const std::size_t steps = doc->steps.size();
    return {OpenedGuide{std::move(*doc), page, *saved, std::move(cache)}, opened_notice(steps)};
}

GuideOpeningEnd open_library_page(const fs::path& page, const std::atomic<bool>& stop,
                                  const std::function<void(GuideOpeningProgress)>& progress) {
    bool told = false;
    auto doc = read_editable_copy(page, [&](std::size_t done, std::size_t total) {
        // Progress goes out only at multiples of `kPageProgressSteps`, and not for the last step,
        // as the ending follows it.
        if (done % kPageProgressSteps == 0 && done < total) {
            progress({done, total});
            told = true;
        }
        return !stop;
    });
    // Tested before the result, so that a read that failed because it was stopped is shown as
    // cancelled and not as an error.
    if (stop) return cancelled(page);
    if (!doc) return {std::nullopt, Notice::failed(fmt::format("Cannot open {}: {}", file_name(page), doc.error().full()))};
    const std::size_t steps = doc->steps.size();
    // A guide that opened at once says nothing; one whose progress was told says it is done.
    Notice notice = told ? Notice::done(fmt::format("Opened {}: {} steps", file_name(page), steps)) : Notice::done("");
    return {OpenedGuide{std::move(*doc), page, written_page_size(page), nullptr}, std::move(notice)};
}

std::string opening_progress_notice(const fs::path& file, GuideOpeningProgress progress) {
    return fmt::format("Opening {}: step {} of {}\u2026", file_name(file), progress.done, progress.total);
}

GuideOpening::GuideOpening(GuideSource source, fs::path file, Waker waker, Job job)
    : source_(source), file_(std::move(file)), waker_(std::move(waker)) {
    // The worker holds its own copies of `stop_`, the waker and the job and touches no member,
    // which is what lets the destructor detach it.
    auto [sender, receiver] = channel<GuideOpeningMessage>();
    messages_ = std::move(receiver);
    worker_ = spawn("guide-open", [sender = std::move(sender), job = std::move(job), stop = stop_, waker = waker_] {
        GuideOpeningEnd end = job(*stop, [&](GuideOpeningProgress p) {
            sender.send(p);
            waker.wake();
        });
        sender.send(std::move(end));
        waker.wake();
    });
}

// `file` is copied in both places: the order in which arguments are evaluated is not fixed, so a
// move into the job could empty it before its other use.
GuideOpening::GuideOpening(fs::path file, fs::path save_dir, PictureLimit limit, Waker waker)
    : GuideOpening(GuideSource::File, file, std::move(waker),
                   [file, save_dir = std::move(save_dir), limit](const std::atomic<bool>& stop, const auto& progress) {
                       return open_guide_file(file, save_dir, limit, stop, progress);
                   }) {}

GuideOpening::GuideOpening(fs::path page, Waker waker)
    : GuideOpening(GuideSource::LibraryPage, page, std::move(waker),
                   [page](const std::atomic<bool>& stop, const auto& progress) {
                       return open_library_page(page, stop, progress);
                   }) {}

GuideOpening::~GuideOpening() {
    cancel();
    // A guide only being read leaves nothing behind: its worker stops on its
    // own, unwaited, however long the step it is at (reading a long copy's
    // record) takes.
    if (source_ == GuideSource::LibraryPage && worker_.joinable()) {
        worker_.detach();
        return;
    }
    // Joined before draining, so that an ending sent at the last moment is already in the channel;
    // otherwise its page would stay in the library.
    if (worker_.joinable()) (void)worker_.join();
    // A guide that was saved and never taken is not left behind.
    while (auto message = messages_.try_recv())
        if (auto* end = std::get_if<GuideOpeningEnd>(&*message); end && end->opened) give_back(end->opened->page);
}

void GuideOpening::give_back(const fs::path& page) const {
    if (source_ == GuideSource::File) give_back_guide_page(page);
}

// Reads until the channel is empty, so several progress messages become one, and an ending
// replaces any progress read before it.
std::optional<GuideOpeningNews> GuideOpening::take() {
    std::optional<GuideOpeningProgress> newest;
    for (;;) {
        auto message = messages_.try_recv();
        if (!message && message.error() == TryRecvError::Empty) break;
        if (!message) {
            // The worker ended without a word: whatever it reserved stays reserved.
            if (worker_.joinable()) (void)worker_.join();
            return GuideOpeningNews{
                Notice::failed(fmt::format("Could not open {}: the opening stopped early", file_name(file_))), true,
                nullptr};
        }
        if (auto* progress = std::get_if<GuideOpeningProgress>(&*message)) {
            newest = *progress;
            continue;
        }
        return finish(std::get<GuideOpeningEnd>(std::move(*message)));
    }
    if (newest) return GuideOpeningNews{Notice::done(opening_progress_notice(file_, *newest)), false, nullptr};
    return std::nullopt;
}

GuideOpeningNews GuideOpening::finish(GuideOpeningEnd end) {
    // This wait is short: after sending the ending the worker has only a wake-up left to do.
    if (worker_.joinable()) (void)worker_.join();
    GuideOpeningNews news{std::move(end.notice), true, nullptr};
    if (!end.opened) return news;
    if (cancelled()) {
        // Cancelled after the last step was written: nothing opens.
        give_back(end.opened->page);
        news.notice = cancelled_notice(file_);
        return news;
    }
    news.editor = std::make_unique<GuideEditor>(waker_, end.opened->page, std::move(end.opened->doc));
    news.editor->page_size = end.opened->page_size;
    // A library page comes without a cache; the editor then keeps the one it made itself instead
    // of getting a null pointer.
    if (end.opened->cache) news.editor->export_cache = std::move(end.opened->cache);
    return news;
}

}  // namespace kivo::guide::editor
