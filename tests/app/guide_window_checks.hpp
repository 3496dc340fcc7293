#pragma once
// Readers of a main-window frame for the open guide's tests: its panels'
// windows, and the textures each drew.

#include <imgui.h>
#include <imgui_internal.h>

#include <set>
#include <string>
#include <string_view>

namespace kivo::app::testing {

// The last frame's window whose name holds `part` ("##item-left"), not one
// of its inner areas.
inline ImGuiWindow* panel_window(std::string_view part) {
    ImGuiWindow* found = nullptr;
    for (ImGuiWindow* w : GImGui->Windows) {
        const std::string_view name = w->Name;
        const auto at = name.find(part);
        if (at == std::string_view::npos || !w->Active) continue;
        // The panel itself: nothing after its own name's id.
        if (name.find('/', at + part.size()) == std::string_view::npos) found = w;
    }
    return found;
}

// The textures drawn by the windows whose names hold `owner`.
inline std::set<ImTextureID> drawn_textures(const ImDrawData* data, std::string_view owner) {
    std::set<ImTextureID> found;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        if (std::string_view(list->_OwnerName).find(owner) == std::string_view::npos) continue;
        for (const ImDrawCmd& cmd : list->CmdBuffer)
            if (!cmd.UserCallback && cmd.ElemCount > 0) found.insert(cmd.TextureId);
    }
    return found;
}

}  // namespace kivo::app::testing
