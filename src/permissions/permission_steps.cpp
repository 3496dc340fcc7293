// This folder holds what the desktop lacks as the main window tells it: the list, the prompt, the strip and "Set up Kivo".

#include "permission_steps.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

namespace kivo::app {

namespace {

using platform::PermissionKind;

constexpr auto kRecheckAfter = std::chrono::milliseconds(700);

constexpr theme::Rgb kSuccess{61, 214, 140};  // #3DD68C
constexpr theme::Rgb kWarning{255, 94, 122};  // #FF5E7A

constexpr std::string_view kCheckGlyph = "\xee\x97\x8a";  // U+E5CA
constexpr std::string_view kInfoGlyph = "\xee\xa2\x8e";   // U+E88E

// The card glyphs in kind order.
constexpr std::string_view kKindGlyphs[] = {
    "\xee\xb0\x88",  // U+EC08 a monitor with a screenshot
    "\xee\xad\x93",  // U+EB53 a hand swiping down
    "\xee\x9f\xb4",  // U+E7F4 a bell, where the tray shows notices
    "\xee\x8c\x92",  // U+E312 a keyboard
};

}  // namespace

std::size_t missing_count(const PermissionList& list) {
    return std::size_t(std::ranges::count_if(list, [](const platform::Permission& p) { return !p.granted; }));
}

bool screen_capture_missing(const PermissionList& list) {
    return std::ranges::any_of(
        list, [](const platform::Permission& p) { return p.kind == PermissionKind::ScreenCapture && !p.granted; });
}

bool recheck_due(std::optional<Clock::Instant> last, Clock::Instant now) {
    return !last || now - *last > kRecheckAfter;
}

bool startup_prompt(PermissionsState& state, config::Settings& settings) {
    state.prompt_decided = true;
    if (missing_count(state.list) == 0 || settings.permissions_prompt_shown) return false;
    state.window_open = true;
    settings.permissions_prompt_shown = true;
    return true;
}

std::string strip_title(const PermissionList& list) {
    return missing_count(list) == 1 ? "1 permission missing" : "Permissions missing";
}

std::string strip_detail(const PermissionList& list) {
    std::string titles;
    for (const platform::Permission& p : list) {
        if (p.granted) continue;
        if (!titles.empty()) titles += ", ";
        titles += platform::permission_text(p.kind).title;
    }
    return titles + std::string(screen_capture_missing(list) ? platform::kWithoutScreenCapture
                                                              : platform::kSomeFeaturesWontWork);
}

PermissionCard permission_card(const platform::Permission& permission) {
    const platform::PermissionText& text = platform::permission_text(permission.kind);
    PermissionCard card{.glyph = kKindGlyphs[std::size_t(permission.kind)],
                        .title = text.title,
                        .optional = text.optional,
                        .explanation = text.explanation};
    if (permission.granted) {
        card.status_glyph = kCheckGlyph;
        card.status = "Enabled";
        card.status_colour = kSuccess;
    } else {
        card.status_glyph = kInfoGlyph;
        card.status = "Not enabled";
        card.status_colour = kWarning;
    }
    return card;
}

void apply_permissions_outcome(PermissionsState& state, const PermissionsWindowOutcome& outcome) {
    if (outcome.close) state.window_open = false;
}

}  // namespace kivo::app
