/*
 * Tables of byte strings hold the UTF-8 functions to exact results, for good and broken input
 * alike. Lossy conversion, front decoding and whole-string decoding are expected to cut broken
 * input into the same pieces, with one U+FFFD for each. Appending is checked at the first and last
 * code point of each encoded length.
 */
#include "core/utf8.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kivo {
namespace {

TEST(Utf8Lossy, ReplacesEachBrokenPieceOnce) {
    struct Case {
        std::string in, out;
        bool valid;
    };
    const std::string r = "\xEF\xBF\xBD";
    // The literal with FF is split before its "b" because a hex escape takes in every hex digit
    // that follows it.
    const std::vector<Case> cases = {
        {"plain", "plain", true},
        {"caf\xC3\xA9", "caf\xC3\xA9", true},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", true},
        {"a\xFF" "b", "a" + r + "b", false},
        {"\xC0\xAF", r + r, false},              // overlong
        {"\xED\xA0\x80", r + r + r, false},      // surrogate
        {"\xE2\x82", r, false},                  // cut short
        {"\xE2\x82" "A", r + "A", false},
        {"\xF4\x90\x80\x80", r + r + r + r, false},  // above U+10FFFF
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(utf8_lossy(c.in), c.out);
        EXPECT_EQ(is_utf8(c.in), c.valid);
    }
}

}  // namespace
}  // namespace kivo

namespace kivo {
namespace {

TEST(AppendUtf8, WritesEachLengthAtItsBoundaries) {
    const struct {
        char32_t cp;
        std::string bytes;
    } cases[] = {
        {U'\0', std::string(1, '\0')}, {0x7F, "\x7F"},        {0x80, "\xC2\x80"},          {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},       {0xFFFF, "\xEF\xBF\xBF"}, {0x10000, "\xF0\x90\x80\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& c : cases) {
        // The leading "x" shows that the bytes are added after what the string already holds.
        std::string out = "x";
        append_utf8(out, c.cp);
        EXPECT_EQ(out, "x" + c.bytes) << std::hex << std::uint32_t(c.cp);
        EXPECT_TRUE(is_utf8(out));
    }
}

TEST(DecodeUtf8, TakesOneCodePointOrOneBrokenPieceFromTheFront) {
    // The length is the number of bytes used up: E2 82 could begin a character, so both go as one
    // piece, while A0 can't follow ED, so ED goes alone.
    const struct {
        std::string in;
        CodePoint expected;
    } cases[] = {
        {"Ab", {U'A', 1, true}},
        {"\xC3\xA9!", {0xE9, 2, true}},
        {"\xE2\x82\xAC", {0x20AC, 3, true}},
        {"\xF0\x9F\x98\x80", {0x1F600, 4, true}},
        {"\xF4\x8F\xBF\xBF", {0x10FFFF, 4, true}},
        {"\x80", {0xFFFD, 1, false}},              // a lone continuation byte
        {"\xC0\xAF", {0xFFFD, 1, false}},         // overlong
        {"\xED\xA0\x80", {0xFFFD, 1, false}},    // a surrogate
        {"\xE2\x82", {0xFFFD, 2, false}},         // cut short: the whole start is one piece
        {"\xF0\x9F\x98" "A", {0xFFFD, 3, false}},  // cut short by a letter
        {"\xF4\x90\x80\x80", {0xFFFD, 1, false}},  // above U+10FFFF
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        const CodePoint got = decode_utf8_front(c.in);
        EXPECT_EQ(got.value, c.expected.value);
        EXPECT_EQ(got.length, c.expected.length);
        EXPECT_EQ(got.valid, c.expected.valid);
    }
    // Six bytes give four code points: E2 82 is cut short by C3, which still starts a good
    // character of its own.
    EXPECT_EQ(decode_utf8("a\xE2\x82\xC3\xA9\xFF"), (std::u32string{U'a', 0xFFFD, 0xE9, 0xFFFD}));
    EXPECT_EQ(decode_utf8(""), std::u32string());
}

}  // namespace
}  // namespace kivo
