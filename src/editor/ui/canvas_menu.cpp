// The canvas's context menu: flattening, the area's cut, copy and delete, and
// deleting the mark that was clicked.

#include <imgui.h>

#include "editor/canvas_gestures.hpp"
#include "editor/ui/canvas.hpp"

namespace kivo::editor {

namespace {

struct ItemLook {
    const char* label;
    const char* hover;  // may be null
    bool red;
};

// Separator has no case of its own because canvas_menu() draws it before asking for a look; any
// action not listed gets an empty label.
ItemLook look(MenuAction action) {
    switch (action) {
        case MenuAction::FlattenImage:
            return {"Flatten image",
                    "Merge this picture, and the marks under it, into the screenshot so blur, fill and the other "
                    "pixel tools work on it",
                    false};
        case MenuAction::CutArea: return {"Cut area", nullptr, false};
        case MenuAction::CopyArea: return {"Copy area", nullptr, false};
        case MenuAction::DeleteArea: return {"Delete area", nullptr, true};
        case MenuAction::FlattenAll: return {"Flatten all", "Merge every mark into the screenshot", false};
        case MenuAction::Delete: return {"Delete", nullptr, true};
        default: return {"", nullptr, false};
    }
}

}  // namespace

void canvas_menu(Editor& e) {
    // An invisible item of no height that keeps the menu at least 200 points wide, however short
    // its labels.
    ImGui::Dummy({200, 0});
    std::optional<MenuAction> chosen;
    for (const MenuItem& item : canvas_menu_items(e)) {
        if (item.action == MenuAction::Separator) {
            ImGui::Separator();
            continue;
        }
        const ItemLook l = look(item.action);
        if (l.red) ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(255 / 255.0f, 84 / 255.0f, 104 / 255.0f, 1.0f));
        // The click is only noted here and applied after the loop, so the editor does not change
        // while its items are still being drawn.
        if (ImGui::MenuItem(l.label, nullptr, false, item.enabled)) chosen = item.action;
        // Popped under the same condition as the push to keep ImGui's style stack balanced, and
        // before the tooltip so that its text is not red.
        if (l.red) ImGui::PopStyleColor();
        // A disabled item still explains itself on hover.
        if (l.hover && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", l.hover);
    }
    if (chosen) apply_menu_action(e, *chosen);
}

}  // namespace kivo::editor
