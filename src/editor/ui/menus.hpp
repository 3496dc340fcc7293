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

// What an export asks the save dialog: the name it suggests and its filter
// (a name and the one extension of the format).
struct SaveQuestion {
    std::string suggested_name;
    std::string filter_name;
    std::string extension;
    bool operator==(const SaveQuestion&) const = default;
};

// What the host must act on after the frame's menus.
struct MenuOutcome {
    std::optional<Notice> notice;
    std::optional<RgbaImage> grab_text;  // the finished picture to recognise text in
    // A resize or turn asked for: the host starts it on a worker (start_picture_job).
    std::optional<PictureChange> picture_change;
    // An export asked for: the host shows the save dialog without waiting for
    // it, and finishes the export with the answer (finish_export) on a later
    // frame, while the same picture is open.
    std::optional<SaveQuestion> export_asked;
    // Paste pressed: the host reads the clipboard's pictures off the UI thread.
    bool paste_asked = false;
};

// `dialog` with the question's filter.
platform::FileDialog with_filter(platform::FileDialog dialog, const SaveQuestion& question);

// The export `asked` for, written to the file chosen for it (the format's
// extension added when it has none); the notice to show. Cancelled (none
// chosen): nothing is written and nothing told.
std::optional<Notice> finish_export(Editor& editor, const SaveQuestion& asked,
                                    const std::optional<std::filesystem::path>& chosen);

// While a picture change is at work every button waits (Editor::busy).
MenuOutcome show_menus(shell::Gui& gui, Editor& editor);

// The drop-down contents, for hosts and tests.
void resize_image_menu(shell::Gui& gui, Editor& editor, MenuOutcome& outcome);
void rotate_image_menu(shell::Gui& gui, Editor& editor, MenuOutcome& outcome);
void export_as_menu(shell::Gui& gui, Editor& editor, MenuOutcome& outcome);

}  // namespace kivo::editor
