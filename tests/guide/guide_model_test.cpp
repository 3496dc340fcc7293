/*
 * Checks how a screenshot is hashed, named, read from PNG bytes and decoded, and how a recorded
 * action becomes the caption of its step. Pictures come from solid_shot, so the tests build their
 * data in memory, share no state and need no order. Reading and decoding are tried apart because
 * Shot::from_png accepts bytes that Shot::decode refuses.
 */
#include <gtest/gtest.h>

#include "core/siphash.hpp"
#include "guide/guide_doc.hpp"
#include "guide_fixtures.hpp"

namespace kivo::guide {
namespace {

// With no bytes to hash, what remains is the length, eight zero bytes. File names pad the hash to
// 16 hex digits, so 0xabc gets thirteen zeros in front.
TEST(ShotHash, LengthPrefixedZeroKeySipHash) {
    const std::byte eight_zeros[8]{};
    EXPECT_EQ(shot_hash({}), siphash13(eight_zeros));
    EXPECT_EQ(shot_file_name(0xabc), "0000000000000abc.png");
}

// Width and height differ, so swapping them would show.
TEST(Shot, StoredBytesKeepTheirHashAndSize) {
    const ShotRef encoded = test::solid_shot(0xff102030u, 48, 20);
    EXPECT_EQ(encoded->width, 48u);
    EXPECT_EQ(encoded->height, 20u);
    auto read = Shot::from_png(encoded->png);
    ASSERT_TRUE(read) << read.error().full();
    EXPECT_EQ((*read)->hash, encoded->hash);
    EXPECT_EQ((*read)->width, 48u);
    EXPECT_EQ((*read)->height, 20u);

    std::vector<std::uint8_t> changed = encoded->png;
    // Flips one bit in the last byte and keeps the length, so the hash has to cover the content to
    // its end.
    changed.back() ^= 1;
    EXPECT_NE(shot_hash(changed), encoded->hash);

    auto decoded = Shot::decode(encoded->png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, RgbaImage::filled(48, 20, 0xff102030u));
}

TEST(Shot, BadBytesFailWithTheirContext) {
    const std::vector<std::uint8_t> not_png{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0};
    auto read = Shot::from_png(not_png);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text(), "reading a screenshot");

    // A sound header over damaged pixel data reads, and fails only when decoded.
    std::vector<std::uint8_t> damaged = test::solid_shot(0xff00ff00u)->png;
    // The closing IEND chunk takes 12 bytes, so a cut of 20 also reaches into the chunk before it
    // while the header in front stays whole.
    damaged.resize(damaged.size() - 20);
    ASSERT_TRUE(Shot::from_png(damaged));
    auto decoded = Shot::decode(damaged);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().text(), "decoding a screenshot");
}

TEST(Caption, EveryAction) {
    const std::string sixty(60, 'x');
    const std::string sixty_one = sixty + "y";
    struct Case {
        Action action;
        std::string expected;
    };
    // A click count of 0 reads as a single click, 2 and 3 both as a double one, and the right
    // button ignores the count. Typed text of 60 characters stays whole; 61 become 59 and an
    // ellipsis, again 60.
    const Case cases[] = {
        {{Action::Click{MouseButton::Left, 1}}, "Click here"},
        {{Action::Click{MouseButton::Left, 0}}, "Click here"},
        {{Action::Click{MouseButton::Left, 3}}, "Double-click here"},
        {{Action::Click{MouseButton::Middle, 2}}, "Double-click here"},
        {{Action::Click{MouseButton::Right, 2}}, "Right-click here"},
        {{Action::Key{"Ctrl+Shift+T"}}, "Press Ctrl+Shift+T"},
        {{Action::Type{"", std::nullopt}}, "Type here"},
        {{Action::Type{"", "Enter"}}, "Type here and press Enter"},
        {{Action::Type{"hi", std::nullopt}}, "Type \u201chi\u201d"},
        {{Action::Type{"hi", "Tab"}}, "Type \u201chi\u201d and press Tab"},
        {{Action::Type{sixty, std::nullopt}}, "Type \u201c" + sixty + "\u201d"},
        {{Action::Type{sixty_one, std::nullopt}}, "Type \u201c" + std::string(59, 'x') + "\u2026\u201d"},
    };
    for (const Case& c : cases) EXPECT_EQ(caption(c.action), c.expected);
}

TEST(Ellipsize, CountsCharactersNotBytes) {
    std::string umlauts;
    // Each ü takes two bytes in UTF-8, so these 45 characters are 90 bytes. A limit of 44 leaves
    // 43 of them and the ellipsis; a limit counted in bytes would cut far earlier.
    for (int i = 0; i < 45; ++i) umlauts += "\u00fc";
    EXPECT_EQ(ellipsize(std::string(44, 'a'), 44), std::string(44, 'a'));
    EXPECT_EQ(ellipsize(std::string(45, 'a'), 44), std::string(43, 'a') + "\u2026");
    std::string expected;
    for (int i = 0; i < 43; ++i) expected += "\u00fc";
    EXPECT_EQ(ellipsize(umlauts, 44), expected + "\u2026");
    EXPECT_EQ(ellipsize("", 3), "");
}

}  // namespace
}  // namespace kivo::guide
