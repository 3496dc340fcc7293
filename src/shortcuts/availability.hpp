#pragma once
// Shortcuts the desktop would not give the program. A shortcut is kept as the
// user set it even when another program holds its keys; wherever the program
// shows it, it shows whether pressing it works.

#include <bitset>
#include <string>

#include "config/capture_action.hpp"
#include "config/settings.hpp"

namespace kivo::shortcuts {

// The actions whose shortcut's keys are not held: another program holds the
// keys (when the shortcuts were registered, or where a later keyboard layout
// puts them), the keyboard lacks the key, or no shortcut can be registered
// at all.
class UnavailableShortcuts {
public:
    bool contains(config::CaptureAction action) const { return actions_.test(std::size_t(action)); }
    void add(config::CaptureAction action) { actions_.set(std::size_t(action)); }
    void set(config::CaptureAction action, bool unavailable) { actions_.set(std::size_t(action), unavailable); }
    bool empty() const { return actions_.none(); }
    std::size_t count() const { return actions_.count(); }
    bool operator==(const UnavailableShortcuts&) const = default;

private:
    std::bitset<config::kCaptureActionCount> actions_;
};

// How an action's shortcut is shown: its keys ("Ctrl+Alt+C"; empty when it
// has none) and whether pressing them starts the action.
struct ShownShortcut {
    std::string keys;
    bool works = true;
    bool operator==(const ShownShortcut&) const = default;
};
ShownShortcut shown_shortcut(const config::Shortcuts& shortcuts, const UnavailableShortcuts& unavailable,
                             config::CaptureAction action);

// The shortcuts with those that do not work taken out (as if cleared), for
// the plain texts that offer keys to press: menu items, tooltips, sentences.
config::Shortcuts working_shortcuts(const config::Shortcuts& shortcuts, const UnavailableShortcuts& unavailable);

}  // namespace kivo::shortcuts
