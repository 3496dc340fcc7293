// A shortcut is the key its layout labels with the letter: from real keymaps
// compiled from the system's keyboard data, the key a user presses for each
// of the program's shortcuts means that shortcut, on QWERTY, QWERTZ, AZERTY
// and on a layout without Latin letters, where the key's place counts.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include <xkbcommon/xkbcommon.h>

#include "core/latin_key.hpp"

namespace kivo {
namespace {

struct KeymapDeleter {
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};
using Keymap = std::unique_ptr<xkb_keymap, KeymapDeleter>;

Keymap compile(const char* layout) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names{"evdev", "pc105", layout, "", ""};
    Keymap keymap(xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    xkb_context_unref(context);
    return keymap;
}

std::uint32_t sym_at(xkb_keymap* keymap, xkb_keycode_t key, xkb_layout_index_t group, xkb_level_index_t level) {
    const xkb_keysym_t* syms = nullptr;
    return xkb_keymap_key_get_syms_by_level(keymap, key, group, level, &syms) > 0 ? syms[0] : 0;
}

// What the shell makes of a press of the key at US position `place`: the
// layout's Latin letter or digit on it, else the place itself (the window
// layer names keys by place).
char meaning(xkb_keymap* keymap, xkb_layout_index_t group, char place) {
    const xkb_keycode_t key = xkb_keymap_key_by_name(keymap, us_key_name(place));
    const char latin = latin_key(sym_at(keymap, key, group, 0), sym_at(keymap, key, group, 1));
    return latin ? latin : place;
}

struct Press {
    const char* layout;
    char place;      // where the pressed key sits on a US keyboard
    char meant;      // the shortcut it is
    const char* does;
};

// Ctrl with these: Z undo, Y redo, A select all, W close the picture, Q
// quit, 1 the first tool size; Ctrl+Alt+C the global picture capture.
constexpr Press kPresses[] = {
    {"us", 'Z', 'Z', "undo"},         {"us", 'Y', 'Y', "redo"},          {"us", 'A', 'A', "select all"},
    {"us", 'W', 'W', "close"},        {"us", 'Q', 'Q', "quit"},          {"us", '1', '1', "size 1"},
    {"us", 'C', 'C', "capture"},
    // QWERTZ: Z and Y change places.
    {"de", 'Y', 'Z', "undo"},         {"de", 'Z', 'Y', "redo"},          {"de", 'A', 'A', "select all"},
    {"de", 'W', 'W', "close"},        {"de", 'Q', 'Q', "quit"},          {"de", '1', '1', "size 1"},
    {"de", 'C', 'C', "capture"},
    // AZERTY: A/Q and Z/W change places; the digits need Shift.
    {"fr", 'W', 'Z', "undo"},         {"fr", 'Z', 'W', "close, not undo"}, {"fr", 'Q', 'A', "select all"},
    {"fr", 'A', 'Q', "quit"},         {"fr", 'Y', 'Y', "redo"},          {"fr", '1', '1', "size 1"},
    {"fr", 'C', 'C', "capture"},      {"fr", ';', 'M', "the M key"},
    // Cyrillic: no Latin letters, so the places count.
    {"ru", 'Z', 'Z', "undo"},         {"ru", 'Y', 'Y', "redo"},          {"ru", 'A', 'A', "select all"},
    {"ru", 'W', 'W', "close"},        {"ru", 'Q', 'Q', "quit"},          {"ru", '1', '1', "size 1"},
    {"ru", 'C', 'C', "capture"},
};

TEST(LatinKey, EachLayoutsLabelledKeyIsItsShortcut) {
    std::map<std::string, Keymap> keymaps;
    for (const Press& p : kPresses) {
        Keymap& keymap = keymaps[p.layout];
        if (!keymap) keymap = compile(p.layout);
        ASSERT_TRUE(keymap) << p.layout;
        if (p.place == ';') {
            // The key right of L: AZERTY's M. Not a US letter's place, so looked up by name.
            const xkb_keycode_t key = xkb_keymap_key_by_name(keymap.get(), "AC10");
            EXPECT_EQ(latin_key(sym_at(keymap.get(), key, 0, 0), sym_at(keymap.get(), key, 0, 1)), p.meant);
            continue;
        }
        EXPECT_EQ(meaning(keymap.get(), 0, p.place), p.meant)
            << p.layout << ": the key at " << p.place << " should " << p.does;
    }
}

// The group of the press picks the layout: the second of "us,fr" is AZERTY,
// and the second of "de,ru" falls back on the places.
TEST(LatinKey, ThePressesGroupPicksTheLayout) {
    const Keymap us_fr = compile("us,fr");
    ASSERT_TRUE(us_fr);
    EXPECT_EQ(meaning(us_fr.get(), 0, 'W'), 'W');
    EXPECT_EQ(meaning(us_fr.get(), 1, 'W'), 'Z');
    const Keymap de_ru = compile("de,ru");
    ASSERT_TRUE(de_ru);
    EXPECT_EQ(meaning(de_ru.get(), 0, 'Y'), 'Z');
    EXPECT_EQ(meaning(de_ru.get(), 1, 'Y'), 'Y');
}

// Keys that carry no letter or digit keep the window layer's name.
TEST(LatinKey, OtherKeysHaveNoLatinMeaning) {
    const Keymap fr = compile("fr");
    ASSERT_TRUE(fr);
    for (const char* name : {"ESC", "RTRN", "SPCE", "AE11", "KP1", "LFSH", "FK01"}) {
        const xkb_keycode_t key = xkb_keymap_key_by_name(fr.get(), name);
        ASSERT_NE(key, XKB_KEYCODE_INVALID) << name;
        EXPECT_EQ(latin_key(sym_at(fr.get(), key, 0, 0), sym_at(fr.get(), key, 0, 1)), 0) << name;
    }
}

TEST(LatinKey, UsKeyNamesAreTheRowsPlaces) {
    EXPECT_STREQ(us_key_name('Q'), "AD01");
    EXPECT_STREQ(us_key_name('P'), "AD10");
    EXPECT_STREQ(us_key_name('A'), "AC01");
    EXPECT_STREQ(us_key_name('L'), "AC09");
    EXPECT_STREQ(us_key_name('Z'), "AB01");
    EXPECT_STREQ(us_key_name('M'), "AB07");
    EXPECT_STREQ(us_key_name('1'), "AE01");
    EXPECT_STREQ(us_key_name('0'), "AE10");
    EXPECT_EQ(us_key_name(';'), nullptr);
}

}  // namespace
}  // namespace kivo
