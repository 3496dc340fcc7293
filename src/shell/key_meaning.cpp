#include "shell/key_meaning.hpp"

#include <GLFW/glfw3.h>

namespace kivo::shell {

namespace {

// The symbols the program reads by what the key prints, and the window
// layer's key each is given as ("+" has none of its own: it is the "=" key).
struct SymbolKey {
    char symbol;
    int key;
};
constexpr SymbolKey kSymbolKeys[] = {{'+', GLFW_KEY_EQUAL}, {'=', GLFW_KEY_EQUAL}, {'-', GLFW_KEY_MINUS}};

bool symbol_place(int key) {
    for (const SymbolKey& s : kSymbolKeys)
        if (s.key == key) return true;
    return false;
}

}  // namespace

int key_meaning(int key, int mods, const KeyInLayout& in_layout) {
    const char printed = in_layout.printed;
    for (const SymbolKey& s : kSymbolKeys)
        if (s.symbol == printed) return s.key;
    // GLFW's letter and digit keys are their ASCII codes.
    if (printed) return printed;
    // The US places of "=" and "-" print something else in this layout (the
    // German ß and accent keys): they are none of the program's keys.
    if (symbol_place(key)) return GLFW_KEY_UNKNOWN;
    if (key < GLFW_KEY_A || key > GLFW_KEY_Z) return key;
    // A letter's US place that gives no Latin letter here. With Ctrl the
    // place counts (Ctrl+C copies on a Cyrillic keyboard). Alone it stands
    // for its letter only where no key of the layout gives that letter: under
    // Cyrillic the key at T picks the Text tool, while the French "," key, at
    // the US place of M, is no M, which the layout gives on another key.
    if (!(mods & GLFW_MOD_CONTROL) && (in_layout.layout_letters & letter_bit(char(key)))) return GLFW_KEY_UNKNOWN;
    return key;
}

}  // namespace kivo::shell
