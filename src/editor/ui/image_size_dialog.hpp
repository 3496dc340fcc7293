#pragma once
// The size and background of a new blank picture: presets, width and height
// with a ratio lock, background, and Create. Two hosts show it: the New
// Image window and the New menu.

#include "editor/new_image.hpp"

namespace kivo::shell {
class Gui;
}

namespace kivo::editor {

// True in the frame in which the user asked for the picture (Create or Enter).
bool image_size_dialog(shell::Gui& gui, NewImageSettings& settings);

// Inside a popup: closes it when the user creates.
void new_image_menu_body(shell::Gui& gui, NewImageSettings& settings, bool& create);
// The window's content: the heading "New image" over the dialog.
void new_image_window_body(shell::Gui& gui, NewImageSettings& settings, bool& create);

}  // namespace kivo::editor
