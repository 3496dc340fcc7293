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

// What a key stands for in the window's own shortcuts: latin_key()'s letter
// or digit, or one of the interface zoom's symbols '+', '=' and '-', on
// whichever key the layout prints them. The level pressed (`shifted`: the
// second) decides between a symbol and a digit on one key: the German 0 key
// is 0 alone and "=" with Shift, the French "-" key is "-" alone and 6 with
// Shift. A key stands for a symbol on its other level too when the pressed
// one is neither a symbol nor a letter or digit (the US "=" key with Shift
// is "+", the German "+" key with Shift "*"). 0 for every other key.
char shortcut_char(std::uint32_t first_level, std::uint32_t second_level, bool shifted);

// The key a physical position stands for on a US keyboard ('A'..'Z',
// '0'..'9'): its XKB key name ("AB01" for Z). Null for any other character.
const char* us_key_name(char latin);

}  // namespace kivo
