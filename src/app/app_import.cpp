// Pictures pasted or dropped as files: the import worker is started here and
// its messages taken every frame; the pictures are added once all arrived.

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/capture_files.hpp"
#include "core/log.hpp"

namespace kivo::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kStillImporting = "Still importing the last pictures \u2014 try again when they are in";

}  // namespace

bool App::start_picture_import(ImportTarget target, std::optional<std::vector<fs::path>> files,
                               std::string refusal_prefix, std::string empty_notice) {
    if (picture_import) {
        set_status(std::string(kStillImporting));
        return false;
    }
    std::optional<LibraryDestination> store_in;
    if (target == ImportTarget::Library)
        store_in = LibraryDestination{settings.save_dir, std::string(picture_extension(settings))};
    PictureImport import = app::start_picture_import(target, std::move(files), std::move(store_in),
                                                     services.import_sources, context_.waker());
    if (target == ImportTarget::Editor)
        if (editor::Editor* e = open_editor()) import.editor_path = e->path;
    if (target == ImportTarget::GuidePicture)
        if (const guide::editor::GuideEditor* guide = open_guide_editor(); guide && guide->picture_edit)
            import.guide_picture = guide->picture_edit->base;
    import.refusal_prefix = std::move(refusal_prefix);
    import.empty_notice = std::move(empty_notice);
    picture_import = std::move(import);
    return true;
}

void App::take_import_messages() {
    if (!picture_import) return;
    if (picture_import->target != ImportTarget::Library) {
        const editor::Editor* e = paste_destination(*picture_import);
        if (!e) {
            drop_picture_import();
            set_error("Paste cancelled: the picture it was for was closed");
            return;
        }
        // Pictures wait while a resize or turn is at work on the picture:
        // pasted now, they would land on a picture about to be replaced.
        if (e->busy()) return;
    }
    for (;;) {
        auto message = picture_import->messages.try_recv();
        if (!message) {
            if (message.error() == TryRecvError::Disconnected) end_picture_import_without_result();
            return;
        }
        if (apply_import_message(std::move(*message))) return;
    }
}

bool App::apply_import_message(ImportMessage message) {
    PictureImport& import = *picture_import;
    if (auto* started = std::get_if<import_message::Started>(&message)) {
        import.total = started->total;
        if (import.total > 0) set_status(import_progress_notice(import));
        return false;
    }
    if (auto* receiving = std::get_if<import_message::Receiving>(&message)) {
        set_status(receiving_notice(receiving->bytes));
        return false;
    }
    if (std::holds_alternative<import_message::Decoded>(message)) {
        ++import.decoded;
        if (import.decoded < import.total) set_status(import_progress_notice(import));
        return false;
    }
    PictureImport done = std::move(import);
    picture_import.reset();
    (void)done.worker.join();  // it has sent its last message
    if (auto* refused = std::get_if<import_message::Refused>(&message)) {
        set_error(fmt::format("{}: {}", done.refusal_prefix, refused->text));
        return true;
    }
    add_imported_pictures(done, std::get<import_message::Finished>(std::move(message)));
    return true;
}

void App::add_imported_pictures(const PictureImport& done, import_message::Finished finished) {
    if (done.copied_mark_first && paste_copied_mark(done, finished)) return;
    if (done.total == 0) {
        set_error(done.empty_notice);
        return;
    }
    if (done.target == ImportTarget::Library) {
        open_stored_pictures(done.total, std::move(finished));
        return;
    }
    editor::Editor* e = paste_destination(done);
    if (!e) return;  // told when it was closed
    const std::size_t n = finished.pictures.size();
    e->paste_images(std::move(finished.pictures));
    set_status(editor::paste_notice(n));
}

bool App::paste_copied_mark(const PictureImport& done, const import_message::Finished& finished) {
    editor::Editor* e = paste_destination(done);
    // A copy that put no picture on the clipboard was told apart at Ctrl+V,
    // without a read; one made while the read ran was not asked for.
    if (!e || !e->copied || !e->copied->fingerprint) return false;
    // Several pictures are never one copied mark.
    if (finished.pictures.size() > 1) {
        e->copied.reset();
        return false;
    }
    if (!e->paste_element(finished.fingerprint)) return false;
    set_status("Element pasted");
    return true;
}

void App::open_stored_pictures(std::size_t total, import_message::Finished finished) {
    refresh_library();
    Result<void> opened;
    if (finished.last) {
        // Stored already, with its original: the editor opens it as saved.
        opened = open_in_editor(editor::Editor(finished.last->path, std::move(finished.last->picture), std::nullopt, true));
    }
    // The count says how many were really added.
    const std::string added = total > 1 ? fmt::format("{} images added to the library", finished.stored)
                                        : std::string("Image added to the library");
    if (!opened) {
        // The open item that could not be saved stays open, and the notice says so.
        set_error(kept_open_notice(added, opened.error()));
    } else if (total > 1) {
        set_status(added);
    } else if (finished.failure) {
        set_error("Import failed: " + *finished.failure);
    } else {
        toast.reset();  // the progress notice has said all there was
    }
}

editor::Editor* App::paste_destination(const PictureImport& import) {
    if (import.target == ImportTarget::Editor) {
        editor::Editor* e = open_editor();
        return e && e->path == import.editor_path ? e : nullptr;
    }
    if (import.target == ImportTarget::GuidePicture) {
        guide::editor::GuideEditor* guide = open_guide_editor();
        const auto opened_on = import.guide_picture.lock();
        const bool same_edit = guide && guide->picture_edit && opened_on && guide->picture_edit->base == opened_on;
        return same_edit ? guide->picture_edit->editor.get() : nullptr;
    }
    return nullptr;
}

void App::end_picture_import_without_result() {
    const std::string prefix = picture_import->refusal_prefix;
    auto ended = picture_import->worker.join();
    picture_import.reset();
    set_error(fmt::format("{}: {}", prefix, ended ? "the import stopped" : ended.error().full()));
}

void App::drop_picture_import() {
    // The worker stops after the picture it is decoding, or at once while it
    // waits for the clipboard's owner; nothing waits for it.
    picture_import->cancel->store(true);
    picture_import->stop->stop();
    abandoned_imports_.push_back(std::move(picture_import->worker));
    picture_import.reset();
    std::erase_if(abandoned_imports_, [](JoinHandle<void>& worker) {
        if (!worker.finished()) return false;
        (void)worker.join();
        return true;
    });
}

void App::finish_picture_import_by(std::chrono::steady_clock::time_point deadline) {
    // The clipboard's owner is another program, which may never send what it
    // offered: only what has arrived is waited for.
    if (picture_import) picture_import->stop->stop();
    while (picture_import) {
        const auto now = std::chrono::steady_clock::now();
        auto message = picture_import->messages.recv_timeout(std::max(deadline - now, std::chrono::steady_clock::duration::zero()));
        if (message) {
            apply_import_message(std::move(*message));
            continue;
        }
        if (message.error() == RecvTimeoutError::Disconnected) {
            end_picture_import_without_result();
            return;
        }
        log::target("kivo::app")->warn("quit before the pasted pictures were read: they were not added");
        drop_picture_import();
        return;
    }
}

void App::join_picture_imports() {
    if (picture_import) drop_picture_import();
    for (JoinHandle<void>& worker : abandoned_imports_) (void)worker.join();
    abandoned_imports_.clear();
}

}  // namespace kivo::app
