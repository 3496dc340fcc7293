#pragma once
// Viewports: the main window and any number of extra OS windows, each with its
// own ImGui context. Lengths are in points: a window's pixels are its points
// times the desktop's pixels per point (Xft.dpi / 96, at least 1).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <imgui.h>

#include "core/image.hpp"
#include "shell/id.hpp"

namespace kivo::shell {

using ViewportId = Id;
inline constexpr ViewportId kMainViewport = Id("kivo-shell-main-viewport");

// How a window is made. For an extra viewport, a change between frames is
// applied as the matching command.
struct ViewportOptions {
    std::string title;
    std::optional<ImVec2> inner_size;
    std::optional<ImVec2> min_inner_size;
    std::optional<ImVec2> position;  // outer top-left corner on the screen
    bool decorations = true;
    bool resizable = true;
    bool always_on_top = false;
    bool visible = true;
    bool click_through = false;  // pointer input goes to whatever is below
    bool taskbar = true;         // false: no taskbar entry
    // False: showing the window does not give it the focus (the recording
    // frame's strips must not take the keyboard from the recorded window).
    // Fixed for the window's life.
    bool activate = true;
    // Set before the window is first shown: the window manager neither moves,
    // decorates nor focuses it (capture overlays). Fixed for the window's life.
    bool override_redirect = false;
    // While shown, the window holds the keyboard and pointer grabs, which an
    // override-redirect window needs to get keys; released when the window
    // goes or the option is turned off.
    bool grab_input = false;
    // While shown and focused, the window holds the keyboard grab alone, so
    // that its key presses come here even where another program has grabbed
    // them for itself; let go as soon as the window loses the focus, is
    // hidden or goes, or the option is turned off.
    bool grab_keyboard = false;
    // A frame that does not show the window hides it instead of closing it,
    // and the next one that shows it shows it again: a screen-sized window's
    // OpenGL context and buffers cost far more to make than to keep. Fixed
    // for the window's life.
    bool kept = false;
    std::optional<RgbaImage> icon;
    std::string app_id;  // the window's class (WM_CLASS); empty: "Kivo"
    // Drawn to the screen no more often than this while other windows make
    // frames (zero: at every frame); input and changes to the window draw
    // it at the next frame.
    std::chrono::milliseconds redraw_interval{0};
};

namespace command {
struct InnerSize { ImVec2 size; };
struct MinInnerSize { ImVec2 size; };
struct OuterPosition { ImVec2 position; };
struct Decorations { bool on; };
struct Resizable { bool on; };
struct AlwaysOnTop { bool on; };
struct Visible { bool on; };
struct Focus {};
struct ClickThrough { bool on; };
struct Taskbar { bool on; };
struct Title { std::string text; };
struct GrabInput { bool on; };
struct GrabKeyboard { bool on; };
struct RedrawInterval { std::chrono::milliseconds every; };
// Asks the viewport to close: for the main window the frame loop then ends
// (unless the application cancels it in the same frame).
struct Close {};
}  // namespace command

using ViewportCommand =
    std::variant<command::InnerSize, command::MinInnerSize, command::OuterPosition,
                 command::Decorations, command::Resizable, command::AlwaysOnTop, command::Visible,
                 command::Focus, command::ClickThrough, command::Taskbar, command::Title,
                 command::GrabInput, command::RedrawInterval, command::Close, command::GrabKeyboard>;

// The commands that turn a window made with `before` into one made with `after`.
std::vector<ViewportCommand> option_changes(const ViewportOptions& before, const ViewportOptions& after);

struct ViewportInfo {
    ImVec2 inner_position;  // top-left corner of the client area on the screen
    ImVec2 inner_size;
    ImVec2 outer_position;
    ImVec2 outer_size;
    bool visible = false;
    bool focused = false;
    bool minimized = false;
    bool close_requested = false;
    float scale = 1.0f;  // pixels per point
    // The window system's id of the window (an X window), for the dialogs
    // the desktop shows on its behalf; 0 when there is none.
    std::uint64_t native_id = 0;
    // The size in points of the monitor that holds the window's centre; none when no
    // monitor does.
    std::optional<ImVec2> monitor_size;
    // Frames drawn to the screen since the window was made.
    std::uint64_t frames_drawn = 0;
};

}  // namespace kivo::shell
