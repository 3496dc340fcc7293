// Storing a finished still capture: a fresh name in the capture folder, the
// clipboard, the picture with its companions, the library, the main window
// and the notice.

#include "app/app.hpp"
#include "core/log.hpp"
#include "editor/editor.hpp"
#include "library/naming.hpp"
#include "platform/clipboard.hpp"

namespace kivo::app {

namespace {

// The name was reserved with an empty file; it must not stay as a capture.
void drop_reserved_name(const std::filesystem::path& path) {
    std::error_code ignored;
    if (std::filesystem::is_regular_file(path, ignored) && std::filesystem::file_size(path, ignored) == 0)
        std::filesystem::remove(path, ignored);
}

}  // namespace

void App::finish_capture(shell::Gui& gui, RgbaImage picture) {
    const bool jpeg = settings.image_format == config::ImageFormat::Jpeg;
    const std::filesystem::path path = library::unique_capture_path(settings.save_dir, jpeg ? "jpg" : "png");
    bool copied = false;
    if (settings.copy_after_capture) {
        if (auto put = platform::copy_image(picture); put) copied = true;
        else log::target("kivo::app")->warn("clipboard: {}", put.error().text());
    }
    editor::Editor capture(path, std::move(picture), std::nullopt, false);
    if (auto saved = capture.save(); !saved) {
        drop_reserved_name(path);
        restore_main_window(gui, true);
        set_status("Could not save capture: " + saved.error().full());
        return;
    }
    refresh_library();
    // Opening the capture in the editor comes with the editor's place in the main window.
    restore_main_window(gui, settings.focus_after_capture);
    // Only what really happened: " and copied" when the clipboard took the picture.
    set_status(copied ? "Captured and copied" : "Captured");
}

}  // namespace kivo::app
