// The Settings window's texts, colours and checks: plain functions apart from
// the tabs that draw them, so that they are tested without a frame.

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "config/capture_action.hpp"
#include "core/utf8.hpp"
#include "core/version.hpp"
#include "settings/settings_window.hpp"
#include "shortcuts/hotkey.hpp"
#include "theme/palette.hpp"

namespace kivo::app {

namespace {

using config::CaptureAction;

struct GifPreset {
    int width, fps, colours;
};
// Indexed by the numeric value of GifQuality, so the entries must stay in the enum's order.
constexpr std::array<GifPreset, 3> kGifPresets{{{640, 10, 64}, {960, 12, 128}, {1280, 15, 256}}};

}  // namespace

// One pass counts the characters and notes the byte where the 44th begins. A path of 50 is cut
// there, leaving 43 and the ellipsis; one of exactly 44 also sets the cut but is returned whole.
std::string folder_text(const std::filesystem::path& folder) {
    const std::string text = folder.string();
    std::size_t chars = 0, cut = 0;
    for (std::size_t at = 0; at < text.size(); ++chars) {
        if (chars == kFolderTextChars - 1) cut = at;
        at += decode_utf8_front(std::string_view(text).substr(at)).length;
    }
    if (chars <= kFolderTextChars) return text;
    return text.substr(0, cut) + "…";
}

std::string gif_help_line(config::GifQuality quality) {
    // A value beyond the table falls back to the last entry: 7 becomes index 2, the 1280 px
    // preset.
    const GifPreset& p = kGifPresets[std::min<std::size_t>(std::size_t(quality), kGifPresets.size() - 1)];
    return fmt::format("GIF recordings: up to {} px · {} fps · {} colors. Smaller means lighter files.", p.width,
                       p.fps, p.colours);
}

// A running check hides a newer version already found.
StatusText update_status_text(bool checking, const std::optional<std::string>& newer_version) {
    if (checking) return {"Checking…", theme::TEXT_MUTED};
    if (newer_version) return {fmt::format("{} {} is available", kProduct, *newer_version), theme::TEXT};
    return {fmt::format("You have {} {}", kProduct, kVersion), theme::TEXT_MUTED};
}

std::string settings_text(const config::Settings& settings) {
    auto text = settings.to_json();
    return text ? std::move(*text) : std::string();
}

void hint_text(std::string_view text) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme::TEXT_FAINT.u32());
    // Zero wraps at the right edge of the content area; both pushes must be popped before
    // returning.
    ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

bool shortcut_at_default(const config::Shortcuts& shortcuts, CaptureAction action) {
    const auto found = shortcuts.find(action);
    return found == shortcuts.end() || found->second == config::info(action).default_shortcut;
}

bool shortcuts_differ_from_defaults(const config::Shortcuts& shortcuts) {
    return shortcuts != config::default_shortcuts();
}

std::string key_cap_text(const config::Shortcuts& shortcuts, CaptureAction action, bool recording) {
    if (recording) return "Press keys…";
    const auto hotkey = shortcuts::shortcut_for_action(shortcuts, action);
    std::string text = hotkey ? shortcuts::hotkey_display_text(*hotkey) : std::string();
    // Covers both an action with no hotkey and a hotkey whose display text is empty.
    return text.empty() ? "None" : text;
}

// Text 100 wide gives 124; anything up to 52 gives the minimum of 76.
float key_cap_width(float text_width) { return std::max(text_width + 24, 76.0f); }

ImU32 key_cap_fill(float t) {
    // Rounds to nearest: at t = 0.5 the channels are 41, 47 (from 46.5) and 59.
    const auto channel = [t](float rest, float lift) { return int(std::lround(rest + lift * t)); };
    return IM_COL32(channel(36, 10), channel(41, 11), channel(52, 14), 255);
}

ImU32 recording_cap_fill(double time) {
    // The sine is mapped to 0..1, then to an alpha between 0.18 and 0.30, repeating about every
    // 1.57 seconds.
    const double p = (std::sin(4 * time) * 0.5 + 0.5) * 0.12 + 0.18;
    // ImGui blends straight alpha: the accent at alpha p shows as its premultiplied form.
    return theme::ACCENT.u32(float(p));
}

}  // namespace kivo::app
