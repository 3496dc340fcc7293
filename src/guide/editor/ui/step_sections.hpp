#pragma once
// The small pieces the side panel hosts: the recorded-action line, the step
// buttons, the page look and the share buttons. What only the application
// can do is written into the panel's outcome slot; the last write wins.

#include <cstddef>
#include <string>
#include <string_view>

#include "guide/editor/guide_editor.hpp"
#include "guide/editor/panel_outcome.hpp"
#include "guide/guide_doc.hpp"

namespace kivo::shell {
class Gui;
}

namespace kivo::guide::editor {

inline constexpr float kStepButtonSide = 34;

// "Recorded: click", "Recorded: typing, then Enter", …
std::string recorded_action_text(const Action& action);

// A mouse or keyboard glyph, then `text`, in the hint colour.
void recorded_action_line(shell::Gui& gui, std::string_view text, const Action& action);

// Move up, move down, duplicate and delete the step at `selection`.
void step_actions(shell::Gui& gui, std::size_t selection, GuideEditor& editor, std::size_t count, PanelOutcome& slot);

// The page options, the quality chooser and "Use for new guides".
void page_look_section(shell::Gui& gui, Style& style, PanelOutcome& slot);

// "Preview" and "Show file", each saving the guide first.
void share_section(shell::Gui& gui, PanelOutcome& slot, GuideEditor& editor);

}  // namespace kivo::guide::editor
