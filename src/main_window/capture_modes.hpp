#pragma once
// The capture modes as the main window offers them: the mode bar's buttons,
// the home screen's cards, the delay choices, and the texts built from the
// user's shortcuts.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/capture_action.hpp"
#include "config/settings.hpp"
#include "shortcuts/availability.hpp"

namespace kivo::main_window {

struct CaptureMode {
    char32_t glyph;
    std::string_view label;
    config::CaptureAction action;  // tells the kind, the full-screen flag and the shortcut
};

inline constexpr std::array<CaptureMode, 7> kModeBar{{
    {U'\uF7D2', "Capture", config::CaptureAction::Image},
    {U'\uEC08', "Screen", config::CaptureAction::FullScreen},
    {U'\uE04B', "Video", config::CaptureAction::Video},
    {U'\uEB53', "Scrolling", config::CaptureAction::Scroll},
    {U'\uE762', "Guide", config::CaptureAction::Guide},
    {U'\uE5FA', "Text", config::CaptureAction::Text},
    {U'\uE3B8', "Color", config::CaptureAction::Color},
}};

inline constexpr std::array<CaptureMode, 7> kHomeCards{{
    {U'\uF7D2', "Region", config::CaptureAction::Image},
    {U'\uEC08', "Full screen", config::CaptureAction::FullScreen},
    {U'\uE04B', "Video", config::CaptureAction::Video},
    {U'\uEB53', "Scrolling", config::CaptureAction::Scroll},
    {U'\uE762', "Guide", config::CaptureAction::Guide},
    {U'\uE5FA', "Grab text", config::CaptureAction::Text},
    {U'\uE3B8', "Pick color", config::CaptureAction::Color},
}};

struct DelayOption {
    std::uint32_t seconds;
    std::string_view text;
};
inline constexpr std::array<DelayOption, 4> kDelayOptions{{
    {0, "No delay"}, {3, "3 seconds"}, {5, "5 seconds"}, {10, "10 seconds"}}};

// An icon-font code point as UTF-8.
std::string glyph(char32_t code_point);

// The action's shortcut as shown ("Ctrl+Alt+C"), empty when it has none.
std::string shortcut_text(const config::Shortcuts& shortcuts, config::CaptureAction action);
// "{display name}   {shortcut}"; a shortcut that does not work is left out.
std::string mode_hover_text(const config::Shortcuts& shortcuts, config::CaptureAction action,
                            const shortcuts::UnavailableShortcuts& unavailable = {});
// The delay button's label: "No delay" or "{n}s delay".
std::string delay_label(std::uint32_t seconds);
// The home screen's sentence naming the main shortcut, when it works.
std::string home_sentence(const config::Shortcuts& shortcuts, const shortcuts::UnavailableShortcuts& unavailable = {});
// The side of a home card for a central area `width` points wide.
float home_card_side(float width);

}  // namespace kivo::main_window
