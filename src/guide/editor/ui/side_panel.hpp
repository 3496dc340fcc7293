#pragma once
// The guide editor's right-hand column: the guide's title and pace, the
// shown step's caption, description, picture and marker, the step buttons,
// the marker look, the page options and sharing. While a picture is marked
// up it holds the annotation editor's tools instead.

#include "guide/editor/guide_editor.hpp"
#include "guide/editor/panel_outcome.hpp"

namespace kivo::shell {
class Gui;
}

namespace kivo::guide::editor {

// Draws the panel into the current window, once a frame; its texts and the
// style are edited in place and each field's edits make one undo step.
PanelOutcome guide_editor_panel(shell::Gui& gui, GuideEditor& editor);

}  // namespace kivo::guide::editor
