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
