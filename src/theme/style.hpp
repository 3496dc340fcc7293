#pragma once
// The ImGui style: palette, spacing and widget looks, and the five named
// text styles.

#include <imgui.h>

#include <string_view>

namespace kivo::theme {

enum class TextStyle { Small, Body, Monospace, Button, Heading };

struct TextStyleFont {
    float size;  // points
    std::string_view family;
};

TextStyleFont text_style(TextStyle style);

// Layout sizes that ImGui's style record has no field for.
inline constexpr float kInteractRowHeight = 30;
inline constexpr float kSliderWidth = 160;

// Writes the program's look into `style`; fields not named keep their values.
void apply_style(ImGuiStyle& style);

}  // namespace kivo::theme
