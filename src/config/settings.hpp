#pragma once
// The user's preferences, kept in "settings.json" and saved after every change.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "config/capture_action.hpp"
#include "core/error.hpp"
#include "guide/guide_style.hpp"

namespace kivo::config {

enum class ImageFormat : std::uint8_t { Png, Jpeg };
enum class VideoFormat : std::uint8_t { Mp4, Gif };
enum class GifQuality : std::uint8_t { Small, Balanced, High };

using Shortcuts = std::map<CaptureAction, std::string>;

// The seven default key combinations ("control+alt+KeyC" for Image, ...).
Shortcuts default_shortcuts();

struct GuideSettings {
    guide::Style style;
    bool record_typing = true;
    bool typed_text_in_captions = true;
    bool record_keys = true;
    bool operator==(const GuideSettings&) const = default;
};

struct Settings {
    std::filesystem::path save_dir;
    ImageFormat image_format = ImageFormat::Png;
    bool copy_after_capture = true;
    bool open_editor_after_capture = true;
    bool focus_after_capture = true;
    std::uint32_t delay_secs = 0;
    VideoFormat video_format = VideoFormat::Mp4;
    std::uint32_t video_fps = 15;
    std::uint32_t video_max_width = 1920;
    GifQuality gif_quality = GifQuality::Balanced;
    bool highlight_cursor = true;
    bool launch_at_login = true;
    bool permissions_prompt_shown = false;
    bool screen_access_probed = false;
    // An action without an entry uses its default; an empty text means none.
    Shortcuts shortcuts;
    GuideSettings guide;
    bool check_for_updates = true;
    std::optional<std::string> dismissed_update;
    std::optional<std::string> editor_tool;  // the editor's last tool by name

    bool operator==(const Settings&) const = default;

    // The settings file's record, or the defaults when it is missing; a file
    // that cannot be read or parsed is moved aside as "settings.json.bak". In
    // a well-formed file with wrong values, only those take their defaults
    // (and the file is kept aside all the same).
    static Settings load();
    // Writes "settings.json" through its temporary sibling; failures are logged.
    void save() const;
    // The compact text, compared to notice a change.
    Result<std::string> to_json() const;
    // The indented text of the file.
    Result<std::string> to_json_pretty() const;
    static Result<Settings> from_json(std::string_view text);
};

// The Pictures folder (else the home folder, else ".") plus "Kivo".
std::filesystem::path default_save_dir();
Settings default_settings();

// "settings.json" in the per-user configuration folder; none without one.
std::optional<std::filesystem::path> settings_path();

}  // namespace kivo::config
