#pragma once
// A turning arc for work whose end cannot be foretold; the toolkit has none.

namespace kivo::shell {
class Gui;
}

namespace kivo::theme {

// An arc in a square of `size` points at the cursor, turning once a second in
// the muted text colour; it asks for the frames that turn it. Takes its room
// as one item.
void spinner(shell::Gui& gui, float size);

}  // namespace kivo::theme
