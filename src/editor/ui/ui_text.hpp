#pragma once
// Small text helpers the editor's panels share.

#include <imgui.h>

#include <string>
#include <string_view>

#include "core/utf8.hpp"
#include "shell/gui.hpp"
#include "theme/palette.hpp"

namespace kivo::editor::ui {

inline std::string glyph(char32_t code) {
    std::string s;
    append_utf8(s, code);
    return s;
}

inline ImVec2 text_box(ImFont* font, float size, std::string_view text) {
    return font->CalcTextSizeA(size, FLT_MAX, 0, text.data(), text.data() + text.size());
}

// Text at the cursor in one colour, laid out as an item.
inline void colored_text(std::string_view text, theme::Rgb colour) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour.u32());
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
}

// Text of a font family and size at the cursor, laid out as an item.
inline void font_text(shell::Gui& gui, std::string_view family, float size, std::string_view text, theme::Rgb colour) {
    ImGui::PushFont(gui.fonts().font(family, size));
    colored_text(text, colour);
    ImGui::PopFont();
}

inline void tooltip(std::string_view text) { ImGui::SetTooltip("%.*s", int(text.size()), text.data()); }

inline void space(float points) { ImGui::Dummy(ImVec2(0, points)); }

}  // namespace kivo::editor::ui
