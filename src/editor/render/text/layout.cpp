/*
 * Turns UTF-8 text into positioned glyphs and measures the result. Text is split at newlines, each
 * line is put into visual order, and a pen then walks it from left to right, choosing a font for
 * each character and adding kerning and advances. Measuring runs the same layout, so widths agree
 * with what is drawn. Line spacing and ascent come from the annotation font alone, whatever fonts
 * the glyphs of a line use.
 */
#include "editor/render/text/layout.hpp"

#include <fribidi.h>

#include <algorithm>
#include <cmath>

#include "core/utf8.hpp"
#include "editor/render/text/measure_memo.hpp"

namespace kivo::editor::render {

namespace {

// Only characters in these ranges send a line through FriBidi; any other line keeps its logical
// order.
bool needs_bidi(char32_t c) { return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFEFF); }

// A bracket in a right-to-left run has to face the other way once the run is reversed. Characters
// not listed here are returned unchanged.
char32_t mirror(char32_t c) {
    switch (c) {
    case '(': return ')';
    case ')': return '(';
    case '<': return '>';
    case '>': return '<';
    case '[': return ']';
    case ']': return '[';
    case '{': return '}';
    case '}': return '{';
    default: return c;
    }
}

// Visual order of one paragraph (logical positions from..to of the line).
void order_paragraph(const std::u32string& chars, std::size_t from, std::size_t to, std::vector<VisualChar>& out) {
    const auto len = FriBidiStrIndex(to - from);
    const auto* str = reinterpret_cast<const FriBidiChar*>(chars.data() + from);
    const auto n = static_cast<std::size_t>(len);
    std::vector<FriBidiCharType> types(n);
    std::vector<FriBidiBracketType> brackets(n);
    std::vector<FriBidiLevel> levels(n);
    std::vector<FriBidiStrIndex> map(n);
    fribidi_get_bidi_types(str, len, types.data());
    fribidi_get_bracket_types(str, len, types.data(), brackets.data());
    // A neutral start lets FriBidi take the direction from the paragraph's first strong character.
    // The call below writes the resolved direction back to dir, which the reordering then uses.
    FriBidiParType dir = FRIBIDI_PAR_ON;
    // FriBidi returns 0 on failure; the characters then stay in logical order, so no text is lost.
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), len, &dir, levels.data()) == 0) {
        for (std::size_t i = from; i < to; ++i) out.push_back({i, chars[i], false});
        return;
    }
    // fribidi_reorder_line() permutes the map it is given, so the map must start as the identity
    // to end up holding logical positions.
    for (FriBidiStrIndex i = 0; i < len; ++i) map[std::size_t(i)] = i;
    // No flags: plain rule L2 reordering, marks stay where the runs put them.
    if (fribidi_reorder_line(0, types.data(), len, 0, dir, levels.data(), nullptr, map.data()) == 0) {
        for (std::size_t i = from; i < to; ++i) out.push_back({i, chars[i], false});
        return;
    }
    for (FriBidiStrIndex v = 0; v < len; ++v) {
        // The map goes from visual to logical. For a Latin letter followed by two Hebrew ones it
        // is {0, 2, 1}.
        const auto logical = std::size_t(map[std::size_t(v)]);
        const bool rtl = levels[logical] & 1;  // levels stay in logical order
        const char32_t c = chars[from + logical];
        out.push_back({from + logical, rtl ? mirror(c) : c, rtl});
    }
}

}  // namespace

// n newlines give n + 1 lines, so empty text is one empty line and a trailing newline adds
// another. The views point into text and must not outlive it.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    lines.push_back(text.substr(start));
    return lines;
}

std::vector<VisualChar> bidi_runs(std::string_view line) {
    // Positions from here on count decoded characters, not bytes, and that is what char_index
    // holds.
    const std::u32string chars = decode_utf8(line);
    std::vector<VisualChar> out;
    out.reserve(chars.size());
    if (std::none_of(chars.begin(), chars.end(), needs_bidi)) {
        for (std::size_t i = 0; i < chars.size(); ++i) out.push_back({i, chars[i], false});
        return out;
    }
    // Paragraphs end after each paragraph separator and are ordered one after another.
    std::size_t from = 0;
    for (std::size_t i = 0; i < chars.size(); ++i)
        if (fribidi_get_bidi_type(FriBidiChar(chars[i])) == FRIBIDI_TYPE_BS) {
            // The separator belongs to the paragraph it ends, hence i + 1.
            order_paragraph(chars, from, i + 1, out);
            from = i + 1;
        }
    if (from < chars.size()) order_paragraph(chars, from, chars.size(), out);
    return out;
}

LineLayout layout_line(std::string_view line, float size) {
    LineLayout out;
    const std::vector<VisualChar> chars = bidi_runs(line);
    out.glyphs.reserve(chars.size());
    float pen = 0.0f;
    const PlacedGlyph* previous = nullptr;
    for (const VisualChar& vc : chars) {
        const GlyphChoice choice = choose_glyph(vc.ch);
        const ParsedFont& f = font_of(choice.font);
        const float k = size / float(f.units_per_em());
        // Glyph numbers only mean something within one font, so a change of font gets no kerning.
        // Pairs are taken in visual order, and the adjustment moves the pen before this glyph is
        // placed, leaving the previous advance as it was.
        if (previous && previous->font == choice.font) pen += float(f.kerning(previous->glyph, choice.glyph)) * k;
        PlacedGlyph g;
        g.font = choice.font;
        g.char_index = vc.char_index;
        g.glyph = choice.glyph;
        g.scale = float(f.ascender() - f.descender()) * size / float(f.units_per_em());
        g.x = pen;
        g.advance = float(f.advance(choice.glyph)) * k;
        g.ch = vc.ch;
        g.rtl = vc.rtl;
        out.glyphs.push_back(g);
        // Taken anew after each push_back() and read before the next one, so it does not dangle if
        // the vector grows.
        previous = &out.glyphs.back();
        pen += g.advance;
    }
    out.width = pen;
    return out;
}

// Works out to (ascender - descender + line gap) * size / units per em. With 900, -300, a gap of
// 100, 1000 units and size 20, h is 24, the gap adds 2 and the result is 26.
float line_height(float size) {
    const ParsedFont& f = annotation_font();
    const float a_d = float(f.ascender() - f.descender());
    const float h = a_d * size / float(f.units_per_em());
    return h + float(f.line_gap()) * h / a_d;
}

float text_ascent(float size) {
    const ParsedFont& f = annotation_font();
    return float(f.ascender()) * size / float(f.units_per_em());
}

namespace {

TextExtent measure_lines(std::string_view text, float size) {
    const auto lines = split_lines(text);
    float width = 0.0f;
    for (std::string_view line : lines) {
        const float w = layout_line(line, size).width;
        if (!std::isnan(w)) width = std::max(width, w);
    }
    // Every line counts towards the height, empty ones included, so a trailing newline makes the
    // text one line taller.
    return {width, line_height(size) * float(lines.size())};
}

// Shorter texts lay out faster than a lookup among long ones.
constexpr std::size_t kRememberedFrom = 4096;
// Several long marks on one picture each keep their size.
constexpr std::size_t kRememberedTexts = 8;

}  // namespace

std::pair<float, float> measure_text(std::string_view text, float size) {
    // The threshold is in bytes. Shorter texts never reach the memo, so they do not push out the
    // long ones it holds.
    if (text.size() < kRememberedFrom) return measure_lines(text, size);
    // Per thread: the save worker measures while the UI thread does.
    thread_local MeasureMemo memo(measure_lines, kRememberedTexts);
    return memo(text, size);
}

}  // namespace kivo::editor::render
