#pragma once
// The editor's keyboard shortcuts and clipboard commands, once per frame. The
// keys of a frame arrive as plain flags (read from the toolkit by
// editor/ui/editor_keys.hpp), so the rules here run without a toolkit.

#include <array>

#include "editor/editor.hpp"
#include "editor/key_flags.hpp"

namespace kivo::editor {


// The letter of each tool, by Tool value.
inline constexpr std::array<char, kToolCount> kToolKeys = {'V', 'G', 'A', 'L', 'R', 'P', 'H', 'T',
                                                           'N', 'K', 'M', 'B', 'S', 'F', 'X', 'C'};

// Applies the frame's keys in their fixed order and returns at most one
// notice; a notice left in `editor.notice` shows when no key made one. Ctrl+S
// asks the host for a background save (`save_requested`); its notice comes
// when the save ends. Ctrl+V pastes a copied mark at once when that needs no
// read of the clipboard, and otherwise asks the host to read the clipboard
// on a worker (`paste_requested`), after the copy of a mark still at work,
// whose worker asks for a frame with `wake` when it is done.
std::optional<Notice> handle_keys_and_clipboard(Editor& editor, const EditorKeys& keys, const Waker& wake);

// While a resize or turn is at work, or a paste waits for a mark's copy, the
// keys that would change the marks or the picture are held back (Ctrl+S and
// 0 act at once), and once it has landed they act in their order, one
// frame's keys a frame, as they would had the frame waited for the work. Returns this frame's keys
// to apply; while keys are still held the host asks for another frame.
EditorKeys hold_keys_while_busy(Editor& editor, const EditorKeys& keys);

}  // namespace kivo::editor
