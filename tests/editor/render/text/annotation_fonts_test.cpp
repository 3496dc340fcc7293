/*
 * Pins the metrics, coverage and kerning of the two built-in fonts. choose_glyph maps a character
 * to a font and a glyph index, and font_of then gives the parsed font in which that index has
 * meaning; advances and outlines must be read from that same font. Expected values are in font
 * units, 1000 to the em, so replacing a font's data can change them.
 */
#include "editor/render/text/annotation_fonts.hpp"

#include <gtest/gtest.h>

namespace kivo::editor::render {
namespace {

TEST(BuiltinFonts, MetricsComeFromTheRightTables) {
    const ParsedFont& a = annotation_font();
    EXPECT_EQ(a.units_per_em(), 1000);
    EXPECT_EQ(a.ascender(), 932);
    EXPECT_EQ(a.descender(), -189);
    // The descender is negative, so a line takes 932 + 189 + 28 = 1149 units, or 114.9 pixels at
    // size 100.
    EXPECT_EQ(a.line_gap(), 28);
    const ParsedFont& h = hebrew_font();
    EXPECT_EQ(h.units_per_em(), 1000);
    EXPECT_EQ(h.ascender(), 1068);
    EXPECT_EQ(h.descender(), -292);
    EXPECT_EQ(h.line_gap(), 0);
    EXPECT_TRUE(a.has_kerning());
    EXPECT_FALSE(h.has_kerning());
}

TEST(GlyphChoice, PerCharacterByCoverage) {
    struct Case {
        char32_t c;
        TextFont font;
        bool missing;      // the annotation font's glyph 0
        int advance;       // font units, -1 to skip
        bool has_outline;
    } cases[] = {
        {U'A', TextFont::Annotation, false, 721, true},
        {U'\u05D0', TextFont::Hebrew, false, -1, true},
        {U'\u05B8', TextFont::Hebrew, false, 0, true},
        {U'\u200F', TextFont::Hebrew, false, 0, true},  // the packaged face draws a mark for it
        {U'\u202E', TextFont::Annotation, true, 500, true},
        {U'\u4E2D', TextFont::Annotation, true, 500, true},
        {U'\t', TextFont::Annotation, false, 240, false},
        {U'\r', TextFont::Annotation, false, 240, false},
        {U' ', TextFont::Annotation, false, 240, false},
    };
    for (const Case& c : cases) {
        const GlyphChoice g = choose_glyph(c.c);
        EXPECT_EQ(g.font, c.font) << std::hex << unsigned(c.c);
        // A character that neither font covers falls back to glyph 0 of the annotation font, which
        // still has an advance and an outline.
        EXPECT_EQ(g.glyph == 0, c.missing) << std::hex << unsigned(c.c);
        const ParsedFont& f = font_of(g.font);
        if (c.advance >= 0) {
            EXPECT_EQ(f.advance(g.glyph), c.advance) << std::hex << unsigned(c.c);
        }
        // A null outline means there is nothing to draw, as for spaces; a zero advance does not
        // imply it, since marks have ink.
        EXPECT_EQ(f.outline(g.glyph) != nullptr, c.has_outline) << std::hex << unsigned(c.c);
    }
}

TEST(Kerning, AnnotationFontPairs) {
    const ParsedFont& a = annotation_font();
    // Kerning is looked up by glyph index, so both indices must come from the font being asked.
    const auto A = a.glyph_index(U'A'), V = a.glyph_index(U'V'), o = a.glyph_index(U'o');
    EXPECT_EQ(a.kerning(A, V), -65);
    EXPECT_EQ(a.kerning(V, A), -65);  // read from the pair V, A, not inferred from A, V
    EXPECT_EQ(a.kerning(o, o), 0);
    const ParsedFont& h = hebrew_font();
    EXPECT_EQ(h.kerning(h.glyph_index(U'\u05D0'), h.glyph_index(U'\u05D1')), 0);
}

TEST(BuiltinFonts, MissingGlyphIsAHollowBox) {
    const GlyphOutline* box = annotation_font().outline(0);
    ASSERT_NE(box, nullptr);
    // The box leaves 100 of the glyph's 500-unit advance as space around it.
    EXPECT_EQ(box->x_max - box->x_min, 400);
    EXPECT_EQ(box->y_max - box->y_min, 750);
}

}  // namespace
}  // namespace kivo::editor::render
