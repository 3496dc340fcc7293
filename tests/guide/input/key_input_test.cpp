/*
 * Checks how a key stroke becomes the label shown to a reader and the kind that tells what the key
 * did. The first table starts from XKB layouts: translate_key turns a layout, a key name and a
 * modifier state into a stroke, and key_input turns that into a KeyInput. The next tests fill in
 * strokes by hand, to combine text and modifiers without a layout. The last two cover the
 * upper-casing of text and the way a mouse press becomes an input event.
 */
#include <gtest/gtest.h>

#include <X11/X.h>

#include <optional>
#include <string>
#include <vector>

#include "guide/input/key_input.hpp"
#include "test_support/xkb_keymaps.hpp"

namespace kivo::guide {
namespace {

// Defaults of false let a table row name just the modifiers it expects, as in {.ctrl = true}.
struct Mods {
    bool win = false, ctrl = false, alt = false, shift = false;
};

// Builds an expected value with the repeat flag off. KeyInput is filled by position, so the order
// win, ctrl, alt, shift, repeat matters: the five are all bools and a swap would still compile.
KeyInput key(std::string label, KeyKind kind, Mods m = {}) {
    return KeyInput{std::move(label), std::move(kind), m.win, m.ctrl, m.alt, m.shift, false};
}
KeyKind text(std::string t) { return KeyKind::typed(std::move(t)); }
KeyKind of(KeyKindTag tag) { return KeyKind::of(tag); }

using test_support::kGroup2;
using Case = test_support::KeyCase<KeyInput>;

TEST(KeyInput, ReadsKeyCodesAndStateAsLabelsAndKinds) {
    // Label and kind can come from different layouts. With "us,ru" and the second group active,
    // AD03 types у and is labelled У, but with Ctrl held the label is E from the first layout
    // while the kind still holds у. On "ru" alone, Ctrl+AB03 is labelled C after the key's place,
    // and its text is the Cyrillic с. AltGr sets no flag, so € reads as plain typing. Rows that
    // end in std::nullopt are modifiers pressed alone, which give no stroke.
    const std::vector<Case> cases{
        {"Ctrl+C types c and reads C", "us", "AB03", ControlMask, key("C", text("c"), {.ctrl = true})},
        {"AltGr+E on de types the euro sign", "de", "AD03", Mod5Mask, key("€", text("€"))},
        {"Shift+1 reads as the sign it types", "us", "AE01", ShiftMask, key("!", text("!"), {.shift = true})},
        {"F13", "us", "FK13", 0, key("F13", KeyKind::function_key(13))},
        {"Insert has no name and types nothing", "us", "INS", 0, key("Key", of(KeyKindTag::Other))},
        {"Ctrl+Alt+E on us types nothing", "us", "AD03", ControlMask | Mod1Mask,
         key("E", of(KeyKindTag::Other), {.ctrl = true, .alt = true})},
        {"a plain letter reads in upper case", "us", "AC01", 0, key("A", text("a"))},
        {"Super+A", "us", "AC01", Mod4Mask, key("A", text("a"), {.win = true})},
        {"Ctrl+1", "us", "AE01", ControlMask, key("1", text("1"), {.ctrl = true})},
        {"Ctrl+Space", "us", "SPCE", ControlMask, key("Space", text(" "), {.ctrl = true})},
        {"ß reads with the full upper case", "de", "AE11", 0, key("SS", text("ß"))},
        {"Ctrl+ö keeps the letter it types", "de", "AC10", ControlMask, key("Ö", text("ö"), {.ctrl = true})},
        {"Ctrl+Z on de is the key marked Z", "de", "AD06", ControlMask, key("Z", text("z"), {.ctrl = true})},
        {"the second layout types", "us,ru", "AD03", kGroup2, key("У", text("у"))},
        {"a shortcut in the second layout reads by the first", "us,ru", "AD03", kGroup2 | ControlMask,
         key("E", text("у"), {.ctrl = true})},
        {"Ctrl+C on a layout without Latin letters reads as the key's place", "ru", "AB03", ControlMask,
         key("C", text("с"), {.ctrl = true})},
        {"Ctrl+Alt+G there likewise", "ru", "AC05", ControlMask | Mod1Mask,
         key("G", of(KeyKindTag::Other), {.ctrl = true, .alt = true})},
        {"typing there reads as the letter typed", "ru", "AB03", 0, key("С", text("с"))},
        {"Enter", "us", "RTRN", 0, key("Enter", of(KeyKindTag::Enter))},
        {"Ctrl+Enter keeps its flags", "us", "RTRN", ControlMask, key("Enter", of(KeyKindTag::Enter), {.ctrl = true})},
        {"Tab", "us", "TAB", 0, key("Tab", of(KeyKindTag::Tab))},
        {"Esc", "us", "ESC", 0, key("Esc", of(KeyKindTag::Esc))},
        {"Backspace", "us", "BKSP", 0, key("Backspace", of(KeyKindTag::Backspace))},
        {"Delete", "us", "DELE", 0, key("Delete", of(KeyKindTag::Delete))},
        {"Page Up", "us", "PGUP", 0, key("Page Up", of(KeyKindTag::Navigation))},
        {"Page Down", "us", "PGDN", 0, key("Page Down", of(KeyKindTag::Navigation))},
        {"Home", "us", "HOME", 0, key("Home", of(KeyKindTag::Navigation))},
        {"End", "us", "END", 0, key("End", of(KeyKindTag::Navigation))},
        {"left", "us", "LEFT", 0, key("←", of(KeyKindTag::Navigation))},
        {"up", "us", "UP", 0, key("↑", of(KeyKindTag::Navigation))},
        {"right", "us", "RGHT", 0, key("→", of(KeyKindTag::Navigation))},
        {"down", "us", "DOWN", 0, key("↓", of(KeyKindTag::Navigation))},
        {"F1", "us", "FK01", 0, key("F1", KeyKind::function_key(1))},
        {"Shift alone", "us", "LFSH", ShiftMask, std::nullopt},
        {"Ctrl alone", "us", "LCTL", 0, std::nullopt},
        {"Alt alone", "us", "LALT", 0, std::nullopt},
        {"AltGr alone", "de", "RALT", 0, std::nullopt},
        {"Super alone", "us", "LWIN", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto stroke = test_support::translate_key(c.layouts, c.key, c.state);
        // Presence is compared first, so past the next line both the stroke and the expected value
        // exist and may be dereferenced.
        ASSERT_EQ(stroke.has_value(), c.expected.has_value());
        if (!stroke) continue;
        const KeyInput got = key_input(*stroke);
        // Fields are compared one by one, so a failure names the field that differs, and the trace
        // above names the row.
        EXPECT_EQ(got.label, c.expected->label);
        EXPECT_EQ(got.kind, c.expected->kind);
        EXPECT_EQ(got.win, c.expected->win);
        EXPECT_EQ(got.ctrl, c.expected->ctrl);
        EXPECT_EQ(got.alt, c.expected->alt);
        EXPECT_EQ(got.shift, c.expected->shift);
        EXPECT_FALSE(got.repeat);
    }
}

// Keyboards where Ctrl and Alt together reach a layout's third level.
TEST(KeyInput, CtrlAndAltThatTypeAreTyping) {
    struct Rule {
        const char* what;
        platform::KeyStroke stroke;
        KeyInput expected;
    };
    // Ctrl and Alt are dropped from the result when both are held and the text is a printable
    // character; Shift stays, as the first row shows. With "\x05" the text is a control character,
    // so both flags remain and the label falls back to the Latin letter E. U+0085 is two bytes in
    // UTF-8, neither of them below 0x20, so it has to be judged as a character. With no Latin
    // letter either, the label is "Key". One of the two modifiers alone leaves both text and flag
    // in place.
    const std::vector<Rule> rules{
        {"a character: plain typing", {.latin = 'E', .text = "€", .ctrl = true, .alt = true, .shift = true},
         key("€", text("€"), {.shift = true})},
        {"a control character types nothing", {.latin = 'E', .text = "\x05", .ctrl = true, .alt = true},
         key("E", of(KeyKindTag::Other), {.ctrl = true, .alt = true})},
        {"nor does a C1 control", {.latin = 0, .text = "\u0085", .ctrl = true, .alt = true},
         key("Key", of(KeyKindTag::Other), {.ctrl = true, .alt = true})},
        {"Ctrl alone stays a shortcut", {.latin = 'E', .text = "e", .ctrl = true},
         key("E", text("e"), {.ctrl = true})},
        {"Alt alone likewise", {.latin = 'E', .text = "e", .alt = true}, key("E", text("e"), {.alt = true})},
        {"a key that types a control character without modifiers", {.latin = 0, .text = "\x7f"},
         key("Key", of(KeyKindTag::Other))},
    };
    for (const Rule& r : rules) {
        SCOPED_TRACE(r.what);
        // Compares the whole KeyInput, so the repeat flag has to be false here too.
        EXPECT_EQ(key_input(r.stroke), r.expected);
    }
}

// Covers a key that types and a named key, since both have to carry the flag over; the last line
// shows that it stays off when the stroke doesn't set it.
TEST(KeyInput, KeepsTheRepeatFlag) {
    EXPECT_TRUE(key_input({.latin = 'V', .text = "v", .ctrl = true, .repeat = true}).repeat);
    EXPECT_TRUE(key_input({.named = platform::NamedKey::Enter, .repeat = true}).repeat);
    EXPECT_FALSE(key_input({.named = platform::NamedKey::Enter}).repeat);
}

TEST(KeyInput, UpperCasesWithTheFullMappings) {
    // The result can be longer than the input: ß becomes SS, and the single character ﬁ becomes
    // the two letters FI. Mapping one character to one would miss both. Signs without case, such
    // as ! and €, come back unchanged, and "ab" shows that the whole string is converted, not its
    // first letter.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"a", "A"}, {"ß", "SS"}, {"é", "É"}, {"ﬁ", "FI"}, {"ω", "Ω"}, {"!", "!"}, {"€", "€"}, {"ab", "AB"},
    };
    for (const auto& [lower, upper] : cases) EXPECT_EQ(upper_case(lower), upper) << lower;
}

TEST(KeyInput, MousePressesKeepTheirPointAndButton) {
    const InputEvent event = input_event(platform::PointerPress{1234.0, 56.0, 2});
    // Has to hold before std::get below, which throws if the event holds another alternative.
    ASSERT_TRUE(std::holds_alternative<MouseInput>(event));
    // Point and button pass through unchanged, so 2 stays 2. The parentheses keep the commas
    // inside the braces from splitting the macro's arguments.
    EXPECT_EQ(std::get<MouseInput>(event), (MouseInput{1234.0, 56.0, 2}));
}

}  // namespace
}  // namespace kivo::guide
