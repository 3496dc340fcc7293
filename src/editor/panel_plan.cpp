/*
 * Decides from the editor's state what the tools panel shows, without changing the editor. A
 * selected mark takes precedence over the current tool: its kind is mapped back to a tool, and
 * both paths then draw their colour, help and option rows from the one table in rows_for. Rotation
 * comes from the mark's kind alone. The width row of a filled shape is dropped last, so the rule
 * covers both paths.
 */
#include "editor/panel_plan.hpp"

#include <array>

namespace kivo::editor {

using model::BlurStyle;
using Tag = model::Kind::Tag;

namespace {

// Indexed by the numeric value of Tool in tool_label, so the order here must follow the enum.
constexpr std::array<std::string_view, kToolCount> kLabels = {
    "Select & move", "Select area", "Arrow",      "Line",      "Shape",   "Pen",  "Highlighter", "Text & callout",
    "Step number",   "Stamp",       "Magnifier",  "Blur",      "Spotlight", "Fill", "Eraser",      "Crop",
};

std::string_view blur_help(BlurStyle style) {
    return style == BlurStyle::Pixelate ? "Drag over anything private to pixelate it."
                                        : "Drag over anything private to blur it.";
}

// What a drawing tool (or the tool of a selected kind) shows besides its heading.
struct ToolRows {
    // rows_for fills these by position, so reordering the fields means reordering each of its
    // returns.
    bool colour = false;
    std::optional<std::string_view> help;
    std::vector<OptionRow> rows;
    std::string_view width_label;
};

ToolRows rows_for(Tool tool, BlurStyle blur_style) {
    using R = OptionRow;
    // There is no default case, so a compiler that checks switches over enums can point out a tool
    // without rows. A value outside the cases gets the empty result below.
    switch (tool) {
        case Tool::Select: return {false, "Click a mark to see and change its properties.", {}, {}};
        case Tool::Marquee:
            return {false, "Drag over part of the picture, then drag it somewhere else, or cut, copy or delete it.", {}, {}};
        case Tool::Arrow:
        case Tool::Line:
        case Tool::Pen: return {true, std::nullopt, {R::Width}, "Line width"};
        case Tool::Shape: return {true, std::nullopt, {R::ShapeChoice, R::Width, R::FillShape}, "Line width"};
        case Tool::Highlight: return {true, std::nullopt, {R::Width}, "Thickness"};
        case Tool::Text: return {true, std::nullopt, {R::Text}, {}};
        case Tool::Step: return {true, std::nullopt, {R::Step}, {}};
        case Tool::Stamp: return {true, std::nullopt, {R::Stamp}, {}};
        case Tool::Magnify: return {true, std::nullopt, {R::Width, R::Zoom}, "Ring width"};
        case Tool::Blur: return {false, blur_help(blur_style), {R::Blur}, {}};
        case Tool::Spotlight: return {false, "Drag around what matters; the rest is dimmed.", {}, {}};
        case Tool::Fill: return {true, "Click an area to flood it with the color.", {R::Tolerance}, {}};
        case Tool::Eraser: return {false, "Click or drag over marks to remove them.", {R::Width}, "Eraser size"};
        case Tool::Crop: return {false, "Drag over the area to keep.", {}, {}};
    }
    return {};
}

// Kinds not listed get the row, so a new kind that can't be turned has to be added here.
bool has_rotation_row(Tag tag) {
    switch (tag) {
        case Tag::Step:
        case Tag::Blur:
        case Tag::Spotlight:
        case Tag::Magnify:
        case Tag::Fill: return false;
        default: return true;
    }
}

}  // namespace

std::string_view tool_label(Tool tool) { return kLabels[std::size_t(tool)]; }

PanelPlan plan_panel(const Editor& e) {
    PanelPlan plan;
    std::optional<Tool> rows_tool = e.tool;
    if (e.selected_in_range()) {
        plan.selection = true;
        const Annotation& mark = e.annotations[*e.selected];
        const Tag tag = mark.kind.tag();
        rows_tool = tool_for_kind(tag);
        plan.rotation = has_rotation_row(tag);
        // A kind that no tool draws has no rows to borrow; the plan leaves with its heading, the
        // selection mark and the rotation choice already made.
        if (!rows_tool) {
            plan.heading = "Image · selection";
            return plan;
        }
        // The help text follows the editor's blur setting, not the style stored in the selected
        // mark.
        ToolRows rows = rows_for(*rows_tool, e.blur_style);
        plan.heading = std::string(tool_label(*rows_tool)) + " · selection";
        plan.colour = rows.colour;
        plan.help = rows.help;
        plan.rows = std::move(rows.rows);
        plan.width_label = rows.width_label;
    } else {
        ToolRows rows = rows_for(e.tool, e.blur_style);
        plan.heading = std::string(tool_label(e.tool));
        plan.colour = rows.colour;
        plan.help = rows.help;
        plan.rows = std::move(rows.rows);
        plan.width_label = rows.width_label;
        // Set only on this path, so a selected mark hides the area section even while the Marquee
        // tool is active.
        plan.area_section = e.tool == Tool::Marquee;
    }
    // A filled shape has no outline, so no width to set.
    if (rows_tool == Tool::Shape && e.filled) std::erase(plan.rows, OptionRow::Width);
    return plan;
}

}  // namespace kivo::editor
