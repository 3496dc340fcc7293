#pragma once
// The editor's keys of one frame as plain flags, kept apart from the rules
// that apply them so that the editor can hold some back while it is busy.

#include <array>

#include "editor/tool.hpp"

namespace kivo::editor {

// What was pressed this frame. Letters count only without Ctrl; the toolkit
// has no clipboard events here, so cut, copy and paste are Ctrl+X, C and V.
struct EditorKeys {
    bool typing = false;        // a text box or number field has the keyboard
    bool pointer_held = false;  // any pointer button is down
    bool cut = false, copy = false, paste = false;
    bool redo = false;  // Ctrl+Shift+Z
    bool undo = false;  // Ctrl+Z
    bool save = false;  // Ctrl+S
    bool select_all = false;
    bool erase = false;  // Delete or Backspace
    bool eyedropper = false;  // I
    bool escape = false;
    std::array<bool, kToolCount> tools{};  // a tool's letter, by Tool value (R is Shape)
    bool ellipse = false;  // E
    bool fit = false;      // 0

    bool operator==(const EditorKeys&) const = default;
};

}  // namespace kivo::editor
