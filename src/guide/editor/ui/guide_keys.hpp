#pragma once
// The open guide editor's keys, read from the toolkit once per frame after
// its panels are drawn.

#include <functional>

#include "guide/editor/guide_editor.hpp"
#include "guide/editor/ui/view_logic.hpp"
#include "shell/gui.hpp"

namespace kivo::guide::editor {

// This frame's keys, each press taken out of the input once read. Only
// Ctrl+S is read while a text field has the keyboard.
GuideKeys read_guide_keys();

// Ctrl+V in the picture being marked up, when it needs the clipboard read:
// handed to the host, which reads it off the UI thread, as in the standalone
// editor (a copied mark that needs no read is pasted by the editor's keys).
using PasteRoute = std::function<void()>;

// The guide editor's keyboard commands for one frame. While a picture is
// being marked up, Ctrl+S or Ctrl+Enter keeps it and every other key goes to
// the annotation editor (a resize or turn at work holds them back, and the
// frames go on until they have acted), a paste by way of `paste`; a notice
// from either is returned.
PanelOutcome handle_guide_keys(shell::Gui& gui, GuideEditor& editor, const PasteRoute& paste);

}  // namespace kivo::guide::editor
