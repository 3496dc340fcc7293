#pragma once
// The main window's frame: the top bar across the top, the library strip
// along the bottom, and between them the home screen or the open item's
// panels. The only place that arranges the main window.

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include <imgui.h>

#include "config/settings.hpp"
#include "main_window/home_screen.hpp"
#include "main_window/library_panel.hpp"
#include "main_window/top_bar.hpp"
#include "theme/palette.hpp"

namespace kivo::main_window {

struct Rect {
    ImVec2 min, max;
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
};

struct FrameLayout {
    Rect top_bar;
    Rect library;
    Rect central;  // what the open item's panels or the home screen get
};
inline constexpr float kTopBarPanelHeight = kTopBarHeight + 8 + 8;
FrameLayout frame_layout(ImVec2 window_size);

// What the open item puts into the frame; all empty when nothing is open.
// The frame places them: the left panel along the left edge and the side
// panel along the right edge, both between the top bar and the library
// strip, the status bar under the central area and between the two, and the
// central area in what remains.
struct OpenItemPanels {
    std::function<void()> top_bar_menus;        // its boxes in the top bar
    float left_width = 0;                       // the left panel's fixed width
    std::function<void()> left;                 // its left panel, which scrolls what it wants itself
    float side_width = 0;                       // the side panel's fixed width
    std::function<void()> side;                 // its side panel, scrolling vertically
    std::function<void()> status;               // its bottom bar, as tall as what it draws
    std::function<void(Rect central)> central;  // its central area
    float central_controls = 0;                 // how far the central area's controls reach above its bottom
};
inline constexpr float kMinStatusHeight = 20;

// A strip across the window under the top bar: a warning or an offer,
// inside margins of 16 left and right and 10 above and below. It is `height`
// tall (margins included), or, at 0, as tall as what it drew the frame before.
struct FrameStrip {
    const char* id;
    theme::Rgb fill;
    std::function<void(const Rect& inner)> content;
    float height = 0;
};
// What a strip of a title over one line of text takes, margins included (the
// permissions warning, the update offer). The home screen keeps this room
// free above it whether a strip shows or not, so that one coming or going
// neither covers nor moves it.
inline constexpr float kStripRoom = 56;

struct MainWindowActions {
    TopBarAction top_bar;
    HomeAction home;
    LibraryRequests library;
    // How far what the open item keeps along the bottom reaches above the
    // library strip (0 with nothing open): its status bar and the controls at
    // the foot of its central area. What floats over the window's bottom
    // keeps above it.
    float item_bottom_reach = 0;
};

// Draws the whole main window for this frame.
MainWindowActions ui_main_frame(shell::Gui& gui, const config::Settings& settings, LibraryState& library,
                                const std::optional<std::filesystem::path>& open_path,
                                const OpenItemPanels& open_item = {}, const NewImageMenu& new_image_menu = {},
                                const std::vector<FrameStrip>& strips = {});

}  // namespace kivo::main_window
