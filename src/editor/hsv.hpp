#pragma once
// Hue, saturation and value as the colour controls show them: hue and
// saturation from the linear-light channels, value in the sRGB domain. Also
// the hexadecimal colour texts of the colour row.

#include <optional>
#include <string>
#include <string_view>

#include "editor/color.hpp"

namespace kivo::editor {

struct Hsv {
    float h = 0.0f, s = 0.0f, v = 0.0f;  // each 0..1; red is hue 0
};

Hsv to_hsv(Straight c);        // alpha takes no part
Straight from_hsv(Hsv hsv);    // opaque; any hue wraps into 0..1
// Whether a colour has a hue worth keeping (neither grey nor black).
inline bool has_hue(const Hsv& hsv) { return hsv.s > 0.01f && hsv.v > 0.01f; }

// "#RRGGBB" of a colour's red, green and blue bytes, upper case.
std::string hex_text(Straight c);

struct HexColor {
    Straight color;
    bool short_form = false;  // three digits (F80 is FF8800)
};
// Blanks at both ends and any leading '#' are ignored; six or three
// hexadecimal digits give an opaque colour, anything else none.
std::optional<HexColor> parse_hex_color(std::string_view text);

}  // namespace kivo::editor
