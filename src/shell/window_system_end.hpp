#pragma once
// Ending GLFW without waiting on another program. Internal.

#include <chrono>

namespace kivo::shell {

// The longest GLFW's end waits for the desktop's clipboard manager to take a
// clipboard it holds (a copy from a text field).
inline constexpr std::chrono::seconds kClipboardHandoffPatience{3};

// glfwTerminate, with its hand-off of the clipboard cut short after that
// patience (logged): a manager that never answers would keep the program
// from ending.
void end_window_system();

}  // namespace kivo::shell
