#pragma once
// The key a press means, from the window layer's key and the layout. The
// window layer names keys by their place on a US keyboard; the program's
// shortcuts are the letters printed on the keys. Internal to the shell.

namespace kivo::shell {

// `key` and `mods`: the window layer's key code and modifier bits of the
// event; `latin`: the Latin letter or digit the active layout gives the key
// ('A'..'Z', '0'..'9', or 0 when it gives none). The window layer's code of
// the key the press means, or its code for an unknown key.
int key_meaning(int key, int mods, char latin);

}  // namespace kivo::shell
