#pragma once
// The editor's part of the top bar: undo and redo, the picture toolbar
// (paste, grab text, resize, rotate) and the export group (Export, Copy).

#include <optional>
#include <string>

#include "core/image.hpp"
#include "editor/editor.hpp"
#include "platform/file_dialogs.hpp"

namespace kivo::shell {
class Gui;
}

namespace kivo::editor {

// What the host must act on after the frame's menus.
struct MenuOutcome {
    std::optional<std::string> notice;
    std::optional<RgbaImage> grab_text;  // the finished picture to recognise text in
    // A resize or turn asked for: the host starts it on a worker (start_picture_job).
    std::optional<PictureChange> picture_change;
};

// Asks where to export and waits for the answer; none when cancelled.
using SaveDialog = std::function<std::optional<std::filesystem::path>(std::string suggested_name,
                                                                     std::string filter_name,
                                                                     std::string extension)>;
// The desktop's save dialog as `dialog` says (its filter comes from the format).
SaveDialog desktop_save_dialog(platform::FileDialog dialog);

// While a picture change is at work every button waits (Editor::busy).
MenuOutcome show_menus(shell::Gui& gui, Editor& editor, const SaveDialog& save_dialog);

// The drop-down contents, for hosts and tests.
void resize_image_menu(shell::Gui& gui, Editor& editor, MenuOutcome& outcome);
void rotate_image_menu(shell::Gui& gui, Editor& editor, MenuOutcome& outcome);
void export_as_menu(shell::Gui& gui, Editor& editor, MenuOutcome& outcome, const SaveDialog& save_dialog);

}  // namespace kivo::editor
