// The letter or digit a key stands for and the key of a US keyboard a letter
// or digit sits on, against keymaps compiled from the system's keyboard data.

#include <gtest/gtest.h>

#include "core/latin_key.hpp"
#include "test_support/compiled_keymap.hpp"

namespace kivo {
namespace {

using test_support::sym_at;

// The Latin letter or digit the key named `name` stands for in `keymap`'s first layout.
char latin_of(xkb_keymap* keymap, const char* name) {
    const xkb_keycode_t key = xkb_keymap_key_by_name(keymap, name);
    if (key == XKB_KEYCODE_INVALID) return 0;
    return latin_key(sym_at(keymap, key, 0, 0), sym_at(keymap, key, 0, 1));
}

// On a US keyboard the key us_key_name() names for each letter and digit
// carries that letter or digit (two entries of the table swapped would give
// each other's).
TEST(LatinKey, UsKeyNamesAreTheKeysOfTheirLettersAndDigits) {
    const test_support::Keymap us = test_support::compile_keymap("us");
    ASSERT_TRUE(us);
    for (const char* row : {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "0123456789"})
        for (const char* latin = row; *latin; ++latin) {
            const char* name = us_key_name(*latin);
            ASSERT_NE(name, nullptr) << *latin;
            EXPECT_EQ(latin_of(us.get(), name), *latin) << "us_key_name('" << *latin << "') is " << name;
        }
    EXPECT_EQ(us_key_name(';'), nullptr);
    EXPECT_EQ(us_key_name('a'), nullptr);
}

// Keys that carry no letter or digit stand for none.
TEST(LatinKey, OtherKeysHaveNoLatinLetter) {
    const test_support::Keymap fr = test_support::compile_keymap("fr");
    ASSERT_TRUE(fr);
    for (const char* name : {"ESC", "RTRN", "SPCE", "AE11", "KP1", "LFSH", "FK01"}) {
        ASSERT_NE(xkb_keymap_key_by_name(fr.get(), name), XKB_KEYCODE_INVALID) << name;
        EXPECT_EQ(latin_of(fr.get(), name), 0) << name;
    }
}

}  // namespace
}  // namespace kivo
