#pragma once
// The home screen: what the main window shows when nothing is open. The
// logo, the headline, the main shortcut, seven mode cards and three quick
// actions, centred in the central area over a soft gradient pill.

#include <optional>

#include <imgui.h>

#include "config/capture_action.hpp"
#include "config/settings.hpp"
#include "main_window/look.hpp"

namespace kivo::shell {
class Gui;
}

namespace kivo::main_window {

struct HomeAction {
    std::optional<config::CaptureAction> capture;
    bool new_image = false;
    bool open_image = false;
    bool paste = false;
};

// The content reaches this far above and below its centre.
inline constexpr float kHomeHalfHeight = 165;

// Draws into the rectangle [min, max] of the central area, centred on
// `centre`. `new_image_menu` hangs from "New blank image" (without it, its
// click is in the action).
HomeAction ui_home_panel(shell::Gui& gui, const config::Shortcuts& shortcuts, ImVec2 min, ImVec2 max, ImVec2 centre,
                         const NewImageMenu& new_image_menu = {});

}  // namespace kivo::main_window
