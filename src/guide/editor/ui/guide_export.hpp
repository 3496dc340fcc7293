#pragma once
// Saving a copy of the open guide elsewhere: its finished web page, or the
// editable guide file for someone else to edit. No toolkit here: the menu
// that offers them hands in the save dialog, so tests can answer it.

#include <filesystem>

#include "core/error.hpp"
#include "editor/ui/menus.hpp"
#include "guide/editor/guide_editor.hpp"
#include "guide/editor/panel_outcome.hpp"

namespace kivo::guide::editor {

// Asks where to save (suggested name, filter name, extension) and waits for
// the answer; none when cancelled. The desktop's dialog
// (editor::desktop_save_dialog) asks itself before a chosen file is replaced.
using SaveDialog = ::kivo::editor::SaveDialog;

// Copies the page to `target` through a temporary sibling renamed over it,
// so a failure never leaves `target` half-written. A target that is the page
// itself (under any name) is left alone: there is nothing to copy.
Result<void> copy_page(const std::filesystem::path& page, const std::filesystem::path& target);

// Saves the guide, then copies its page where the user chooses.
PanelOutcome export_web_page(GuideEditor& editor, const SaveDialog& dialog);

// Writes the guide in memory, unsaved changes included, as one
// ".kivoguide" file where the user chooses.
PanelOutcome export_editable_guide(GuideEditor& editor, const SaveDialog& dialog);

}  // namespace kivo::guide::editor
