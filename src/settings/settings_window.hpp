#pragma once
// The Settings window: every preference on four tabs, saved in the frame it
// changes. The texts, colours and checks it draws from are plain functions
// here, so that they can be tested without a frame.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "config/settings.hpp"
#include "theme/palette.hpp"

namespace kivo::shell {
class Gui;
}

namespace kivo::app {

enum class SettingsTab : std::uint8_t { General = 0, Video = 1, Guide = 2, Shortcuts = 3 };

// The window's fields in the application object: whether it shows, and the
// tab shown, kept while the window is closed.
struct SettingsWindowState {
    bool open = false;
    SettingsTab tab = SettingsTab::General;
};

inline constexpr float kSettingsWidth = 440;
inline constexpr std::size_t kFolderTextChars = 44;
inline constexpr std::string_view kProduct = "Kivo";

// The save folder as the General tab shows it: at most 44 characters, a
// longer path keeping its first 43 and "…". Cut between characters only.
std::string folder_text(const std::filesystem::path& folder);

// "GIF recordings: up to 960 px · 12 fps · 128 colors. Smaller means lighter files."
std::string gif_help_line(config::GifQuality quality);

struct StatusText {
    std::string text;
    theme::Rgb colour;
    bool operator==(const StatusText&) const = default;
};
// The update status row: "Checking…" while a check runs, else the newer
// version found, else the version running.
StatusText update_status_text(bool checking, const std::optional<std::string>& newer_version);

// The text the change check compares: empty when the settings cannot be written.
std::string settings_text(const config::Settings& settings);

// ---- The shortcut rows.
// An action without an entry, or with its default text byte for byte.
bool shortcut_at_default(const config::Shortcuts& shortcuts, config::CaptureAction action);
bool shortcuts_differ_from_defaults(const config::Shortcuts& shortcuts);
// "Press keys…" while recording, else the keys, else "None".
std::string key_cap_text(const config::Shortcuts& shortcuts, config::CaptureAction action, bool recording);
// Beside the key-cap of a shortcut the desktop refused, in the error colour.
inline constexpr std::string_view kUnavailableMark = "Unavailable";
inline constexpr float kUnavailableMarkSize = 12;
inline constexpr float kKeyCapHeight = 28;
inline constexpr float kKeyCapTextSize = 12.5f;
float key_cap_width(float text_width);
// The resting cap's fill at hover amount t (0..1): #242934 to #2e3442.
ImU32 key_cap_fill(float t);
// The recording cap's accent fill, pulsing with the toolkit's time in seconds.
ImU32 recording_cap_fill(double time);

// One line of help text in the dim colour, wrapped at the available width.
void hint_text(std::string_view text);

}  // namespace kivo::app
