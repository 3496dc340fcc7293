#pragma once
// Recording a new shortcut from the key presses of a frame: the first usable
// press becomes the action's canonical text, Escape cancels, Delete or
// Backspace clears, anything else explains what is wrong.

#include <optional>
#include <span>
#include <string>

#include "config/settings.hpp"

namespace kivo::shortcuts {

struct KeyPress {
    // The GUI toolkit's key name: "A".."Z", "0".."9", "F1".., "Escape", "Tab" ...
    std::string key;
    bool alt = false;
    bool ctrl = false;
    bool shift = false;
    bool mac_cmd = false;  // Super
    bool command = false;  // the platform's shortcut modifier (Control)
};

struct KeyCaptureOutcome {
    enum class Verdict {
        Continue,  // nothing usable yet: keep recording
        Cancel,    // stop recording and register the shortcuts again
        Store,     // set_shortcut(action, text)
    };
    Verdict verdict = Verdict::Continue;
    std::string text;                   // for Store: canonical text, or "" to clear
    std::optional<std::string> notice;  // to show (a clash or the modifier rule)
};

inline constexpr std::string_view kModifierRuleNotice = "Use Ctrl, Alt or Super with a letter, digit or F-key";

// `recording` is the action whose shortcut is being recorded; `shortcuts` the
// current map (for the clash check against the other actions).
KeyCaptureOutcome capture_shortcut(std::span<const KeyPress> presses, config::CaptureAction recording,
                                   const config::Shortcuts& shortcuts);

}  // namespace kivo::shortcuts
