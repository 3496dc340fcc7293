#pragma once
// The key a press means, from the window layer's key and the layout. The
// window layer names keys by their place on a US keyboard; the program's
// shortcuts are the letters and symbols printed on the keys. Internal to the
// shell.

#include <cstdint>

namespace kivo::shell {

// What the active layout does with the pressed key, at the level pressed.
struct KeyInLayout {
    // shortcut_char(): 'A'..'Z', '0'..'9', '+', '=', '-', or 0 when the key
    // gives none of those.
    char printed = 0;
    // The Latin letters some key of the layout gives ('A' is bit 0).
    std::uint32_t layout_letters = 0;
};

// Bit of `letter` ('A'..'Z') in KeyInLayout::layout_letters.
constexpr std::uint32_t letter_bit(char letter) { return std::uint32_t(1) << (letter - 'A'); }

// `key` and `mods`: the window layer's key code and modifier bits of the
// event. The window layer's code of the key the press means, or its code for
// an unknown key.
int key_meaning(int key, int mods, const KeyInLayout& in_layout);

}  // namespace kivo::shell
