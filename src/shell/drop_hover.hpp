#pragma once
// Files dragged over the main window, before they are dropped.

namespace kivo::shell {

// One while a drag offering files is over the main window (how many is known
// only at the drop), else 0. The shell asks for a frame whenever the drag
// moves, enters or leaves; a drag held still stays, and one whose source dies
// ends, which the caller sees by asking again later.
int files_dragged_over_main_window();

}  // namespace kivo::shell
