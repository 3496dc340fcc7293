/*
 * Combines the shortcuts as set with the actions whose keys are not held, for one action or the
 * whole map.
 */
#include "shortcuts/availability.hpp"

#include "shortcuts/hotkey.hpp"

namespace kivo::shortcuts {

ShownShortcut shown_shortcut(const config::Shortcuts& shortcuts, const UnavailableShortcuts& unavailable,
                             config::CaptureAction action) {
    const auto hotkey = shortcut_for_action(shortcuts, action);
    if (!hotkey) return {};
    return {hotkey_display_text(*hotkey), !unavailable.contains(action)};
}

config::Shortcuts working_shortcuts(const config::Shortcuts& shortcuts, const UnavailableShortcuts& unavailable) {
    config::Shortcuts working = shortcuts;
    // Blanked, not erased: shortcut_for_action() gives a missing entry its default, but finds no
    // hot key in an empty text.
    for (config::CaptureAction action : config::kAllCaptureActions)
        if (unavailable.contains(action)) working.insert_or_assign(action, std::string());
    return working;
}

}  // namespace kivo::shortcuts
