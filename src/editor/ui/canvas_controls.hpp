#pragma once
// Small figures the canvas paints itself: the two-colour dashed outline and
// the dark labels of sizes and angles.

#include <array>
#include <string_view>

#include <imgui.h>

#include "shell/fonts.hpp"

namespace kivo::editor {

inline constexpr ImU32 kAccent = IM_COL32(124, 92, 255, 255);
inline constexpr ImU32 kWhite = IM_COL32(255, 255, 255, 255);

// The closed path through four points: accent dashes of 6 with gaps of 4, then
// white dashes of 4 in those gaps; the pattern runs on round the corners.
void paint_dashed_quad(ImDrawList* list, const std::array<ImVec2, 4>& corners);
// White "medium" text at 12 points on a dark rounded box, its top-left at `pos`.
void paint_label(ImDrawList* list, shell::Fonts& fonts, ImVec2 pos, std::string_view text);
// The same label's text size, to place it.
ImVec2 label_text_size(shell::Fonts& fonts, std::string_view text);

}  // namespace kivo::editor
