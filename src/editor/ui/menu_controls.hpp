#pragma once
// Two controls painted with the toolkit's painter: the square turn button
// and the two-line menu row of the editor's menus.

#include <string_view>

#include "theme/widgets.hpp"

namespace kivo::shell {
class Gui;
}

namespace kivo::editor {

// A 270-degree circular arrow with a filled head, for the turn controls.
void turn_arrow_icon(ImDrawList* painter, ImVec2 centre, float radius, ImU32 colour, bool clockwise);

// 34 x 30 points with a turn arrow; the caller acts on a click.
theme::Response turn_button(shell::Gui& gui, bool clockwise, std::string_view tooltip);

// 250 x 42 points: a title over a subtitle; clickable only when enabled.
theme::Response menu_row(shell::Gui& gui, std::string_view title, std::string_view subtitle, bool enabled);

}  // namespace kivo::editor
