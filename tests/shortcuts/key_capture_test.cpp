/*
 * Table-driven checks of capture_shortcut, which is given a list of key presses, the action being
 * assigned and the current shortcuts. Each expected outcome has three parts compared together: a
 * verdict, the shortcut text and an optional notice. The first test runs its rows against the
 * default shortcuts with FullScreen as the action. The second changes one entry of the map and
 * checks which presses then clash.
 */
#include <gtest/gtest.h>

#include "shortcuts/key_capture.hpp"

namespace kivo::shortcuts {
namespace {

using config::CaptureAction;
using Verdict = KeyCaptureOutcome::Verdict;

// Builds a press from a key name and one letter per held modifier, in any order: "cs" sets ctrl,
// command and shift and leaves alt and mac_cmd false. Other letters are ignored.
KeyPress press(std::string key, std::string_view mods = "") {
    KeyPress p;
    p.key = std::move(key);
    p.ctrl = mods.find('c') != std::string_view::npos;
    p.command = p.ctrl;  // Control is the platform's command modifier
    p.alt = mods.find('a') != std::string_view::npos;
    p.shift = mods.find('s') != std::string_view::npos;
    p.mac_cmd = mods.find('w') != std::string_view::npos;  // Super, the "Windows" key
    return p;
}

struct CaptureCase {
    const char* what;
    std::vector<KeyPress> presses;
    Verdict verdict;
    // Expected to be empty unless the verdict is Store, though a Store may have empty text too, as
    // the rows that clear a shortcut show.
    std::string text;
    // Without a value the row demands that no notice is given. A Store row can still expect one,
    // left by a refused press earlier in the same list.
    std::optional<std::string> notice;
};

TEST(KeyCaptureTest, TurnsPressesIntoOutcomes) {
    const std::string rule(kModifierRuleNotice);
    // The wording is pinned to a literal once, so the rows can share the constant and a changed
    // text still fails here.
    EXPECT_EQ(rule, "Use Ctrl, Alt or Super with a letter, digit or F-key");
    const CaptureCase cases[] = {
        {"nothing pressed", {}, Verdict::Continue, "", std::nullopt},
        {"control+shift+a", {press("A", "cs")}, Verdict::Store, "shift+control+KeyA", std::nullopt},
        {"lower-case letter", {press("a", "c")}, Verdict::Store, "control+KeyA", std::nullopt},
        {"control+5", {press("5", "c")}, Verdict::Store, "control+Digit5", std::nullopt},
        {"control+F12", {press("F12", "c")}, Verdict::Store, "control+F12", std::nullopt},
        {"alt+F1", {press("F1", "a")}, Verdict::Store, "alt+F1", std::nullopt},
        {"super+k", {press("K", "w")}, Verdict::Store, "meta+KeyK", std::nullopt},
        {"super+shift+7", {press("7", "ws")}, Verdict::Store, "shift+meta+Digit7", std::nullopt},
        {"super+tab", {press("Tab", "w")}, Verdict::Continue, "", rule},
        {"control+F13", {press("F13", "c")}, Verdict::Continue, "", rule},
        {"control+tab", {press("Tab", "c")}, Verdict::Continue, "", rule},
        {"shift+a", {press("A", "s")}, Verdict::Continue, "", rule},
        {"bare letter", {press("Q")}, Verdict::Continue, "", rule},
        {"bare tab", {press("Tab")}, Verdict::Continue, "", std::nullopt},
        {"bare F5", {press("F5")}, Verdict::Continue, "", std::nullopt},
        {"bare arrow", {press("Left")}, Verdict::Continue, "", std::nullopt},
        {"escape", {press("Escape")}, Verdict::Cancel, "", std::nullopt},
        {"control+escape", {press("Escape", "c")}, Verdict::Continue, "", rule},
        {"backspace clears", {press("Backspace")}, Verdict::Store, "", std::nullopt},
        {"delete clears", {press("Delete")}, Verdict::Store, "", std::nullopt},
        {"control+delete", {press("Delete", "c")}, Verdict::Continue, "", rule},
        {"first usable press wins", {press("B", "ca"), press("D", "ca")}, Verdict::Store, "control+alt+KeyB",
         std::nullopt},
        {"a refused press, then a usable one", {press("Tab", "c"), press("B", "ca")}, Verdict::Store,
         "control+alt+KeyB", rule},
        {"clash with Image", {press("C", "ca")}, Verdict::Continue, "",
         "Ctrl+Alt+C is already used by \u201cCapture image\u201d"},
        {"clash stops the frame", {press("P", "ca"), press("B", "ca")}, Verdict::Continue, "",
         "Ctrl+Alt+P is already used by \u201cPick a color\u201d"},
        {"own shortcut again is no clash", {press("F", "ca")}, Verdict::Store, "control+alt+KeyF", std::nullopt},
    };
    for (const CaptureCase& c : cases) {
        // The EXPECT checks carry on after a failure, so the trace is what tells which row a
        // message belongs to.
        SCOPED_TRACE(c.what);
        auto outcome = capture_shortcut(c.presses, CaptureAction::FullScreen, config::default_shortcuts());
        EXPECT_EQ(outcome.verdict, c.verdict);
        EXPECT_EQ(outcome.text, c.text);
        EXPECT_EQ(outcome.notice, c.notice);
    }
}

TEST(KeyCaptureTest, ClashUsesStoredShortcutsOrDefaults) {
    config::Shortcuts map;  // every action on its default
    // Replacing Image's entry is what frees Ctrl+Alt+C: the table above expects the same press to
    // be refused while Image holds its default.
    map[CaptureAction::Image] = "";
    auto free_now = capture_shortcut(std::vector{press("C", "ca")}, CaptureAction::FullScreen, map);
    EXPECT_EQ(free_now.verdict, Verdict::Store);

    // The same map, where the test has set nothing for this shortcut's holder, so the clash has to
    // come from a default.
    auto default_clash = capture_shortcut(std::vector{press("G", "ca")}, CaptureAction::FullScreen, map);
    EXPECT_EQ(default_clash.notice, "Ctrl+Alt+G is already used by \u201cRecord guide\u201d");
}

}  // namespace
}  // namespace kivo::shortcuts
