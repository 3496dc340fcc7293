#pragma once
// The editor's keyboard shortcuts and clipboard commands, once per frame. The
// keys of a frame arrive as plain flags (read from the toolkit by
// editor/ui/editor_keys.hpp), so the rules here run without a toolkit.

#include <array>

#include "editor/editor.hpp"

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
};

// The letter of each tool, by Tool value.
inline constexpr std::array<char, kToolCount> kToolKeys = {'V', 'G', 'A', 'L', 'R', 'P', 'H', 'T',
                                                           'N', 'K', 'M', 'B', 'S', 'F', 'X', 'C'};

// Applies the frame's keys in their fixed order and returns at most one
// notice; a notice left in `editor.notice` shows when no key made one. Ctrl+S
// asks the host for a background save (`save_requested`); its notice comes
// when the save ends.
Notice handle_keys_and_clipboard(Editor& editor, const EditorKeys& keys);

}  // namespace kivo::editor
