#pragma once
// Placing popups that hang from a control so that they stay on the window:
// ImGui keeps a popup inside the display only when it places it itself.

#include <imgui.h>

#include "shell/gui.hpp"

namespace kivo::theme {

// The top-left corner for a popup of `size` wanted at `corner`, moved left
// and up as far as it must to end inside `display`, never past its top-left.
ImVec2 keep_inside(ImVec2 corner, ImVec2 size, ImVec2 display);

// Before BeginPopup(id): puts the popup's top-left corner at `corner`, or,
// with `right_aligned`, its top-right corner there; either way kept inside
// the display with the size the popup had the frame before.
void next_popup_at(shell::Gui& gui, const char* id, ImVec2 corner, bool right_aligned = false);
// Inside the popup, before EndPopup: keeps its size for the next frame.
void remember_popup_size(shell::Gui& gui, const char* id);

// A popup that hangs from a control: a click on the control opens it, the
// next closes it; it is placed at `corner` as next_popup_at says and, while
// open, shows `contents`.
template <typename Contents>
void toggled_popup(shell::Gui& gui, const char* id, bool clicked, ImVec2 corner, Contents contents,
                   bool right_aligned = false) {
    if (clicked) {
        if (ImGui::IsPopupOpen(id)) ImGui::CloseCurrentPopup();
        else ImGui::OpenPopup(id);
    }
    next_popup_at(gui, id, corner, right_aligned);
    if (!ImGui::BeginPopup(id)) return;
    contents();
    remember_popup_size(gui, id);
    ImGui::EndPopup();
}

}  // namespace kivo::theme
