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

int key_meaning(int key, int mods, char printed) {
    for (const SymbolKey& s : kSymbolKeys)
        if (s.symbol == printed) return s.key;
    // GLFW's letter and digit keys are their ASCII codes.
    if (printed) return printed;
    // The US places of "=" and "-" print something else in this layout (the
    // German ß and accent keys): they are none of the program's keys.
    if (symbol_place(key)) return GLFW_KEY_UNKNOWN;
    const bool letter_place = key >= GLFW_KEY_A && key <= GLFW_KEY_Z;
    // A layout without Latin letters: with Ctrl the place counts (Ctrl+C
    // copies on a Cyrillic keyboard); alone the key types its own letter,
    // which is no key of the program's.
    if (letter_place && !(mods & GLFW_MOD_CONTROL)) return GLFW_KEY_UNKNOWN;
    return key;
}

}  // namespace kivo::shell
