#pragma once
// The two fonts annotation text is drawn with, parsed once per process and
// then shared read-only by every thread: the annotation font (Ubuntu Bold)
// for every character it has, the Hebrew font (Noto Sans Hebrew) for the rest.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace kivo::editor::render {

enum class TextFont : std::uint8_t { Annotation = 0, Hebrew = 1 };

// One piece of a glyph outline in font units, y up.
struct OutlineSegment {
    enum Type : std::uint8_t { Line, Quad, Cubic } type;
    float x0, y0, x1, y1, x2, y2, x3, y3;  // end points and controls as the type needs
};

struct GlyphOutline {
    std::vector<OutlineSegment> segments;  // closed contours
    std::int32_t x_min, y_min, x_max, y_max;
};

class KernTable;

class ParsedFont {
public:
    ParsedFont(std::span<const std::uint8_t> bytes, bool kern_from_gpos, const char* what);
    ~ParsedFont();
    ParsedFont(const ParsedFont&) = delete;
    ParsedFont& operator=(const ParsedFont&) = delete;

    std::uint16_t units_per_em() const { return units_per_em_; }
    std::int16_t ascender() const { return ascender_; }
    std::int16_t descender() const { return descender_; }
    std::int16_t line_gap() const { return line_gap_; }

    std::uint16_t glyph_index(char32_t c) const;
    std::uint16_t advance(std::uint16_t glyph) const;
    std::int16_t kerning(std::uint16_t left, std::uint16_t right) const;
    // None for an empty glyph such as the space.
    const GlyphOutline* outline(std::uint16_t glyph) const;
    std::size_t glyph_count() const { return advances_.size(); }
    bool has_kerning() const;

private:
    std::uint16_t units_per_em_ = 1000;
    std::int16_t ascender_ = 0, descender_ = 0, line_gap_ = 0;
    std::unordered_map<char32_t, std::uint16_t> cmap_;
    std::vector<std::uint16_t> advances_;
    std::vector<std::optional<GlyphOutline>> outlines_;
    std::unique_ptr<KernTable> kern_;
};

const ParsedFont& annotation_font();
const ParsedFont& hebrew_font();
const ParsedFont& font_of(TextFont f);

struct GlyphChoice {
    TextFont font;
    std::uint16_t glyph;
};
// The annotation font when it maps the character, else the Hebrew font when
// it does, else the annotation font's missing-glyph box.
GlyphChoice choose_glyph(char32_t c);

}  // namespace kivo::editor::render
