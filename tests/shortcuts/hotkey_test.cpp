/*
 * Checks how shortcut texts become hotkeys and back. A text is parsed into modifiers and a key,
 * and from these come one canonical text, a display text and a numeric id; parsing the canonical
 * text must give the same hotkey and id again. shortcut_for_action finds the hotkey of an action,
 * from the map if it has an entry and from the defaults if not.
 */
#include <gtest/gtest.h>

#include <set>

#include "shortcuts/hotkey.hpp"

namespace kivo::shortcuts {
namespace {

using config::CaptureAction;

// The two expected texts order modifiers differently: canonical runs shift, control, alt, meta,
// while display runs Ctrl, Alt, Shift, Super. So "control+shift+a" gives "shift+control+KeyA" and
// "Ctrl+Shift+A".
struct ParseCase {
    std::string_view text;
    std::string_view canonical;  // empty: the text names no shortcut
    std::string_view display;
};

TEST(HotKeyTest, ParsesCanonicalisesAndDisplays) {
    // Case and spaces around the parts don't matter, and a key may go by a short name such as "c",
    // "5" or "-". "cmd" means meta, but "CmdOrCtrl" means control. A modifier is not required; a
    // missing key, an empty part or a second key makes the text no shortcut.
    const ParseCase cases[] = {
        // Every default.
        {"control+alt+KeyC", "control+alt+KeyC", "Ctrl+Alt+C"},
        {"control+alt+KeyF", "control+alt+KeyF", "Ctrl+Alt+F"},
        {"control+alt+KeyR", "control+alt+KeyR", "Ctrl+Alt+R"},
        {"control+alt+KeyS", "control+alt+KeyS", "Ctrl+Alt+S"},
        {"control+alt+KeyG", "control+alt+KeyG", "Ctrl+Alt+G"},
        {"control+alt+KeyT", "control+alt+KeyT", "Ctrl+Alt+T"},
        {"control+alt+KeyP", "control+alt+KeyP", "Ctrl+Alt+P"},
        // Modifier orders and spellings.
        {"alt+control+KeyC", "control+alt+KeyC", "Ctrl+Alt+C"},
        {"CONTROL+ALT+keyc", "control+alt+KeyC", "Ctrl+Alt+C"},
        {" ctrl + option + c ", "control+alt+KeyC", "Ctrl+Alt+C"},
        {"shift+control+KeyA", "shift+control+KeyA", "Ctrl+Shift+A"},
        {"control+shift+a", "shift+control+KeyA", "Ctrl+Shift+A"},
        {"meta+alt+KeyQ", "alt+meta+KeyQ", "Alt+Super+Q"},
        {"super+Digit5", "meta+Digit5", "Super+5"},
        {"CmdOrCtrl+5", "control+Digit5", "Ctrl+5"},
        {"CmdOrControl+5", "control+Digit5", "Ctrl+5"},
        {"CommandOrCtrl+5", "control+Digit5", "Ctrl+5"},
        {"commandorcontrol+5", "control+Digit5", "Ctrl+5"},
        {"cmd+KeyK", "meta+KeyK", "Super+K"},
        {"Option+Shift+KeyO", "shift+alt+KeyO", "Alt+Shift+O"},
        {"command+shift+F9", "shift+meta+F9", "Shift+Super+F9"},
        {"shift+control+Digit5", "shift+control+Digit5", "Ctrl+Shift+5"},
        {"control+F12", "control+F12", "Ctrl+F12"},
        {"alt+F9", "alt+F9", "Alt+F9"},
        {"control+-", "control+Minus", "Ctrl+Minus"},
        {"KeyC", "KeyC", "C"},
        // No shortcut.
        {"", "", ""},
        {"control+alt+", "", ""},
        {"control+alt", "", ""},
        {"control+alt+Nonsense", "", ""},
        {"control+KeyA+KeyB", "", ""},
        {"control++KeyA", "", ""},
        {"control+€", "", ""},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        auto hotkey = parse_hotkey(c.text);
        if (c.canonical.empty()) {
            EXPECT_FALSE(hotkey.has_value());
            continue;
        }
        ASSERT_TRUE(hotkey.has_value()) << hotkey.error().full();
        EXPECT_EQ(canonical_text(*hotkey), c.canonical);
        EXPECT_EQ(hotkey_display_text(*hotkey), c.display);
        // The round trip shows that a hotkey written out as canonical text and read back stays the
        // same.
        auto again = parse_hotkey(canonical_text(*hotkey));
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(*again, *hotkey);
        EXPECT_EQ(again->id(), hotkey->id());
    }
}

TEST(HotKeyTest, IdentityFollowsModifiersAndKey) {
    const char* texts[] = {"control+alt+KeyC", "control+KeyC",  "alt+KeyC",   "shift+control+alt+KeyC",
                           "control+alt+meta+KeyC", "control+alt+KeyD", "control+alt+Digit1", "control+alt+F1",
                           "control+alt+F11", "control+alt+Minus"};
    // A set drops duplicates, so its size equals the number of texts only if no two ids are the
    // same.
    std::set<std::uint32_t> ids;
    for (const char* text : texts) ids.insert(parse_hotkey(text)->id());
    EXPECT_EQ(ids.size(), std::size(texts));
    EXPECT_EQ(parse_hotkey("CONTROL+ALT+keyc")->id(), parse_hotkey("control+alt+KeyC")->id());
}

TEST(HotKeyTest, ShortcutForActionUsesTheMapThenTheDefault) {
    config::Shortcuts map = config::default_shortcuts();
    // An erased entry and an empty one differ: Guide falls back to its default, while Text ends up
    // without a shortcut. A text that can't be parsed, as for Video, doesn't fall back either.
    map.erase(CaptureAction::Guide);
    map[CaptureAction::Text] = "";
    map[CaptureAction::Video] = "control+alt+Nonsense";
    map[CaptureAction::Color] = "shift+control+KeyA";

    EXPECT_EQ(canonical_text(*shortcut_for_action(map, CaptureAction::Guide)), "control+alt+KeyG");
    EXPECT_FALSE(shortcut_for_action(map, CaptureAction::Text).has_value());
    EXPECT_FALSE(shortcut_for_action(map, CaptureAction::Video).has_value());
    EXPECT_EQ(canonical_text(*shortcut_for_action(map, CaptureAction::Color)), "shift+control+KeyA");
    EXPECT_EQ(canonical_text(*shortcut_for_action({}, CaptureAction::FullScreen)), "control+alt+KeyF");
}

TEST(HotKeyTest, EveryDefaultIsCanonical) {
    for (const auto& [action, text] : config::default_shortcuts()) {
        // The empty map forces the default, which must already be in canonical form: one written
        // "alt+control+KeyC" would fail here.
        auto hotkey = shortcut_for_action({}, action);
        ASSERT_TRUE(hotkey.has_value()) << text;
        EXPECT_EQ(canonical_text(*hotkey), text);
    }
}

}  // namespace
}  // namespace kivo::shortcuts
