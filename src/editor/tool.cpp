/*
 * Converts between tools, their stored names and the kinds of mark they edit. Names and enum
 * values are matched by position in kToolNames, so the two lists must keep the same order.
 */
#include "editor/tool.hpp"

#include <algorithm>

namespace kivo::editor {

using Tag = model::Kind::Tag;

std::string_view tool_name(Tool tool) { return kToolNames[std::size_t(tool)]; }

std::optional<Tool> tool_from_name(std::string_view name) {
    if (name == "Rect" || name == "Ellipse") return Tool::Shape;
    const auto found = std::ranges::find(kToolNames, name);
    if (found == kToolNames.end()) return std::nullopt;
    // The index is the enum value: "Blur" is found at 11, which is Tool::Blur.
    return Tool(found - kToolNames.begin());
}

std::optional<Tool> tool_for_kind(Tag tag) {
    switch (tag) {
        case Tag::Arrow: return Tool::Arrow;
        case Tag::Line: return Tool::Line;
        case Tag::Rect:
        case Tag::Ellipse: return Tool::Shape;
        case Tag::Pen: return Tool::Pen;
        case Tag::Highlight: return Tool::Highlight;
        case Tag::Text: return Tool::Text;
        case Tag::Step: return Tool::Step;
        case Tag::Blur: return Tool::Blur;
        case Tag::Spotlight: return Tool::Spotlight;
        case Tag::Magnify: return Tool::Magnify;
        case Tag::Stamp: return Tool::Stamp;
        case Tag::Fill: return Tool::Fill;
        case Tag::Image: return std::nullopt;
    }
    // Reached only by a value outside the listed kinds; without a default case, compilers can warn
    // when a new kind is not handled.
    return std::nullopt;
}

}  // namespace kivo::editor
