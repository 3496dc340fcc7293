#pragma once
// What the desktop lacks, as the main window tells it: the list kept fresh,
// the one-time prompt, the strip's two lines and each card's look. Plain
// state and logic; permissions_window.cpp draws them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.hpp"
#include "core/clock.hpp"
#include "platform/permissions.hpp"
#include "theme/palette.hpp"

namespace kivo::app {

using PermissionList = std::vector<platform::Permission>;

struct PermissionsState {
    PermissionList list;
    std::optional<Clock::Instant> last_check;
    bool window_open = false;  // "Set up Kivo"
    // The start-up prompt was decided on (it waits for a settled check).
    bool prompt_decided = false;
};

std::size_t missing_count(const PermissionList& list);
bool screen_capture_missing(const PermissionList& list);

// A fresh look is due with none yet, or more than 0.7 s after the last.
bool recheck_due(std::optional<Clock::Instant> last, Clock::Instant now);

// The one-time prompt: with something missing and no prompt shown before,
// opens the window and marks the prompt shown. True when `settings` changed
// and must be saved.
bool startup_prompt(PermissionsState& state, config::Settings& settings);

// The strip's lines: "1 permission missing" or "Permissions missing"; then
// the missing titles and what that means.
std::string strip_title(const PermissionList& list);
std::string strip_detail(const PermissionList& list);

inline constexpr std::string_view kSetUpTitle = "Set up Kivo";
inline constexpr std::string_view kReviewPermissions = "Review permissions";
inline constexpr std::string_view kDone = "Done";
inline constexpr std::string_view kSkipForNow = "Skip for now";

// One card of the window. It only tells: nothing here can switch a part of
// the desktop on, and a restart of Kivo does not bring one, so it offers
// neither.
struct PermissionCard {
    std::string_view glyph;  // UTF-8, icon font
    std::string_view title;
    bool optional = false;
    std::string_view explanation;
    std::string_view status_glyph;
    std::string_view status;
    theme::Rgb status_colour;
};
PermissionCard permission_card(const platform::Permission& permission);

// What the window's user did in one frame.
struct PermissionsWindowOutcome {
    bool close = false;  // "Done", "Skip for now" or the close button
};

void apply_permissions_outcome(PermissionsState& state, const PermissionsWindowOutcome& outcome);

}  // namespace kivo::app
