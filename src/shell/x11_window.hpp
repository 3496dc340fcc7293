#pragma once
// What GLFW 3.3 cannot do for a window, done through Xlib. Internal.

#include "shell/input.hpp"

struct GLFWwindow;

namespace kivo::shell::x11 {

// An empty input region lets pointer input fall through to what is below.
void set_click_through(GLFWwindow* window, bool on);
// _NET_WM_STATE_SKIP_TASKBAR: set on the property before the window is
// mapped, asked of the window manager afterwards.
void set_skip_taskbar(GLFWwindow* window, bool skip);
// Only takes effect on a window that is not mapped yet.
void set_override_redirect(GLFWwindow* window, bool on);
// The active keyboard and pointer grabs for the window (events still reach
// the program's other windows); false when either was refused.
bool grab_input(GLFWwindow* window);
void release_input();
// Shows one of the shapes GLFW 3.3 has no standard cursor for (crosshair,
// open and closed hand) from the cursor theme, else from the core cursor font.
void set_named_cursor(GLFWwindow* window, PointerShape shape);

}  // namespace kivo::shell::x11
