#pragma once
// The top bar: the brand, the capture mode bar with the New button and the
// delay menu, and at the right edge the open item's menus and Settings.

#include <cstdint>
#include <functional>
#include <optional>

#include "config/capture_action.hpp"
#include "config/settings.hpp"
#include "shortcuts/availability.hpp"
#include "main_window/look.hpp"

namespace kivo::shell {
class Gui;
}

namespace kivo::main_window {

inline constexpr float kTopBarHeight = 60;

struct TopBarAction {
    std::optional<config::CaptureAction> capture;  // a mode button was pressed
    bool new_image = false;                        // the "New" button
    std::optional<std::uint32_t> delay;            // a delay entry was chosen
    bool toggle_settings = false;
};

// Draws the bar into the current window at the cursor, `width` points wide.
// `open_item_menus` draws the open item's boxes before Settings (may be
// empty); `new_image_menu` hangs from the New button (without it, a click
// on New is reported in the action). The mode buttons' tooltips name the
// shortcuts that work, not those `unavailable`.
TopBarAction ui_top_bar(shell::Gui& gui, const config::Settings& settings, float width,
                        const std::function<void()>& open_item_menus = {},
                        const NewImageMenu& new_image_menu = {},
                        const shortcuts::UnavailableShortcuts& unavailable = {});

}  // namespace kivo::main_window
