#pragma once
// Plain text layout: lines split at line feeds, characters put into visual
// order with the bidirectional algorithm, one glyph per character, a pen
// advancing left to right with advances and kerning. No wrapping, no
// ligatures, no alignment.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/render/text/annotation_fonts.hpp"

namespace kivo::editor::render {

struct VisualChar {
    std::size_t char_index = 0;  // position in the line in logical order, in characters
    char32_t ch = 0;             // mirrored inside right-to-left runs
    bool rtl = false;
    bool operator==(const VisualChar&) const = default;
};

struct PlacedGlyph {
    TextFont font = TextFont::Annotation;
    std::size_t char_index = 0;
    std::uint16_t glyph = 0;
    float scale = 0.0f;  // the font's ascender-to-descender height in pixels, for x and y alike
    float x = 0.0f;      // pen position of the glyph's origin from the line's left edge
    float advance = 0.0f;
    char32_t ch = 0;
    bool rtl = false;
};

struct LineLayout {
    std::vector<PlacedGlyph> glyphs;  // visual order, left to right
    float width = 0.0f;
};

// Lines between line feeds: n line feeds give n + 1 lines.
std::vector<std::string_view> split_lines(std::string_view text);

std::vector<VisualChar> bidi_runs(std::string_view line);
LineLayout layout_line(std::string_view line, float size);
float line_height(float size);
// Ascent of the first line below the text's top.
float text_ascent(float size);
// Width of the widest line and height of all lines.
std::pair<float, float> measure_text(std::string_view text, float size);

}  // namespace kivo::editor::render
