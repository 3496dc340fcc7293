#include "app/picture_import.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "platform/clipboard.hpp"

namespace kivo::app {

namespace fs = std::filesystem;

ImportSources ImportSources::real() {
    return {platform::clipboard_files, platform::clipboard_bitmap, decode_picture_file};
}

namespace {

using namespace import_message;

// False once the UI no longer wants the pictures.
bool tell(const ImportJob& job, ImportMessage message) {
    if (job.cancel->load() || !job.messages.send(std::move(message))) return false;
    job.waker.wake();
    return true;
}

// The clipboard's own picture, when it offers no picture file.
void import_bitmap(const ImportJob& job) {
    auto bitmap = job.sources.clipboard_bitmap();
    if (!bitmap) {
        tell(job, Refused{bitmap.error().full()});
        return;
    }
    if (*bitmap && !tell(job, Started{1})) return;
    if (*bitmap && !tell(job, Decoded{std::move(**bitmap)})) return;
    tell(job, Finished{});
}

}  // namespace

void import_pictures(ImportJob job) {
    const bool from_clipboard = !job.files;
    const std::vector<fs::path> paths = from_clipboard ? job.sources.clipboard_files() : std::move(*job.files);
    DecodeBudget budget(job.budget, "the pasted pictures");
    auto files = check_picture_files(paths, budget);
    if (!files) {
        tell(job, Refused{files.error().full()});
        return;
    }
    if (files->empty() && from_clipboard) return import_bitmap(job);
    if (!tell(job, Started{files->size()})) return;
    for (const PictureFile& file : *files) {
        auto picture = job.sources.decode(file, budget);
        if (!picture) {
            tell(job, Refused{picture.error().full()});
            return;
        }
        if (!tell(job, Decoded{std::move(*picture)})) return;
    }
    tell(job, Finished{});
}

PictureImport start_picture_import(ImportTarget target, std::optional<std::vector<fs::path>> files,
                                   ImportSources sources, Waker waker) {
    auto [sender, receiver] = channel<ImportMessage>();
    ImportJob job{std::move(files), std::move(sources), kMaxPastedBytes, std::move(sender), std::move(waker)};
    PictureImport import;
    import.target = target;
    import.messages = std::move(receiver);
    import.cancel = job.cancel;
    import.worker = spawn("picture import", [job = std::move(job)]() mutable { import_pictures(std::move(job)); });
    return import;
}

std::string import_progress_notice(const PictureImport& import) {
    if (import.total <= 1) return "Importing the picture\u2026";
    return fmt::format("Importing {} of {}\u2026", std::min(import.pictures.size() + 1, import.total), import.total);
}

}  // namespace kivo::app
