/*
 * Words two texts of the guide bar from plain values: the step count, with separate wording for
 * zero and one, and the Stop button's hover text with the current Guide shortcut.
 */
#include "guide_recording_bar.hpp"

#include <fmt/format.h>

#include "shortcuts/hotkey.hpp"

namespace kivo::app {

std::string step_counter_text(std::size_t steps) {
    if (steps == 0) return "Click to add steps";
    if (steps == 1) return "1 step";
    return fmt::format("{} steps", steps);
}

std::string guide_stop_tooltip(const config::Shortcuts& shortcuts) {
    const auto hotkey = shortcuts::shortcut_for_action(shortcuts, config::CaptureAction::Guide);
    return "Stop and edit the guide   " + (hotkey ? shortcuts::hotkey_display_text(*hotkey) : std::string());
}

}  // namespace kivo::app
