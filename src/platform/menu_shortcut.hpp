#pragma once
// A menu item's text split into its label and its shortcut, for GTK to show
// the shortcut as a menu's own: in a column at the right end, clear of every
// label, instead of a few spaces after it. Internal to the platform folder.

#include <optional>
#include <string>
#include <string_view>

namespace kivo::platform {

struct MenuShortcut {
    std::string label;
    unsigned key = 0;        // a GDK key value
    unsigned modifiers = 0;  // GDK's modifier mask
};

// "Capture Image    Ctrl+Alt+C": the text before the four spaces, and the
// keys after them ("Ctrl", "Alt", "Shift", "Super" and one key: a letter, a
// digit or a named key such as "F12"). None when the text names no keys, or
// none GTK knows: it is then a label alone.
std::optional<MenuShortcut> menu_shortcut(std::string_view text);

}  // namespace kivo::platform
