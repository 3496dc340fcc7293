#pragma once
// The editor's live canvas: the picture's tiles at the view zoom with every
// mark painted on top, and the pointer turned into edits.

#include "editor/editor.hpp"
#include "shell/gui.hpp"

namespace kivo::editor {

// The view zoom changes by this factor per Ctrl+wheel notch (X11 has no pinch).
inline constexpr float kZoomPerNotch = 1.1f;
inline constexpr float kMinZoom = 0.02f;
inline constexpr float kMaxZoom = 16.0f;

// Once per frame while the editor is shown: refreshes the textures, fits or
// zooms the view, and runs the canvas inside a scroll area that fills the
// space left in the current window.
void show_canvas(shell::Gui& gui, Editor& e);
// The canvas itself, inside that scroll area; `width` and `height` are the picture's.
void canvas_interaction(shell::Gui& gui, Editor& e, float width, float height);
// The contents of the canvas's context menu, while it is open.
void canvas_menu(Editor& e);

}  // namespace kivo::editor
