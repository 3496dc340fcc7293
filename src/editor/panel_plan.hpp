#pragma once
// What the tools panel shows this frame: driven by the selected mark when one
// is selected, else by the current tool.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editor.hpp"

namespace kivo::editor {

// The label of a tool: palette caption, heading and tooltip.
std::string_view tool_label(Tool tool);

// The option rows, in the order the panel draws them.
enum class OptionRow : std::uint8_t { ShapeChoice, Width, FillShape, Text, Step, Stamp, Zoom, Tolerance, Blur };

struct PanelPlan {
    bool selection = false;  // a mark in range is selected
    bool colour = false;     // the colour section
    std::string heading;
    std::optional<std::string_view> help;
    std::vector<OptionRow> rows;
    std::string_view width_label;  // when rows hold Width
    bool rotation = false;         // the rotation row of a selected mark
    bool area_section = false;     // Marquee without a selection
};

PanelPlan plan_panel(const Editor& editor);

}  // namespace kivo::editor
