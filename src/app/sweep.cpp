/*
 * Sweeps the save folder in two steps: abandoned leftovers are removed first, then missing guide
 * pages are made from their editable copies. Both steps share one cutoff time. Started in the
 * background, the pass hands the written pages' paths back through a channel and then wakes the
 * receiver.
 */
#include "app/sweep.hpp"

#include "core/log.hpp"
#include "core/thread.hpp"
#include "core/utf8.hpp"
#include "guide/export/page.hpp"

namespace kivo::app {

namespace fs = std::filesystem;

namespace {

// A guide whose copy cannot be read keeps it and its part file as they are:
// nothing of it is thrown away for a page that cannot be made.
std::vector<fs::path> write_unwritten_guide_pages(const fs::path& folder, Clock::WallTime started) {
    std::vector<fs::path> written;
    for (const fs::path& page : library::unwritten_guide_pages(folder, started)) {
        const std::string name = utf8_lossy(page.filename().native());
        if (auto bytes = guide::page_export::write_page_from_copy(page)) {
            log::target("kivo::app")->info("wrote the unfinished page of {} from its editable copy", name);
            written.push_back(page);
        } else {
            // One failure does not end the pass: the page is left out of the result and the loop
            // goes on.
            log::target("kivo::app")->warn("could not write the page of {}: {}", name, bytes.error().full());
        }
    }
    return written;
}

}  // namespace

std::vector<fs::path> sweep_part_files(const fs::path& folder, Clock::WallTime started) {
    const std::size_t count = remove_abandoned_leftovers(folder, started);
    if (count != 0) {
        log::target("kivo::app")
            ->info("removed {} unfinished copies from {}", count, utf8_lossy(folder.native()));
    }
    return write_unwritten_guide_pages(folder, started);
}

void start_part_file_sweep(fs::path folder, Sender<fs::path> written, Waker waker) {
    // The clock is read while the captures are built, before the thread runs, so a late start
    // cannot move the cutoff.
    spawn("", [folder = std::move(folder), written = std::move(written), waker = std::move(waker),
               started = clock().wall_now()] {
        std::vector<fs::path> pages = sweep_part_files(folder, started);
        for (fs::path& page : pages) written.send(std::move(page));
        // Moving the paths out left the vector's length unchanged, so this test still holds; one
        // wake-up serves the whole batch, already queued.
        if (!pages.empty()) waker.wake();
    }).detach();
}

}  // namespace kivo::app
