#include "main_window/capture_modes.hpp"

#include <algorithm>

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
    const auto hotkey = shortcuts::shortcut_for_action(shortcuts, action);
    return hotkey ? shortcuts::hotkey_display_text(*hotkey) : std::string();
}

std::string mode_hover_text(const config::Shortcuts& shortcuts, config::CaptureAction action) {
    return fmt::format("{}   {}", config::info(action).label, shortcut_text(shortcuts, action));
}

std::string delay_label(std::uint32_t seconds) {
    return seconds == 0 ? std::string("No delay") : fmt::format("{}s delay", seconds);
}

std::string home_sentence(const config::Shortcuts& shortcuts) {
    return fmt::format("Press {} anywhere, or choose a mode below. Your captures land in the library tray.",
                       shortcut_text(shortcuts, config::CaptureAction::Image));
}

float home_card_side(float width) { return std::clamp((width - 48 - 72) / 7, 84.0f, 104.0f); }

}  // namespace kivo::main_window
