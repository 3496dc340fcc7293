#pragma once
// One frame of one overlay in the current viewport: reads the toolkit's input,
// advances the state, copies a picked colour, paints, and answers.

#include "overlay/overlay_logic.hpp"
#include "shell/gui.hpp"

namespace kivo::overlay {

// Call inside a scope that covers the viewport (border::run_in_overlay_scope).
// A picked colour goes to the clipboard through `copy`.
OverlayOutcome ui_overlay(shell::Gui& gui, OverlayState& state, const CopyText& copy);

}  // namespace kivo::overlay
