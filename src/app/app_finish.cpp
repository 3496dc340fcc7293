// Storing a finished still capture: a fresh name in the capture folder, the
// clipboard, the picture with its companions, the editor, the main window and
// the notice.

#include "app/app.hpp"
#include "app/capture_files.hpp"
#include "core/log.hpp"
#include "editor/editor.hpp"
#include "library/naming.hpp"
#include "platform/clipboard.hpp"

namespace kivo::app {

void App::finish_capture(shell::Gui& gui, RgbaImage picture) {
    const std::filesystem::path path = library::unique_capture_path(settings.save_dir, picture_extension(settings));
    bool copied = false;
    if (settings.copy_after_capture) {
        if (auto put = platform::copy_image(picture); put) copied = true;
        else log::target("kivo::app")->warn("clipboard: {}", put.error().text());
    }
    const bool open = settings.open_editor_after_capture || settings.focus_after_capture;
    auto stored = store_new_picture(editor::Editor(path, std::move(picture), std::nullopt, false), open);
    if (!stored.saved) {
        restore_main_window(gui, true);
        set_status("Could not save capture: " + stored.saved.error().full());
        return;
    }
    const Result<void>& opened = stored.opened;
    library_state.reveal = path;
    refresh_library();
    // The window always comes back after a capture, focused only when asked.
    restore_main_window(gui, settings.focus_after_capture);
    // Only what really happened: " and copied" when the clipboard took the
    // picture, and the open item that could not be saved stays open and said.
    const std::string_view done = copied ? "Captured and copied" : "Captured";
    set_status(opened ? std::string(done) : kept_open_notice(done, opened.error()));
}

}  // namespace kivo::app
