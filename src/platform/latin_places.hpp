#pragma once
// The Latin letter or digit each key of a keymap stands for in a shortcut, one
// layout of the keymap at a time: the one that layout prints on the key; where
// the layout has no key for a letter or digit (Cyrillic, Greek), the key at the
// letter's place on a US keyboard. Settings names keys the same way, so the
// global shortcuts, the guide's key steps and the shortcut fields agree on
// which key Ctrl+C is. Internal to src/platform.

#include <array>
#include <optional>

#include <xkbcommon/xkbcommon.h>

namespace kivo::platform {

class LatinPlaces {
public:
    LatinPlaces(xkb_keymap* keymap, xkb_layout_index_t layout);

    // 'A'..'Z', '0'..'9', or 0 for a key that stands for none.
    char of(xkb_keycode_t key) const { return key < latin_.size() ? latin_[key] : 0; }
    // The first key (by code) that stands for `latin`; none where no key does.
    std::optional<xkb_keycode_t> key_of(char latin) const;

private:
    // X key codes are below 256; keys above cannot be grabbed or pressed through the core protocol.
    std::array<char, 256> latin_{};
};

}  // namespace kivo::platform
