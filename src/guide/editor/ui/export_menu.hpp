#pragma once
// The guide's part of the top bar: "Export", whose menu saves a copy of the
// guide elsewhere, and "Preview", which saves it and opens its page.

#include "guide/editor/guide_editor.hpp"
#include "guide/editor/panel_outcome.hpp"
#include "guide/editor/ui/guide_export.hpp"

namespace kivo::shell {
class Gui;
}

namespace kivo::guide::editor {

// The two buttons side by side; what happened goes into `slot`, an export
// asked for into `asked` (see ExportQuestion).
void guide_export_menu(shell::Gui& gui, GuideEditor& editor, PanelOutcome& slot,
                       std::optional<ExportQuestion>& asked);

// The Export menu's contents, for the host's popup and for tests.
void export_guide(shell::Gui& gui, GuideEditor& editor, PanelOutcome& slot, std::optional<ExportQuestion>& asked);

// Saves the guide and opens its page with the default application.
PanelOutcome preview_guide(GuideEditor& editor);

}  // namespace kivo::guide::editor
