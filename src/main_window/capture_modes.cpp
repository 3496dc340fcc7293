/*
 * Builds the short texts the main window shows for capture modes and the delay, and sizes the home
 * cards. The hover text and the home sentence take their keys from working_keys(), which drops a
 * shortcut that does not work.
 */
#include "main_window/capture_modes.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "core/utf8.hpp"
#include "shortcuts/hotkey.hpp"

namespace kivo::main_window {

std::string glyph(char32_t code_point) {
    std::string out;
    append_utf8(out, code_point);
    return out;
}

std::string shortcut_text(const config::Shortcuts& shortcuts, config::CaptureAction action) {
    // Goes by the settings alone; unlike working_keys(), it does not ask whether the shortcut
    // works.
    const auto hotkey = shortcuts::shortcut_for_action(shortcuts, action);
    return hotkey ? shortcuts::hotkey_display_text(*hotkey) : std::string();
}

namespace {

// The keys that start the action, empty when none do.
std::string working_keys(const config::Shortcuts& shortcuts, const shortcuts::UnavailableShortcuts& unavailable,
                         config::CaptureAction action) {
    shortcuts::ShownShortcut shown = shortcuts::shown_shortcut(shortcuts, unavailable, action);
    return shown.works ? std::move(shown.keys) : std::string();
}

}  // namespace

std::string mode_hover_text(const config::Shortcuts& shortcuts, config::CaptureAction action,
                            const shortcuts::UnavailableShortcuts& unavailable) {
    return fmt::format("{}   {}", config::info(action).label, working_keys(shortcuts, unavailable, action));
}

std::string delay_label(std::uint32_t seconds) {
    return seconds == 0 ? std::string("No delay") : fmt::format("{}s delay", seconds);
}

std::string home_sentence(const config::Shortcuts& shortcuts, const shortcuts::UnavailableShortcuts& unavailable) {
    return fmt::format("Press {} anywhere, or choose a mode below. Your captures land in the library tray.",
                       working_keys(shortcuts, unavailable, config::CaptureAction::Image));
}

// Seven cards, six gaps of 12 (72) and 48 of margin fill the width: 820 gives (820 - 120) / 7 =
// 100. Below 708 the side stays 84, above 848 it stays 104.
float home_card_side(float width) { return std::clamp((width - 48 - 72) / 7, 84.0f, 104.0f); }

}  // namespace kivo::main_window
