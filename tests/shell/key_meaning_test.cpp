// A shortcut is the key its layout labels with the letter or symbol: from
// real keymaps compiled from the system's keyboard data, the key a user
// presses for each of the program's shortcuts means that shortcut, on
// QWERTY, QWERTZ, AZERTY and on layouts without Latin letters, where the
// key's place counts, with Ctrl and alone.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include <GLFW/glfw3.h>

#include "core/latin_key.hpp"
#include "shell/key_meaning.hpp"
#include "test_support/compiled_keymap.hpp"

namespace kivo::shell {
namespace {

using test_support::Keymap;
using test_support::sym_at;

Keymap compile(const char* layout) { return test_support::compile_keymap(layout); }

// The Latin letters the keys of `keymap`'s layout `group` give, as the
// shell reads them from the server's keymap.
std::uint32_t layout_letters(xkb_keymap* keymap, xkb_layout_index_t group) {
    std::uint32_t letters = 0;
    for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap); key <= xkb_keymap_max_keycode(keymap); ++key) {
        const char latin = latin_key(sym_at(keymap, key, group, 0), sym_at(keymap, key, group, 1));
        if (latin >= 'A' && latin <= 'Z') letters |= letter_bit(latin);
    }
    return letters;
}

// What the layout `group` of `keymap` does with `key`, pressed with Shift or not.
KeyInLayout in_layout(xkb_keymap* keymap, xkb_layout_index_t group, xkb_keycode_t key, bool shifted) {
    return {shortcut_char(sym_at(keymap, key, group, 0), sym_at(keymap, key, group, 1), shifted),
            layout_letters(keymap, group)};
}

// What the shell makes of the key at US place `place` (its GLFW key), pressed
// with `mods` in layout group `group`.
int meaning(xkb_keymap* keymap, xkb_layout_index_t group, char place, int mods = GLFW_MOD_CONTROL) {
    const xkb_keycode_t key = xkb_keymap_key_by_name(keymap, us_key_name(place));
    return key_meaning(place, mods, in_layout(keymap, group, key, false));
}

// The key named `name`, at `place` on a US keyboard (its GLFW key), pressed
// with `mods` under `keymap`'s first layout: the key the shell gives.
int pressed(xkb_keymap* keymap, const char* name, int place, int mods) {
    const xkb_keycode_t key = xkb_keymap_key_by_name(keymap, name);
    return key_meaning(place, mods, in_layout(keymap, 0, key, mods & GLFW_MOD_SHIFT));
}

// Compiles each layout once.
xkb_keymap* keymap_of(std::map<std::string, Keymap>& keymaps, const std::string& layout) {
    Keymap& keymap = keymaps[layout];
    if (!keymap) keymap = compile(layout.c_str());
    return keymap.get();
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
    // The "," key sits at the US place of M, which AZERTY gives on another
    // key: alone it is no tool's key.
    {"fr", 'M', 0, GLFW_KEY_UNKNOWN, "no tool"},
    // Cyrillic: no Latin letters, so the places count, with Ctrl and alone
    // (the keys labelled T, A and B type е, ф and и).
    {"ru", 'Z', kCtrl, 'Z', "undo"},         {"ru", 'Y', kCtrl, 'Y', "redo"},
    {"ru", 'A', kCtrl, 'A', "select all"},   {"ru", 'W', kCtrl, 'W', "close"},
    {"ru", 'Q', kCtrl, 'Q', "quit"},         {"ru", '1', kCtrl, '1', "size 1"},
    {"ru", 'C', kCtrlAlt, 'C', "capture"},   {"ru", 'T', 0, 'T', "the Text tool"},
    {"ru", 'A', 0, 'A', "the Arrow tool"},   {"ru", 'B', 0, 'B', "the Blur tool"},
    {"ru", 'I', 0, 'I', "the eyedropper"},   {"ru", 'E', 0, 'E', "the ellipse"},
    // Greek and Hebrew letters too.
    {"gr", 'T', 0, 'T', "the Text tool"},    {"gr", 'Z', kCtrl, 'Z', "undo"},
    {"il", 'A', 0, 'A', "the Arrow tool"},   {"il", 'Z', kCtrl, 'Z', "undo"},
};

TEST(KeyMeaning, EachLayoutsLabelledKeyIsItsShortcut) {
    std::map<std::string, Keymap> keymaps;
    for (const Press& p : kPresses) {
        xkb_keymap* keymap = keymap_of(keymaps, p.layout);
        ASSERT_TRUE(keymap) << p.layout;
        const char* name = p.place == ';' ? "AC10" : us_key_name(p.place);
        EXPECT_EQ(pressed(keymap, name, p.place, p.mods), p.meant)
            << p.layout << ": the key at " << p.place << " should do " << p.does;
    }
}

struct SymbolPress {
    const char* layout;
    const char* name;  // the key's XKB name
    int place;         // its GLFW key: where it sits on a US keyboard
    int mods;
    int meant;
    const char* does;
};

constexpr int kCtrlShift = GLFW_MOD_CONTROL | GLFW_MOD_SHIFT;
constexpr int kIn = GLFW_KEY_EQUAL, kOut = GLFW_KEY_MINUS, kReset = '0', kNothing = GLFW_KEY_UNKNOWN;

