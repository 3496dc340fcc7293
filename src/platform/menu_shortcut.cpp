/*
 * Splits a menu item's text at its first four-space gap and turns what follows into a GDK key
 * value and modifier mask. menu_shortcut() strips one modifier at a time off the front of the
 * keys, and key_value() resolves what is left. A part that does not resolve makes the whole result
 * empty rather than a partial shortcut.
 */
#include "platform/menu_shortcut.hpp"

#include <gdk/gdk.h>

#include <algorithm>
#include <utility>

namespace kivo::platform {

namespace {

constexpr std::string_view kGap = "    ";

constexpr std::pair<std::string_view, GdkModifierType> kModifiers[] = {
    {"Ctrl", GDK_CONTROL_MASK}, {"Alt", GDK_MOD1_MASK}, {"Shift", GDK_SHIFT_MASK}, {"Super", GDK_SUPER_MASK}};

// A single letter or digit is its character's key (lower case, as GTK names
// letters); anything longer goes by GDK's name for it.
unsigned key_value(std::string_view key) {
    if (key.size() == 1) {
        const char c = key[0];
        if (c >= 'A' && c <= 'Z') return gdk_unicode_to_keyval(guint32(c - 'A' + 'a'));
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return gdk_unicode_to_keyval(guint32(c));
        return GDK_KEY_VoidSymbol;
    }
    return gdk_keyval_from_name(std::string(key).c_str());
}

}  // namespace

std::optional<MenuShortcut> menu_shortcut(std::string_view text) {
    const std::size_t gap = text.find(kGap);
    if (gap == std::string_view::npos || gap == 0) return std::nullopt;
    std::string_view keys = text.substr(gap + kGap.size());
    MenuShortcut shortcut{std::string(text.substr(0, gap))};
    // For "Ctrl+Alt+C" this strips "Ctrl+", then "Alt+", and leaves "C", which becomes the key of
    // 'c'. A plus at the very end stays in the key name.
    for (std::size_t plus = keys.find('+'); plus != std::string_view::npos && plus + 1 < keys.size();
         plus = keys.find('+')) {
        // The match is exact and case-sensitive: "ctrl" gives no shortcut.
        const auto modifier = std::ranges::find(kModifiers, keys.substr(0, plus),
                                                &std::pair<std::string_view, GdkModifierType>::first);
        if (modifier == std::end(kModifiers)) return std::nullopt;
        shortcut.modifiers |= modifier->second;
        keys.remove_prefix(plus + 1);
    }
    shortcut.key = key_value(keys);
    if (keys.empty() || shortcut.key == GDK_KEY_VoidSymbol || shortcut.key == 0) return std::nullopt;
    return shortcut;
}

}  // namespace kivo::platform
