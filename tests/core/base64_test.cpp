/*
 * Checks base64 in both directions on the same pairs, then the exact error for each kind of
 * malformed text.
 */
#include <gtest/gtest.h>

#include "core/base64.hpp"

namespace kivo {
namespace {

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64, EncodesWithPadding) {
    // The last pair reaches the alphabet's end: fb ff bf splits into the six-bit values 62, 63,
    // 62, 63, giving "+/+/".
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
        {"\xfb\xff\xbf", "+/+/"},
    };
    for (const auto& [plain, coded] : cases) {
        EXPECT_EQ(base64::encode(bytes(plain)), coded);
        auto back = base64::decode(coded);
        ASSERT_TRUE(back) << coded;
        EXPECT_EQ(*back, bytes(plain));
    }
}

TEST(Base64, DecodingIsStrict) {
    // Symbols are reported by character code. In "Zh==", h is 33, binary 100001; one byte needs
    // only its top two bits, and the rest must be zero.
    const std::pair<const char*, const char*> refused[] = {
        {"Zg", "Invalid padding"},
        {"Zg=", "Invalid padding"},
        {"Zm8", "Invalid padding"},
        {"Z", "Invalid input length: 1"},
        {"Zh==", "Invalid last symbol 104, offset 1."},
        {"Zm9=", "Invalid last symbol 57, offset 2."},
        {"Zm9v!A==", "Invalid symbol 33, offset 4."},
        {"Zg==Zg==", "Invalid symbol 61, offset 2."},
        {"Zm9v\nYmFy", "Invalid symbol 10, offset 4."},
        {"Zm9v-_==", "Invalid symbol 45, offset 4."},
    };
    for (const auto& [text, error] : refused) {
        auto r = base64::decode(text);
        ASSERT_FALSE(r) << text;
        EXPECT_EQ(r.error().text(), error) << text;
    }
}

}  // namespace
}  // namespace kivo
