#include "shell/key_meaning.hpp"

#include <GLFW/glfw3.h>

namespace kivo::shell {

int key_meaning(int key, int mods, char latin) {
    // GLFW's letter and digit keys are their ASCII codes.
    if (latin) return latin;
    const bool letter_place = key >= GLFW_KEY_A && key <= GLFW_KEY_Z;
    // A layout without Latin letters: with Ctrl the place counts (Ctrl+C
    // copies on a Cyrillic keyboard); alone the key types its own letter,
    // which is no key of the program's.
    if (letter_place && !(mods & GLFW_MOD_CONTROL)) return GLFW_KEY_UNKNOWN;
    return key;
}

}  // namespace kivo::shell
