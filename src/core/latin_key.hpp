#pragma once
// What a key of the keyboard means for a shortcut: the Latin letter or digit
// the active layout prints on it. Ctrl+Z is the key labelled Z, wherever a
// QWERTZ or AZERTY layout put it. Keys are given by their X keysyms (the
// numbers are the same in every keymap library), so the rule runs without a
// server.

#include <cstdint>

namespace kivo {

// 'A'..'Z' or '0'..'9' for a key whose first level is a Latin letter, or
// whose first or second level is a digit (AZERTY's top row gives its digits
// with Shift); 0 for any other key: a layout without Latin letters, and the
// keys that carry no letter or digit at all.
char latin_key(std::uint32_t first_level, std::uint32_t second_level);

// The key a physical position stands for on a US keyboard ('A'..'Z',
// '0'..'9'): its XKB key name ("AB01" for Z). Null for any other character.
const char* us_key_name(char latin);

}  // namespace kivo
