#pragma once
// The sixteen editor tools, their stored names, and which tool edits a mark.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "editor/model/kind.hpp"

namespace kivo::editor {

enum class Tool : std::uint8_t {
    Select, Marquee, Arrow, Line, Shape, Pen, Highlight, Text, Step, Stamp, Magnify, Blur, Spotlight, Fill,
    Eraser, Crop,
};
inline constexpr std::size_t kToolCount = 16;

// The names the settings key "editor_tool" stores, in value order.
inline constexpr std::array<std::string_view, kToolCount> kToolNames = {
    "Select", "Marquee", "Arrow", "Line", "Shape", "Pen", "Highlight", "Text",
    "Step", "Stamp", "Magnify", "Blur", "Spotlight", "Fill", "Eraser", "Crop",
};

std::string_view tool_name(Tool tool);
// A stored name: "Rect" and "Ellipse" (older names) mean Shape; anything else
// must equal a name exactly. None for an unknown name.
std::optional<Tool> tool_from_name(std::string_view name);
// The tool whose option rows edit a mark of this kind; none for a pasted picture.
std::optional<Tool> tool_for_kind(model::Kind::Tag tag);

}  // namespace kivo::editor
