#pragma once
// Typing into a Text mark on the canvas: an invisible multi-line text input
// bound to the mark's text, while the canvas paints the text, its selection
// and its caret with the renderer's own layout.

#include "editor/editor.hpp"
#include "editor/ui/painter.hpp"

namespace kivo::editor {

// Once per frame, last in the canvas's painting, while a mark is being edited.
void edit_text_on_canvas(Editor& e, Painter& painter, const Mapping& map);

}  // namespace kivo::editor
