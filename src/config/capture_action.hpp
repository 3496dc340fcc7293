#pragma once
// The seven capture actions that own a global shortcut and a menu item, and
// everything the program says about each of them.

#include <array>
#include <cstdint>
#include <string_view>

namespace kivo::config {

// Always handled in this order.
enum class CaptureAction : std::uint8_t { Image, FullScreen, Video, Scroll, Guide, Text, Color };
inline constexpr std::size_t kCaptureActionCount = 7;

struct CaptureActionInfo {
    std::string_view name;              // settings key and menu id
    std::string_view label;             // sentence case: notices, settings rows, first menu texts
    std::string_view menu_title;        // title case: the menu texts once shortcuts are applied
    std::string_view default_shortcut;  // canonical shortcut text
    std::uint8_t command;               // the command byte the action sends
};

// The commands 0..5 are the capture kinds (Image, Video, Scroll, Guide, Text,
// Color) and 6 the full-screen picture, hence the shuffled command column.
inline constexpr std::array<CaptureActionInfo, kCaptureActionCount> kCaptureActions{{
    {"Image", "Capture image", "Capture Image", "control+alt+KeyC", 0},
    {"FullScreen", "Capture full screen", "Capture Full Screen", "control+alt+KeyF", 6},
    {"Video", "Record video", "Record Video", "control+alt+KeyR", 1},
    {"Scroll", "Scrolling capture", "Scrolling Capture", "control+alt+KeyS", 2},
    {"Guide", "Record guide", "Record Guide", "control+alt+KeyG", 3},
    {"Text", "Grab text", "Grab Text", "control+alt+KeyT", 4},
    {"Color", "Pick a color", "Pick Color", "control+alt+KeyP", 5},
}};

inline constexpr std::array<CaptureAction, kCaptureActionCount> kAllCaptureActions{
    CaptureAction::Image, CaptureAction::FullScreen, CaptureAction::Video, CaptureAction::Scroll,
    CaptureAction::Guide, CaptureAction::Text,       CaptureAction::Color};

constexpr const CaptureActionInfo& info(CaptureAction action) {
    return kCaptureActions[static_cast<std::size_t>(action)];
}

}  // namespace kivo::config
