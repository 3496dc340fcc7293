// Storing a finished still capture: a fresh name in the capture folder, the
// clipboard, the picture with its companions, the editor, the main window and
// the notice.

#include "app/app.hpp"
#include "app/capture_files.hpp"
#include "editor/editor.hpp"
#include "library/naming.hpp"

namespace kivo::app {

void App::finish_capture(shell::Gui& gui, RgbaImage picture) {
    const std::filesystem::path path = library::unique_capture_path(settings.save_dir, picture_extension(settings));
    editor::Editor e(path, std::move(picture), std::nullopt, false);
    // The clipboard's PNG is encoded on its own worker; the copy before, if
    // still running, is waited for there.
    if (settings.copy_after_capture)
        start_copy([copy = services.copy_image, picture = e.picture] { return copy(*picture); });
    const bool open = settings.open_editor_after_capture || settings.focus_after_capture;
    auto stored = store_new_picture(std::move(e), open);
    if (!stored.saved) {
        restore_main_window(gui, true);
        set_error("Could not save capture: " + stored.saved.error().full());
        return;
    }
    const Result<void>& opened = stored.opened;
    library_state.reveal = path;
    refresh_library();
    // The window always comes back after a capture, focused only when asked.
    restore_main_window(gui, settings.focus_after_capture);
    // Only what really happened: " and copied" once the clipboard took the
    // picture, and the open item that could not be saved stays open and said.
    const auto notice = [&](std::string_view done) {
        return opened ? std::string(done) : kept_open_notice(done, opened.error());
    };
    set_notice(notice("Captured"), opened ? NoticeKind::Done : NoticeKind::Failure);
    if (settings.copy_after_capture) {
        clipboard_copy->notice = notice("Captured");
        clipboard_copy->copied_notice = notice("Captured and copied");
    }
}

void App::start_copy(CopyWork work) {
    std::optional<JoinHandle<void>> previous;
    if (clipboard_copy) previous = std::move(clipboard_copy->worker);
    clipboard_copy = start_clipboard_copy(std::move(work), std::move(previous), context_.waker());
}

void App::take_clipboard_copy() {
    if (!clipboard_copy) return;
    auto taken = clipboard_copy->taken.try_recv();
    if (!taken && taken.error() == TryRecvError::Empty) return;
    ClipboardCopy done = std::move(*clipboard_copy);
    clipboard_copy.reset();
    auto joined = done.worker.join();
    if (taken && *taken) {
        // A notice set since says something newer, and stays.
        if (!done.notice.empty() && toast && toast->text == done.notice) set_notice(done.copied_notice, toast->kind);
        return;
    }
    if (done.failed_notice.empty()) return;
    const std::string why = taken ? taken->error().full() : !joined ? joined.error().full() : "the copy stopped";
    set_error(done.failed_notice + why);
}

void App::join_clipboard_copy() {
    if (clipboard_copy) (void)clipboard_copy->worker.join();
    clipboard_copy.reset();
}

}  // namespace kivo::app
