#pragma once
// Reads the editor's keys of this frame from the toolkit.

#include "editor/keys.hpp"

namespace kivo::editor {

// The keys of the current toolkit context: a binding with Ctrl needs Ctrl, a
// letter needs it up; a focused text box or number field sets `typing`.
EditorKeys read_editor_keys();

// The per-frame call of the host: reads the keys and applies them.
std::optional<Notice> handle_keys_and_clipboard(Editor& editor, const Waker& wake = {});

}  // namespace kivo::editor
