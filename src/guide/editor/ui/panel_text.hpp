#pragma once
// Small layout helpers of the guide editor's panels.

#include <imgui.h>

#include <string_view>

#include "shell/gui.hpp"
#include "theme/palette.hpp"

namespace kivo::guide::editor::ui {

inline constexpr theme::Rgb kMuted{139, 147, 167};
inline constexpr theme::Rgb kHint{93, 100, 118};

// Text of a font family and size at the cursor, laid out as an item.
inline void text(shell::Gui& gui, std::string_view family, float size, std::string_view line, theme::Rgb colour,
                 bool wrap = false) {
    ImGui::PushFont(gui.fonts().font(family, size));
    ImGui::PushStyleColor(ImGuiCol_Text, colour.u32());
    if (wrap) ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(line.data(), line.data() + line.size());
    if (wrap) ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

// Text in the default family.
inline void text(shell::Gui& gui, float size, std::string_view line, theme::Rgb colour, bool wrap = false) {
    text(gui, shell::Fonts::kProportional, size, line, colour, wrap);
}

inline void tooltip(std::string_view line) { ImGui::SetTooltip("%.*s", int(line.size()), line.data()); }

inline void space(float points) { ImGui::Dummy(ImVec2(0, points)); }

}  // namespace kivo::guide::editor::ui
