#pragma once
// What a drop would do, said over the whole main window while files are
// dragged over it.

namespace kivo::shell {
class Gui;
}

namespace kivo::main_window {

inline constexpr const char* kDropHintText = "Drop an image to open it";

// Dims the whole window and says what a drop does, over everything in it.
void ui_drop_hint(shell::Gui& gui);

}  // namespace kivo::main_window