// The interface zoom: Ctrl with the key printing "+" or "=" zooms in
// (whichever level prints it), "-" out, 0 back to 100 %; the keypad's keys
// too. The German 0 key is "=" with Shift, the French "-" key 6.
constexpr SymbolPress kZoomPresses[] = {
    {"us", "AE12", GLFW_KEY_EQUAL, kCtrl, kIn, "zoom in (=)"},
    {"us", "AE12", GLFW_KEY_EQUAL, kCtrlShift, kIn, "zoom in (+)"},
    {"us", "AE11", GLFW_KEY_MINUS, kCtrl, kOut, "zoom out"},
    {"us", "AE11", GLFW_KEY_MINUS, kCtrlShift, kOut, "zoom out (_ on the - key)"},
    {"us", "AE10", '0', kCtrl, kReset, "reset"},
    {"us", "AE10", '0', kCtrlShift, kReset, "reset ()) on the 0 key)"},
    {"us", "KPAD", GLFW_KEY_KP_ADD, kCtrl, GLFW_KEY_KP_ADD, "zoom in (keypad)"},
    {"us", "KPSU", GLFW_KEY_KP_SUBTRACT, kCtrl, GLFW_KEY_KP_SUBTRACT, "zoom out (keypad)"},
    {"de", "AD12", GLFW_KEY_RIGHT_BRACKET, kCtrl, kIn, "zoom in (+)"},
    {"de", "AD12", GLFW_KEY_RIGHT_BRACKET, kCtrlShift, kIn, "zoom in (* on the + key)"},
    {"de", "AB10", GLFW_KEY_SLASH, kCtrl, kOut, "zoom out"},
    {"de", "AE10", '0', kCtrl, kReset, "reset"},
    {"de", "AE10", '0', kCtrlShift, kIn, "zoom in (=)"},
    {"de", "AE11", GLFW_KEY_MINUS, kCtrl, kNothing, "do nothing (ß)"},
    {"de", "AE12", GLFW_KEY_EQUAL, kCtrl, kNothing, "do nothing (an accent)"},
    {"de", "KPAD", GLFW_KEY_KP_ADD, kCtrl, GLFW_KEY_KP_ADD, "zoom in (keypad)"},
    {"fr", "AE06", '6', kCtrl, kOut, "zoom out"},
    {"fr", "AE06", '6', kCtrlShift, '6', "be the 6 key, not zoom out"},
    {"fr", "AE12", GLFW_KEY_EQUAL, kCtrl, kIn, "zoom in (=)"},
    {"fr", "AE12", GLFW_KEY_EQUAL, kCtrlShift, kIn, "zoom in (+)"},
    {"fr", "AE10", '0', kCtrl, kReset, "reset (à, 0 with Shift)"},
    {"fr", "AE11", GLFW_KEY_MINUS, kCtrl, kNothing, "do nothing ())"},
    {"ru", "AE12", GLFW_KEY_EQUAL, kCtrl, kIn, "zoom in"},
    {"ru", "AE12", GLFW_KEY_EQUAL, kCtrlShift, kIn, "zoom in (+)"},
    {"ru", "AE11", GLFW_KEY_MINUS, kCtrl, kOut, "zoom out"},
    {"ru", "AE10", '0', kCtrl, kReset, "reset"},
};

TEST(KeyMeaning, TheZoomKeysAreTheKeysPrintingItsSymbols) {
    std::map<std::string, Keymap> keymaps;
    for (const SymbolPress& p : kZoomPresses) {
        xkb_keymap* keymap = keymap_of(keymaps, p.layout);
        ASSERT_TRUE(keymap) << p.layout;
        ASSERT_NE(xkb_keymap_key_by_name(keymap, p.name), XKB_KEYCODE_INVALID) << p.name;
        EXPECT_EQ(pressed(keymap, p.name, p.place, p.mods), p.meant)
            << p.layout << ": Ctrl" << (p.mods & GLFW_MOD_SHIFT ? "+Shift" : "") << " with " << p.name
            << " should " << p.does;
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
// and the second of "de,ru" falls back on the places, with Ctrl and alone.
TEST(KeyMeaning, ThePressesGroupPicksTheLayout) {
    const Keymap us_fr = compile("us,fr");
    ASSERT_TRUE(us_fr);
    EXPECT_EQ(meaning(us_fr.get(), 0, 'W'), 'W');
    EXPECT_EQ(meaning(us_fr.get(), 1, 'W'), 'Z');
    EXPECT_EQ(meaning(us_fr.get(), 1, 'M', 0), GLFW_KEY_UNKNOWN);
    const Keymap de_ru = compile("de,ru");
    ASSERT_TRUE(de_ru);
    EXPECT_EQ(meaning(de_ru.get(), 0, 'Y'), 'Z');
    EXPECT_EQ(meaning(de_ru.get(), 1, 'Y'), 'Y');
    EXPECT_EQ(meaning(de_ru.get(), 0, 'Y', 0), 'Z');
    EXPECT_EQ(meaning(de_ru.get(), 1, 'Y', 0), 'Y');
    EXPECT_EQ(meaning(de_ru.get(), 1, 'T', 0), 'T');
}

}  // namespace
}  // namespace kivo::shell
