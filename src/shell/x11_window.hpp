#pragma once
// What GLFW 3.3 cannot do for a window, done through Xlib. Internal.

#include <functional>
#include <optional>
#include <string>

#include <imgui.h>

#include "shell/input.hpp"
#include "shell/key_meaning.hpp"

struct GLFWwindow;

namespace kivo::shell::x11 {

// The X window's id.
unsigned long native_id(GLFWwindow* window);
// An empty input region lets pointer input fall through to what is below.
void set_click_through(GLFWwindow* window, bool on);
// _NET_WM_STATE_SKIP_TASKBAR: set on the property before the window is
// mapped, asked of the window manager afterwards.
void set_skip_taskbar(GLFWwindow* window, bool skip);
// Only takes effect on a window that is not mapped yet.
void set_override_redirect(GLFWwindow* window, bool on);
// Asks for the window to be mapped and returns at once. GLFW's own showing
// waits (up to 100 ms) until the window is visible, which under a window
// manager means until the manager has framed and mapped it: a round trip
// through another busy process that holds the UI thread. The window's first
// frame is drawn once it is mapped (it is exposed then).
void map_window(GLFWwindow* window);
// The active keyboard and pointer grabs for the window (events still reach
// the program's other windows); false when either was refused.
bool grab_input(GLFWwindow* window);
void release_input();
// The active keyboard grab alone (the pointer stays free); false when refused.
bool grab_keyboard(GLFWwindow* window);
void release_keyboard();
// The shell's connection to the X server: the frame loop sleeps until it
// has something to read.
int connection();
// Sends the requests still buffered, so that the server acts on them while
// the loop sleeps, and says whether events wait in Xlib's queue: those read
// off the connection while a reply was awaited no longer show on it, and the
// loop must not sleep over them. Only the UI thread uses the connection, so
// nothing reads it between this call and the loop's sleep.
bool events_waiting();
// Returns once the X server has carried out every request sent so far, so
// that other connections (the recorder's grabs) see their effect.
void finish_requests();
// Whether the window's GL driver can put a rectangle of the back buffer on
// the screen alone and keep the back buffer as it is (GLX_MESA_copy_sub_buffer).
bool can_present_part(GLFWwindow* window);
// Puts the rectangle at (x, y) from the window's top-left corner, in pixels,
// of the current context's back buffer on the screen; the back buffer keeps
// its pixels. `height`: the framebuffer's.
void present_part(GLFWwindow* window, int x, int y, int width, int height, int framebuffer_height);
// Shows one of the shapes GLFW 3.3 has no standard cursor for (crosshair,
// open and closed hand) from the cursor theme, else from the core cursor font.
void set_named_cursor(GLFWwindow* window, PointerShape shape);

}  // namespace kivo::shell::x11

namespace kivo::shell::x11 {

// The window manager's frame around a window, in pixels on each side.
struct FrameExtents {
    int left = 0, right = 0, top = 0, bottom = 0;
    bool operator==(const FrameExtents&) const = default;
};
// _NET_FRAME_EXTENTS as the window manager set it; none when it has not
// (no window manager, or one that does not say). Read from the server only
// when the window is new to it or the property changed since.
std::optional<FrameExtents> frame_extents(GLFWwindow* window);

// What the server may have changed of a window since the shell last read it,
// as the window's events say. Every reading of a window's state waits for the
// server's answer, so the shell reads only what one of these marks.
struct WindowChanges {
    bool mapping = false;   // mapped, unmapped or given another parent
    bool geometry = false;  // moved or resized (or mapped: the window manager places it)
    bool focus = false;     // the keyboard focus came or went
    bool state = false;     // WM_STATE: iconified or not
    static WindowChanges all() { return {true, true, true, true}; }
    WindowChanges& operator|=(const WindowChanges& other);
};
// The changes seen for the window since the last call; all of them for a
// window not watched (see watch_destruction()).
WindowChanges take_changes(GLFWwindow* window);
// Where the pointer is in the window's pixels, as the last pointer event on
// the window left it; asked of the server only when the window moved since.
// None when the pointer is on another screen.
std::optional<ImVec2> pointer_position(GLFWwindow* window);
// Whether the monitors may have changed since the last call, as the RandR
// events GLFW asks for say; true the first time on a connection, and always
// before a window is watched on it.
bool take_monitor_change();
// The shell's connection's request numbers: the next one it will send and the
// last one the server is known to have handled (tests see by them whether a
// frame waited for the server).
struct RequestMarks {
    unsigned long next = 0, handled = 0;
};
RequestMarks request_marks();

// Another client may destroy a window of ours (xkill-like tools do). GLFW
// drops the DestroyNotify, and every later request on the window fails with
// an X error, which the default handler turns into an exit. Once watched, a
// window's destruction is noticed and the errors about it are ignored, and its
// changes are followed (take_changes()).
void watch_destruction(GLFWwindow* window);
bool destroyed(GLFWwindow* window);

// Where the pointer was at the button event GLFW is reporting now (in the
// window's pixels). GLFW gives a button no position, and it drops a motion to
// the window's top-left pixel, so the last motion it reported can be far off.
std::optional<ImVec2> take_button_position(GLFWwindow* window, int button, bool press);

// What the active layout does with the key of the event GLFW is reporting
// now, in that event's layout group, for the window's shortcuts: what it
// prints on the key and which Latin letters its keys give. `scancode` is the
// X key code; `shifted`: Shift is held.
KeyInLayout layout_key(int scancode, bool press, bool shifted);

// A copy from a text field leaves the clipboard with GLFW, which hands it to
// the desktop's clipboard manager as it ends and waits for the manager's
// answer without a limit. Notes the window GLFW holds it with; after each copy.
void note_clipboard_taken();
// GLFW's window holding the clipboard, with its server, while a clipboard
// manager runs: GLFW's end will wait for that manager.
struct ClipboardHandoff {
    std::string display;
    unsigned long window = 0;
};
std::optional<ClipboardHandoff> pending_clipboard_handoff();
// Tells the window, from a connection of its own, that the manager has
// answered: GLFW stops waiting, as it does for a manager that is done.
void end_clipboard_handoff(const ClipboardHandoff& handoff);

// Follows the drag-and-drop messages sent to the window; `on_message` runs for
// each (as Xlib reads it: it must not call Xlib).
void watch_drags(GLFWwindow* window, std::function<void()> on_message);
// Files dragged over the watched windows now (see DragWatch).
int hovered_files();

}  // namespace kivo::shell::x11
