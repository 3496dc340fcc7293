#pragma once
// Items of one row, each centred on the current window's vertical middle.

#include <imgui.h>

namespace kivo::player {

// Moves the cursor down or up so that an item of `height` drawn next sits
// centred on the window's middle.
inline void centre_next(float height) {
    const float middle = ImGui::GetWindowPos().y + ImGui::GetWindowHeight() / 2;
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, middle - height / 2));
}

// After an item: the next one goes to its right.
inline void then_right(float gap = -1) { ImGui::SameLine(0, gap); }

}  // namespace kivo::player
