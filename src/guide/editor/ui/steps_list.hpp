#pragma once
// The guide editor's left panel: one row per step with its number, thumbnail,
// action and caption. A click selects, a drag reorders, a right click opens
// the row's menu.

#include <cstddef>
#include <optional>
#include <vector>

#include "guide/editor/guide_editor.hpp"
#include "guide/editor/ui/list_logic.hpp"
#include "shell/gui.hpp"

namespace kivo::guide::editor {

// Draws the list into the current window for one frame and applies what the
// user did; a deletion's notice is appended to `outcomes`.
void guide_steps_list(shell::Gui& gui, GuideEditor& editor, std::vector<PanelOutcome>& outcomes);

// The menu of row `row`, while it is open: a chosen enabled item goes to `choice`.
void step_context_menu(shell::Gui& gui, std::size_t row, std::size_t count,
                       std::optional<std::pair<std::size_t, MenuChoice>>& choice);

}  // namespace kivo::guide::editor
