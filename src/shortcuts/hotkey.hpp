#pragma once
// Shortcut texts ("control+alt+KeyC"): the hot key they name, its canonical
// text, its identity and how it is shown to the user ("Ctrl+Alt+C").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/settings.hpp"
#include "core/error.hpp"

namespace kivo::shortcuts {

struct HotKey {
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool super = false;
    // The key's code name in its canonical spelling: "KeyC", "Digit5", "F12", "Minus" ...
    std::string key;

    // Equal for equal modifier sets and keys, different otherwise.
    std::uint32_t id() const;
    bool operator==(const HotKey&) const = default;
};

// Reads a shortcut text: "+"-separated tokens, trimmed and compared without
// regard to case; modifier words and exactly one key (a code name, or a
// single letter, digit or punctuation character).
Result<HotKey> parse_hotkey(std::string_view text);

// "shift+", "control+", "alt+", "meta+" (those held, in this order) and the key.
std::string canonical_text(const HotKey& hotkey);

// "Ctrl+Alt+Shift+Super+" (those held) and the key without "Key"/"Digit".
std::string hotkey_display_text(const HotKey& hotkey);

// The action's entry in the map (its default when missing); none when that
// text does not parse, the empty text included.
std::optional<HotKey> shortcut_for_action(const config::Shortcuts& shortcuts, config::CaptureAction action);

}  // namespace kivo::shortcuts
