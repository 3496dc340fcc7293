#pragma once
// The editor's side panel and status row, drawn into the toolkit's current
// window every frame. They keep nothing of their own: all they show and
// change lives in the Editor.

#include "editor/editor.hpp"

namespace kivo::shell {
class Gui;
}

namespace kivo::editor {

// Palette, colours, heading and help, the option rows, the area section and
// the delete button of a selected mark; all of it waits while the editor is busy.
void show_tools_panel(shell::Gui& gui, Editor& editor);

// Zoom out and in, the percentage, fit, 1:1 and the current tool's hint.
// The percentage and 1:1 count screen pixels: the toolkit's pixels per point
// (the desktop's scale) turns the zoom's points into them.
void show_status_bar(shell::Gui& gui, Editor& editor);

// The parts of the panel, for hosts and tests.
void tool_palette(shell::Gui& gui, Editor& editor);
void color_swatches(shell::Gui& gui, float width, Editor& editor);
void color_popup(shell::Gui& gui, Editor& editor, float width);
void color_picker(shell::Gui& gui, Editor& editor);

}  // namespace kivo::editor
