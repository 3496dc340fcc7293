// Storing a finished still capture: a fresh name in the capture folder, the
// clipboard, the file, the library, the main window and the notice.

#include "app/app.hpp"
#include "core/atomic_file.hpp"
#include "core/log.hpp"
#include "core/picture_writers.hpp"
#include "library/naming.hpp"
#include "platform/clipboard.hpp"

namespace kivo::app {

namespace {

Result<void> write_capture(const std::filesystem::path& path, const RgbaImage& picture) {
    auto bytes = encode_picture_for_path(picture, path);
    if (!bytes) return fail(std::move(bytes.error()));
    return write_file_atomic(path, std::as_bytes(std::span(*bytes)));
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
    if (auto saved = write_capture(path, picture); !saved) {
        // The name was reserved with an empty file: it must not stay behind as a capture.
        std::error_code ignored;
        if (std::filesystem::is_regular_file(path, ignored) && std::filesystem::file_size(path, ignored) == 0)
            std::filesystem::remove(path, ignored);
        restore_main_window(gui, true);
        set_status("Could not save capture: " + saved.error().full());
        return;
    }
    refresh_library();
    // Opening the capture in the editor arrives with the editor.
    restore_main_window(gui, settings.focus_after_capture);
    set_status(copied ? "Captured and copied" : "Captured");
}

}  // namespace kivo::app
