#pragma once
// The key a press means, from the window layer's key and the layout. The
// window layer names keys by their place on a US keyboard; the program's
// shortcuts are the letters and symbols printed on the keys. Internal to the
// shell.

namespace kivo::shell {

// `key` and `mods`: the window layer's key code and modifier bits of the
// event; `printed`: what the active layout gives the key at the level
// pressed (shortcut_char(): 'A'..'Z', '0'..'9', '+', '=', '-', or 0 when it
// gives none of those). The window layer's code of the key the press means,
// or its code for an unknown key.
int key_meaning(int key, int mods, char printed);

}  // namespace kivo::shell
