#pragma once
// A turning arc for work whose end cannot be foretold; the toolkit has none.

#include <chrono>

namespace kivo::shell {
class Gui;
}

namespace kivo::theme {

// The arc turns once a second in this many steps; each step costs a repaint
// of the whole window, so it is never drawn faster.
inline constexpr int kSpinnerSteps = 12;

// The arc's start as a share of a turn at `time` seconds: whole steps only.
double spinner_turn(double time);
// How long until the arc's next step after `time` seconds.
std::chrono::nanoseconds spinner_next_step(double time);

// An arc in a square of `size` points at the cursor, turning once a second in
// the muted text colour; it asks for the frames that turn it, one per step.
// Takes its room as one item.
void spinner(shell::Gui& gui, float size);

}  // namespace kivo::theme
