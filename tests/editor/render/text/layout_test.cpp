#include "editor/render/text/layout.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace kivo::editor::render {
namespace {

constexpr char32_t kAlef = U'\u05D0', kBet = U'\u05D1', kGimel = U'\u05D2', kDalet = U'\u05D3';

std::u32string visual(std::string_view line) {
    std::u32string out;
    for (const VisualChar& c : bidi_runs(line)) out += c.ch;
    return out;
}

TEST(Measure, LinesAndHeights) {
    EXPECT_NEAR(line_height(100), 114.9f, 1e-3);
    EXPECT_NEAR(text_ascent(100), 93.2f, 1e-3);
    struct Case {
        const char* text;
        float w, h;
    } cases[] = {
        {"", 0, 114.9f},
        {"\n", 0, 229.8f},
        {"AV", 137.8f, 114.9f},      // 72.1 + 72.2 - 6.5
        {"AV\nA", 137.8f, 229.8f},
        {"A\r\nA", 72.1f + 24, 229.8f},  // the carriage return stays in its line as a space-wide glyph
        {"\t", 24, 114.9f},
    };
    for (const Case& c : cases) {
        const auto [w, h] = measure_text(c.text, 100);
        EXPECT_NEAR(w, c.w, 0.01) << c.text;
        EXPECT_NEAR(h, c.h, 0.01) << c.text;
    }
}

TEST(Bidi, LatinTextKeepsOrderOnTheFastPath) {
    const auto runs = bidi_runs("a\u200Fb\u202E");
    ASSERT_EQ(runs.size(), 4u);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].char_index, i);
        EXPECT_FALSE(runs[i].rtl);
    }
    EXPECT_EQ(visual("(a)"), U"(a)");
}

TEST(Bidi, VisualOrderOfMixedLines) {
    struct Case {
        std::u32string logical;
        std::u32string want;
    } cases[] = {
        // A Hebrew word inside Latin text is reversed.
        {std::u32string(U"ab ") + kAlef + kBet + U" cd", std::u32string(U"ab ") + kBet + kAlef + U" cd"},
        // A right-to-left paragraph: words in reverse, the Latin word in its own order.
        {std::u32string{kAlef, kBet, U' ', U'x', U'y', U' ', kGimel, kDalet},
         std::u32string{kDalet, kGimel, U' ', U'x', U'y', U' ', kBet, kAlef}},
        // Brackets are swapped so that they still enclose bet.
        {std::u32string{kAlef, U'(', kBet, U')', kGimel}, std::u32string{kGimel, U'(', kBet, U')', kAlef}},
        // Digits keep their order.
        {std::u32string{kAlef, U' ', U'1', U'2', U'3'}, std::u32string{U'1', U'2', U'3', U' ', kAlef}},
    };
    for (const Case& c : cases) {
        std::string utf8;
        for (char32_t ch : c.logical) {
            if (ch < 0x80) {
                utf8 += char(ch);
            } else {
                utf8 += char(0xC0 | (ch >> 6));
                utf8 += char(0x80 | (ch & 0x3F));
            }
        }
        EXPECT_EQ(visual(utf8), c.want);
    }
}

TEST(Bidi, EveryBracketIsMirroredInARightToLeftRun) {
    // alef, opening, bet, closing, gimel: shown reversed with each bracket mirrored, so that they still enclose bet.
    for (const auto& [open, close] : {std::pair{U'(', U')'}, {U'[', U']'}, {U'{', U'}'}, {U'<', U'>'}}) {
        std::string logical = "\u05D0";
        logical += char(open);
        logical += "\u05D1";
        logical += char(close);
        logical += "\u05D2";
        EXPECT_EQ(visual(logical), (std::u32string{kGimel, open, kBet, close, kAlef})) << char(open) << char(close);
        // And each alone between right-to-left letters turns into its partner.
        for (const auto& [alone, shown] : {std::pair{open, close}, {close, open}}) {
            std::string one = "\u05D0";
            one += char(alone);
            one += "\u05D1";
            EXPECT_EQ(visual(one), (std::u32string{kBet, shown, kAlef})) << char(alone);
        }
    }
}

TEST(Bidi, LatinRunInsideAHebrewParagraphKeepsItsBrackets) {
    // "alef bet abc (1)": the Latin run with its bracketed digit stays left to right, unmirrored.
    const auto runs = bidi_runs("\u05D0\u05D1 abc (1)");
    std::u32string chars;
    std::vector<bool> rtl;
    for (const auto& r : runs) chars += r.ch, rtl.push_back(r.rtl);
    EXPECT_EQ(chars, std::u32string(U"abc (1) ") + kBet + kAlef);
    EXPECT_EQ(rtl, (std::vector<bool>{false, false, false, false, false, false, false, true, true, true}));
}

TEST(Bidi, CharIndicesCountCharactersAndFlagRightToLeft) {
    const auto runs = bidi_runs("\u05D0\u05D1\u05D2");
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].char_index, 2u);
    EXPECT_EQ(runs[1].char_index, 1u);
    EXPECT_EQ(runs[2].char_index, 0u);
    for (const auto& r : runs) EXPECT_TRUE(r.rtl);
}

TEST(Layout, KerningOnlyWithinTheAnnotationFont) {
    // "AV" kerns; an A between Hebrew letters kerns with neither neighbour.
    const LineLayout av = layout_line("AV", 100);
    ASSERT_EQ(av.glyphs.size(), 2u);
    EXPECT_NEAR(av.glyphs[1].x, 72.1f - 6.5f, 1e-3);
    EXPECT_NEAR(av.glyphs[0].scale, 112.1f, 1e-3);

    const LineLayout mixed = layout_line("\u05D0V\u05D1", 100);
    ASSERT_EQ(mixed.glyphs.size(), 3u);
    float pen = 0;
    for (const PlacedGlyph& g : mixed.glyphs) {
        EXPECT_FLOAT_EQ(g.x, pen);
        pen += g.advance;
    }
    EXPECT_FLOAT_EQ(mixed.width, pen);
    EXPECT_EQ(mixed.glyphs[1].font, TextFont::Annotation);
    EXPECT_EQ(mixed.glyphs[0].font, TextFont::Hebrew);
    EXPECT_NEAR(mixed.glyphs[0].scale, 136.0f, 1e-3);
}

TEST(Layout, MissingCharactersAdvanceHalfAnEm) {
    const LineLayout l = layout_line("\u4E2D", 40);
    ASSERT_EQ(l.glyphs.size(), 1u);
    EXPECT_EQ(l.glyphs[0].glyph, 0);
    EXPECT_FLOAT_EQ(l.width, 20.0f);
}

TEST(Layout, ConcurrentFirstUseAgrees) {
    std::pair<float, float> a, b;
    std::thread t1([&] { a = measure_text("Hello \u05D0\u05D1", 33); });
    std::thread t2([&] { b = measure_text("Hello \u05D0\u05D1", 33); });
    t1.join();
    t2.join();
    EXPECT_EQ(a, b);
    EXPECT_GT(a.first, 0);
}

}  // namespace
}  // namespace kivo::editor::render
