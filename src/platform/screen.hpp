#pragma once
// The X screen as the capture code sees it: monitors from XRandR, the desktop
// scale, the pointer, and the top-level windows with their frames.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"

namespace kivo::platform {

// One monitor in physical pixels of the root window.
struct ScreenMonitor {
    std::string name;  // the RandR monitor's name (its output's, such as "DP-1")
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool primary = false;
};

// The monitors in the server's order; the whole screen as one monitor when
// RandR reports none. Fails when the display cannot be opened.
Result<std::vector<ScreenMonitor>> screen_monitors();

// Xft.dpi / 96 from the resource database, at least 1; 1 when unset. X has
// one scale for every monitor.
float screen_scale();
// The same, read over a connection of its own that shares nothing with Xlib,
// so that it may be asked on any thread before Xlib has started (the fonts
// are built at the scale while the window system starts). 1 when the display
// cannot be opened.
float read_screen_scale();
// The scale that a resource database's text (RESOURCE_MANAGER) gives.
float scale_from_resources(std::string_view resources);

// The pointer on the root window, physical pixels. Each thread keeps its own
// connection for this, opened on its first call.
std::optional<std::pair<std::int32_t, std::int32_t>> pointer_position();

// The top-level window (a child of the root, so a window manager's frame)
// under a point of the root window, physical pixels; the root itself where no
// window is. None when X fails.
std::optional<std::uint64_t> top_window_at(std::int32_t x, std::int32_t y);
// The top-level window that key presses go to now: the one holding the input
// focus, or the one under the pointer when the focus follows the pointer (the
// focus on the root or PointerRoot). None when no window takes keys or X fails.
std::optional<std::uint64_t> keyboard_window();

// A top-level window as the window manager shows it.
struct TopWindow {
    std::string app_name;  // WM_CLASS's class
    std::string title;     // _NET_WM_NAME, else WM_NAME
    // The outer frame (client plus _NET_FRAME_EXTENTS) on the root window.
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool own = false;       // belongs to this process (_NET_WM_PID)
    bool hidden = false;    // minimised (_NET_WM_STATE_HIDDEN)
    bool desktop = false;   // _NET_WM_WINDOW_TYPE_DESKTOP or _DOCK
};

// Viewable top-level windows, topmost first: _NET_CLIENT_LIST_STACKING when a
// window manager keeps it, else the root's children. Empty when X fails.
std::vector<TopWindow> top_windows();

}  // namespace kivo::platform
