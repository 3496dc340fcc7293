/*
 * Runs one import on a worker thread and reports it to the UI over a channel. start_picture_import
 * builds the job and gives the UI the receiving end, sharing the cancel flag and the stop with the
 * worker. import_pictures checks the list, decodes it in order and hands the pictures to finish,
 * which either stores them or sends them back. An empty list from the clipboard leads to
 * import_bitmap instead, which ends in the same finish. Each step that fails sends Refused and
 * returns, and a false from tell ends the work early.
 */
#include "app/picture_import.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/log.hpp"
#include "editor/clipboard.hpp"
#include "editor/save.hpp"
#include "library/naming.hpp"
#include "platform/clipboard.hpp"

namespace kivo::app {

namespace fs = std::filesystem;

ImportSources ImportSources::real() {
    return {[](const platform::TransferStop& stop) { return platform::clipboard_files(&stop); },
            [](const std::function<void(std::size_t)>& received, const platform::TransferStop& stop) {
                return platform::clipboard_bitmap([&](platform::TransferProgress p) { received(p.received); }, &stop);
            },
            decode_picture_file};
}

namespace {

using namespace import_message;

// False once the UI no longer wants the pictures.
bool tell(const ImportJob& job, ImportMessage message) {
    // The flag is read before the send, so a cancelled import queues nothing more. The wake comes
    // after the send, so that the woken UI finds the message waiting.
    if (job.cancel->load() || !job.messages.send(std::move(message))) return false;
    job.waker.wake();
    return true;
}

// Each picture as a new capture with its companions, as an import stores it;
// a picture that cannot be stored gives its name back and is counted out.
Finished store(const ImportJob& job, const LibraryDestination& to, std::vector<RgbaImage> pictures) {
    Finished finished;
    for (RgbaImage& picture : pictures) {
        // Captures stored before the cancel stay in the library; only the rest are skipped.
        if (job.cancel->load()) break;
        const fs::path path = library::unique_capture_path(to.folder, to.extension);
        if (auto saved = editor::save_edit(path, picture, {}, {}, 1, true); !saved) {
            library::release_reservation(path);
            // The first failure is the one reported; later ones show only as a lower `stored`.
            if (!finished.failure) finished.failure = saved.error().full();
            continue;
        }
        ++finished.stored;
        // Each success replaces the one before, so of the pictures already stored only the last
        // keeps its pixels in memory.
        finished.last = StoredPicture{path, std::move(picture)};
    }
    return finished;
}

void finish(const ImportJob& job, std::vector<RgbaImage> pictures) {
    if (job.store_in) {
        tell(job, store(job, *job.store_in, std::move(pictures)));
        return;
    }
    Finished finished{std::move(pictures)};
    // `files` still counts as set after import_pictures has moved the list out of it, so this
    // holds for clipboard imports alone. The fingerprint must be taken before `finished` is moved
    // into the message.
    if (!job.files && finished.pictures.size() == 1)
        finished.fingerprint = editor::picture_fingerprint(finished.pictures.front());
    tell(job, std::move(finished));
}

// The clipboard's own picture, when it offers no picture file.
void import_bitmap(const ImportJob& job) {
    // Told once a mebibyte more has come: a large picture takes many seconds to arrive.
    std::size_t told = 0;
    auto bitmap = job.sources.clipboard_bitmap([&](std::size_t bytes) {
        // Whole mebibytes are compared: after 1,500,000 bytes (1) a call with 2,000,000 (still 1)
        // is silent, and 2,097,152 (2) is told.
        if (bytes >> 20 <= told >> 20) return;
        told = bytes;
        tell(job, Receiving{bytes});
    }, *job.stop);
    // Cut short, it has nothing to tell: the program is ending or the paste was dropped.
    if ((!bitmap || !*bitmap) && job.stop->stopped()) {
        log::target("kivo::app")->debug("paste stopped before the clipboard's owner sent its picture");
        return;
    }
    if (!bitmap) {
        tell(job, Refused{bitmap.error().full()});
        return;
    }
    std::vector<RgbaImage> pictures;
    // No error and no picture is a valid answer: finish then sends a Finished that holds nothing.
    if (*bitmap) {
        // The same messages as for a list of one file, so the UI needs no separate count for a
        // bitmap.
        if (!tell(job, Started{1}) || !tell(job, Decoded{})) return;
        pictures.push_back(std::move(**bitmap));
    }
    finish(job, std::move(pictures));
}

}  // namespace

void import_pictures(ImportJob job) {
    const bool from_clipboard = !job.files;
    // Moving the list out leaves the optional engaged, with a moved-from vector inside; finish
    // relies on that to tell dropped files from the clipboard.
    const std::vector<fs::path> paths = from_clipboard ? job.sources.clipboard_files(*job.stop) : std::move(*job.files);
    // One budget serves both the check of the list and every decode after it.
    DecodeBudget budget(job.budget, "the pasted pictures");
    auto files = check_picture_files(paths, budget);
    if (!files) {
        tell(job, Refused{files.error().full()});
        return;
    }
    // Only the clipboard falls back to its bitmap; an empty list of given files goes on as
    // Started{0} and an empty Finished.
    if (files->empty() && from_clipboard) return import_bitmap(job);
    if (!tell(job, Started{files->size()})) return;
    std::vector<RgbaImage> pictures;
    for (const PictureFile& file : *files) {
        auto picture = job.sources.decode(file, budget);
        if (!picture) {
            // The pictures decoded so far are dropped with the vector on return.
            tell(job, Refused{picture.error().full()});
            return;
        }
        pictures.push_back(std::move(*picture));
        if (!tell(job, Decoded{})) return;
    }
    finish(job, std::move(pictures));
}

PictureImport start_picture_import(ImportTarget target, std::optional<std::vector<fs::path>> files,
                                   std::optional<LibraryDestination> store_in, ImportSources sources, Waker waker) {
    auto [sender, receiver] = channel<ImportMessage>();
    // Filled by position, so the order must follow ImportJob's fields; `cancel` and `stop` are
    // left to their defaults, which makes a fresh pair for each import.
    ImportJob job{std::move(files), std::move(sources), std::move(store_in), kMaxPastedBytes, std::move(sender),
                  std::move(waker)};
    // The shared pointers are copied out before the job moves into the thread's lambda, which is
    // mutable so that it can move the job on.
    PictureImport import;
    import.target = target;
    import.messages = std::move(receiver);
    import.cancel = job.cancel;
    import.stop = job.stop;
    import.worker = spawn("picture import", [job = std::move(job)]() mutable { import_pictures(std::move(job)); });
    return import;
}

std::string receiving_notice(std::size_t bytes) {
    // The shift rounds down: 125,829,120 bytes read as 120 MB, and less than one mebibyte as 0 MB.
    return fmt::format("Receiving the picture\u2026 {} MB", bytes >> 20);
}

std::string import_progress_notice(const PictureImport& import) {
    // Also covers a total of 0, which stands until a Started has been counted.
    if (import.total <= 1) return "Importing the picture\u2026";
    // Names the picture in progress: 2 decoded of 10 gives "3 of 10". With all 10 decoded the
    // minimum holds it at 10 instead of 11.
    return fmt::format("Importing {} of {}\u2026", std::min(import.decoded + 1, import.total), import.total);
}

}  // namespace kivo::app
