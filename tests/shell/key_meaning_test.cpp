// A shortcut is the key its layout labels with the letter: from real keymaps
// compiled from the system's keyboard data, the key a user presses for each
// of the program's shortcuts means that shortcut, on QWERTY, QWERTZ, AZERTY
// and on a layout without Latin letters, where the key's place counts with
// Ctrl.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include <xkbcommon/xkbcommon.h>

#include <GLFW/glfw3.h>

#include "core/latin_key.hpp"
#include "shell/key_meaning.hpp"

namespace kivo::shell {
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

// What the shell makes of Ctrl with the key at US place `place`, the
// press in layout group `group`.
int meaning(xkb_keymap* keymap, xkb_layout_index_t group, char place) {
    const xkb_keycode_t key = xkb_keymap_key_by_name(keymap, us_key_name(place));
    return key_meaning(place, GLFW_MOD_CONTROL, latin_key(sym_at(keymap, key, group, 0), sym_at(keymap, key, group, 1)));
}

// The key at US place `place` (its XKB name, or a US letter or digit),
// pressed with `mods` under `keymap`'s first layout: the key the shell gives.
int pressed(xkb_keymap* keymap, const char* name, int place, int mods) {
    const xkb_keycode_t key = xkb_keymap_key_by_name(keymap, name);
    return key_meaning(place, mods, latin_key(sym_at(keymap, key, 0, 0), sym_at(keymap, key, 0, 1)));
}

struct Press {
    const char* layout;
    char place;  // where the pressed key sits on a US keyboard (its GLFW key)
    int mods;
    int meant;   // the key the program sees
    const char* does;
};

constexpr int kCtrl = GLFW_MOD_CONTROL, kCtrlAlt = GLFW_MOD_CONTROL | GLFW_MOD_ALT;

// Ctrl with these: Z undo, Y redo, A select all, W close the picture, Q
// quit, 1 the first size; Ctrl+Alt+C the picture capture; alone, a letter
// picks a tool.
constexpr Press kPresses[] = {
    {"us", 'Z', kCtrl, 'Z', "undo"},         {"us", 'Y', kCtrl, 'Y', "redo"},
    {"us", 'A', kCtrl, 'A', "select all"},   {"us", 'W', kCtrl, 'W', "close"},
    {"us", 'Q', kCtrl, 'Q', "quit"},         {"us", '1', kCtrl, '1', "size 1"},
    {"us", 'C', kCtrlAlt, 'C', "capture"},   {"us", 'A', 0, 'A', "the Arrow tool"},
    // QWERTZ: Z and Y change places.
    {"de", 'Y', kCtrl, 'Z', "undo"},         {"de", 'Z', kCtrl, 'Y', "redo"},
    {"de", 'A', kCtrl, 'A', "select all"},   {"de", 'W', kCtrl, 'W', "close"},
    {"de", 'Q', kCtrl, 'Q', "quit"},         {"de", '1', kCtrl, '1', "size 1"},
    {"de", 'C', kCtrlAlt, 'C', "capture"},
    // AZERTY: A/Q and Z/W change places, M sits right of L, the digits need Shift.
    {"fr", 'W', kCtrl, 'Z', "undo"},         {"fr", 'Z', kCtrl, 'W', "close, not undo"},
    {"fr", 'Q', kCtrl, 'A', "select all"},   {"fr", 'A', kCtrl, 'Q', "quit"},
    {"fr", 'Y', kCtrl, 'Y', "redo"},         {"fr", '1', kCtrl, '1', "size 1"},
    {"fr", 'C', kCtrlAlt, 'C', "capture"},   {"fr", ';', 0, 'M', "the M tool"},
    {"fr", 'Q', 0, 'A', "the Arrow tool"},
    // Cyrillic: no Latin letters, so with Ctrl the places count; alone a key
    // types its own letter and picks no tool.
    {"ru", 'Z', kCtrl, 'Z', "undo"},         {"ru", 'Y', kCtrl, 'Y', "redo"},
    {"ru", 'A', kCtrl, 'A', "select all"},   {"ru", 'W', kCtrl, 'W', "close"},
    {"ru", 'Q', kCtrl, 'Q', "quit"},         {"ru", '1', kCtrl, '1', "size 1"},
    {"ru", 'C', kCtrlAlt, 'C', "capture"},   {"ru", 'A', 0, GLFW_KEY_UNKNOWN, "no tool"},
};

TEST(KeyMeaning, EachLayoutsLabelledKeyIsItsShortcut) {
    std::map<std::string, Keymap> keymaps;
    for (const Press& p : kPresses) {
        Keymap& keymap = keymaps[p.layout];
        if (!keymap) keymap = compile(p.layout);
        ASSERT_TRUE(keymap) << p.layout;
        const char* name = p.place == ';' ? "AC10" : us_key_name(p.place);
        EXPECT_EQ(pressed(keymap.get(), name, p.place, p.mods), p.meant)
            << p.layout << ": the key at " << p.place << " should do " << p.does;
    }
}

// Keys that are not letters keep the window layer's name, with or without Ctrl.
TEST(KeyMeaning, OtherKeysKeepTheirNames) {
    const Keymap ru = compile("ru");
    ASSERT_TRUE(ru);
    EXPECT_EQ(pressed(ru.get(), "ESC", GLFW_KEY_ESCAPE, 0), GLFW_KEY_ESCAPE);
    EXPECT_EQ(pressed(ru.get(), "AE11", GLFW_KEY_MINUS, kCtrl), GLFW_KEY_MINUS);
    EXPECT_EQ(pressed(ru.get(), "FK05", GLFW_KEY_F5, 0), GLFW_KEY_F5);
}

// The group of the press picks the layout: the second of "us,fr" is AZERTY,
// and the second of "de,ru" falls back on the places.
TEST(KeyMeaning, ThePressesGroupPicksTheLayout) {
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
TEST(KeyMeaning, OtherKeysHaveNoLatinLetter) {
    const Keymap fr = compile("fr");
    ASSERT_TRUE(fr);
    for (const char* name : {"ESC", "RTRN", "SPCE", "AE11", "KP1", "LFSH", "FK01"}) {
        const xkb_keycode_t key = xkb_keymap_key_by_name(fr.get(), name);
        ASSERT_NE(key, XKB_KEYCODE_INVALID) << name;
        EXPECT_EQ(latin_key(sym_at(fr.get(), key, 0, 0), sym_at(fr.get(), key, 0, 1)), 0) << name;
    }
}

TEST(KeyMeaning, UsKeyNamesAreTheRowsPlaces) {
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
}  // namespace kivo::shell
