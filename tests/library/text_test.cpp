/*
 * Checks the library's text repair and its sorting of files into kinds by name. utf8_lossy must
 * leave valid text alone and put U+FFFD in place of broken bytes, and is_utf8 must agree on which
 * inputs are valid.
 */
#include "library/text.hpp"

#include <gtest/gtest.h>

#include "library/item_kind.hpp"

namespace kivo::library {
namespace {

TEST(Utf8Lossy, ReplacesEachBrokenPieceOnce) {
    struct Case {
        std::string in, out;
        bool valid;
    };
    const std::string r = "\xEF\xBF\xBD";
    // A cut-off but so far correct sequence such as E2 82 gives one mark. Bytes that cannot
    // continue what came before each give their own: ED may not be followed by A0, so ED A0 80
    // gives three. The split literals keep a following letter from being read as part of the hex
    // escape.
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

// Only the last extension counts, so "a.png.part" has no kind. A name with no dot, with just a
// leading dot or with nothing after the dot has no extension at all.
TEST(ItemKind, ByExtensionIgnoringCase) {
    struct Case {
        const char* name;
        std::optional<ItemKind> kind;
    };
    const std::vector<Case> cases = {
        {"a.png", ItemKind::Image},  {"a.JPG", ItemKind::Image}, {"a.jpeg", ItemKind::Image},
        {"a.gif", ItemKind::Image},  {"a.bmp", ItemKind::Image}, {"a.WebP", ItemKind::Image},
        {"a.mp4", ItemKind::Video},  {"a.MOV", ItemKind::Video}, {"guide.html", ItemKind::Guide},
        {"a.htm", std::nullopt},     {"a.txt", std::nullopt},    {"png", std::nullopt},
        {".png", std::nullopt},      {"a.", std::nullopt},       {"a.png.part", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(item_kind_from_path(c.name), c.kind);
    }
}

}  // namespace
}  // namespace kivo::library
