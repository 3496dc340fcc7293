/*
 * Checks how a key code and the modifier state of an X event become a KeyStroke, and how a press
 * is told apart from an auto-repeat. The translation cases are rows of one table, run by one loop
 * that compares the result field by field with a stroke built by two small helpers. Repeats are
 * tested apart from translation, on sequences of presses and releases that carry only a key code
 * and a time.
 */
#include <gtest/gtest.h>

#include <X11/X.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/key_translation.hpp"
#include "test_support/xkb_keymaps.hpp"

namespace kivo::platform {
namespace {

using test_support::kGroup2;
using test_support::keymap;
using Case = test_support::KeyCase<KeyStroke>;

// Super is not copied from `state`, so a row that holds Mod4Mask needs `typing` instead. Text and
// Latin character stay at their defaults.
KeyStroke named(NamedKey key, std::uint16_t state = 0, int function = 0) {
    return KeyStroke{.named = key, .function = function, .ctrl = bool(state & ControlMask),
                     .alt = bool(state & Mod1Mask), .shift = bool(state & ShiftMask)};
}
// `latin` names the key and `text` is what it types, so Shift+1 is '1' with "!". Only Shift, Ctrl,
// Alt and Super are read from `state`: rows with AltGr, Caps Lock, NumLock or a second layout pass
// those bits to the translator alone and expect no modifier flag for them.
KeyStroke typing(char latin, std::string text, std::uint16_t state = 0) {
    return KeyStroke{.latin = latin, .text = std::move(text), .ctrl = bool(state & ControlMask),
                     .alt = bool(state & Mod1Mask), .shift = bool(state & ShiftMask),
                     .super = bool(state & Mod4Mask)};
}

TEST(KeyTranslation, TurnsKeyCodesAndStateIntoKeys) {
    // An expected nullopt means no stroke at all, as for Shift alone, while Insert still gives a
    // stroke with empty text. With "us,ru" and kGroup2, AD03 types the Russian letter but is named
    // 'E'; with "us,de", AB01 is named 'Y', because the active layout has Latin letters of its
    // own.
    const std::vector<Case> cases{
        {"a letter", "us", "AC01", 0, typing('A', "a")},
        {"Shift+1 types the sign above the digit", "us", "AE01", ShiftMask, typing('1', "!", ShiftMask)},
        {"Ctrl alone is left out of the typing", "us", "AB03", ControlMask, typing('C', "c", ControlMask)},
        {"Alt alone likewise", "us", "AC04", Mod1Mask, typing('F', "f", Mod1Mask)},
        {"Super keeps the character", "us", "AC04", Mod4Mask, typing('F', "f", Mod4Mask)},
        {"Caps Lock", "us", "AC01", LockMask, typing('A', "A")},
        {"Ctrl+Alt on a layout without a character for the pair types nothing", "us", "AD03",
         ControlMask | Mod1Mask, typing('E', "", ControlMask | Mod1Mask)},
        {"even where Ctrl alone would keep the digit", "us", "AE01", ControlMask | Mod1Mask,
         typing('1', "", ControlMask | Mod1Mask)},
        {"AltGr+E on de types the euro sign", "de", "AD03", Mod5Mask, typing('E', "€")},
        {"de's Z and Y change places", "de", "AB01", 0, typing('Y', "y")},
        {"a key with no Latin character", "de", "AE11", 0, typing(0, "ß")},
        {"the second layout types, the first names", "us,ru", "AD03", kGroup2, typing('E', "у")},
        {"a layout without Latin letters names a key by its place", "ru", "AB03", ControlMask,
         typing('C', "с", ControlMask)},
        {"so is the guide shortcut's key", "ru", "AC05", ControlMask | Mod1Mask,
         typing('G', "", ControlMask | Mod1Mask)},
        {"its digits stay digits", "ru", "AE01", ControlMask, typing('1', "1", ControlMask)},
        {"the active layout names, not the first", "us,de", "AB01", kGroup2, typing('Y', "y")},
        {"the space bar", "us", "SPCE", 0, typing(' ', " ")},
        {"Insert types nothing", "us", "INS", 0, typing(0, "")},
        {"F13, whatever symbol the keymap gives it", "us", "FK13", 0, named(NamedKey::Function, 0, 13)},
        {"Ctrl+Alt+F1 stays F1", "us", "FK01", ControlMask | Mod1Mask,
         named(NamedKey::Function, ControlMask | Mod1Mask, 1)},
        {"Enter", "us", "RTRN", 0, named(NamedKey::Enter)},
        {"the keypad's Enter", "us", "KPEN", 0, named(NamedKey::Enter)},
        {"Shift+Tab is Tab", "us", "TAB", ShiftMask, named(NamedKey::Tab, ShiftMask)},
        {"Esc", "us", "ESC", 0, named(NamedKey::Escape)},
        {"Backspace", "us", "BKSP", 0, named(NamedKey::Backspace)},
        {"Delete", "us", "DELE", 0, named(NamedKey::Delete)},
        {"an arrow", "us", "UP", 0, named(NamedKey::Up)},
        {"Page Down", "us", "PGDN", 0, named(NamedKey::PageDown)},
        {"the keypad without NumLock moves", "us", "KP7", 0, named(NamedKey::Home)},
        {"the keypad with NumLock types", "us", "KP7", Mod2Mask, typing(0, "7")},
        {"Shift alone", "us", "LFSH", 0, std::nullopt},
        {"Ctrl alone", "us", "RCTL", ControlMask, std::nullopt},
        {"Alt alone", "us", "LALT", 0, std::nullopt},
        {"AltGr alone", "de", "RALT", 0, std::nullopt},
        {"Super alone", "us", "LWIN", 0, std::nullopt},
        {"Caps Lock alone", "us", "CAPS", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto stroke = test_support::translate_key(c.layouts, c.key, c.state);
        // Fatal on purpose: the lines below dereference both optionals, so they must agree on
        // holding a value.
        ASSERT_EQ(stroke.has_value(), c.expected.has_value());
        if (!stroke) continue;
        // The casts make a failure print the enum values as plain numbers.
        EXPECT_EQ(int(stroke->named), int(c.expected->named));
        EXPECT_EQ(stroke->function, c.expected->function);
        EXPECT_EQ(stroke->latin, c.expected->latin);
        EXPECT_EQ(stroke->text, c.expected->text);
        EXPECT_EQ(stroke->shift, c.expected->shift);
        EXPECT_EQ(stroke->ctrl, c.expected->ctrl);
        EXPECT_EQ(stroke->alt, c.expected->alt);
        EXPECT_EQ(stroke->super, c.expected->super);
        EXPECT_FALSE(stroke->repeat);
    }
}

TEST(KeyTranslation, KeyCodesOutsideTheKeymapGiveNothing) {
    test_support::Keymap map = keymap("us");
    KeyTranslator translator(map.get());
    // X key codes run from 8 to 255, so 0 lies below the range and 4000 above it.
    EXPECT_FALSE(translator.translate(0, 0));
    EXPECT_FALSE(translator.translate(4000, 0));
}

TEST(RepeatTracker, MarksOnlyTheAutoRepeatOfAHeldKey) {
    struct Step {
        bool press;
        std::uint32_t key;
        std::uint32_t time;
        // Ignored for releases, whose rows just put false.
        bool repeat;  // for presses
    };
    struct Run {
        const char* what;
        std::vector<Step> steps;
    };
    // A release at 600 and a press of the same key at 600 make a repeat; a release at 150 and a
    // press at 300 do not. Key 39 pressed at 150, just as 38 is released, is a new press, so the
    // key must match as well as the time.
    const std::vector<Run> runs{
        {"a press of a key still down", {{true, 38, 100, false}, {true, 38, 130, true}, {true, 38, 160, true}}},
        {"a release and press at the same server time",
         {{true, 38, 100, false}, {false, 38, 600, false}, {true, 38, 600, true}}},
        {"a second separate press", {{true, 38, 100, false}, {false, 38, 150, false}, {true, 38, 300, false}}},
        {"the same again after another key",
         {{true, 38, 100, false}, {false, 38, 150, false}, {true, 39, 200, false}, {false, 39, 250, false},
          {true, 38, 300, false}}},
        {"another key pressed at the time of a release",
         {{true, 38, 100, false}, {false, 38, 150, false}, {true, 39, 150, false}}},
        {"a key pressed while another repeats",
         {{true, 38, 100, false}, {true, 38, 130, true}, {true, 39, 140, false}, {true, 38, 160, true}}},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        // Fresh for each run: the first run leaves key 38 down, which would turn the next run's
        // opening press into a repeat.
        RepeatTracker tracker;
        for (std::size_t i = 0; i < run.steps.size(); ++i) {
            const Step& s = run.steps[i];
            if (!s.press) {
                tracker.release(s.key, s.time);
                continue;
            }
            // The call also records the press, so it must be made exactly once per step.
            EXPECT_EQ(tracker.press(s.key, s.time), s.repeat) << "step " << i;
        }
    }
}

}  // namespace
}  // namespace kivo::platform
