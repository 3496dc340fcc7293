#pragma once
// The Settings window's own pieces shared by its tabs' files.

#include <algorithm>
#include <string_view>

#include <imgui.h>

#include "theme/style.hpp"

namespace kivo::shell {
class Gui;
}

namespace kivo::app {

// A row with `label` at the left, in the current text colour, and a control
// of `width` x `height` drawn by `control` against the right edge, centred
// vertically.
template <typename Control>
void setting_row(std::string_view label, float width, float height, Control control) {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float full = ImGui::GetContentRegionAvail().x;
    const float row = std::max(theme::kInteractRowHeight, height);
    ImGui::Dummy(ImVec2(full, row));
    const ImVec2 after = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddText(ImVec2(origin.x, origin.y + (row - ImGui::GetTextLineHeight()) / 2),
                                        ImGui::GetColorU32(ImGuiCol_Text), label.data(), label.data() + label.size());
    ImGui::SetCursorScreenPos(ImVec2(origin.x + full - width, origin.y + (row - height) / 2));
    control();
    ImGui::SetCursorScreenPos(after);
}

}  // namespace kivo::app
