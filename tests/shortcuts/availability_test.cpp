#include <gtest/gtest.h>

#include "shortcuts/availability.hpp"

namespace kivo::shortcuts {
namespace {

using config::CaptureAction;

// A shortcut the desktop refused keeps its keys and says they do nothing;
// the texts that offer keys to press leave it out as if it were cleared.
TEST(Availability, RefusedShortcutsKeepTheirKeysAndAreLeftOutOfWorkingOnes) {
    config::Shortcuts stored = config::default_shortcuts();
    stored[CaptureAction::Scroll] = "";
    UnavailableShortcuts unavailable;
    unavailable.add(CaptureAction::Color);
    unavailable.add(CaptureAction::Scroll);

    EXPECT_EQ(shown_shortcut(stored, unavailable, CaptureAction::Image), (ShownShortcut{"Ctrl+Alt+C", true}));
    EXPECT_EQ(shown_shortcut(stored, unavailable, CaptureAction::Color), (ShownShortcut{"Ctrl+Alt+P", false}));
    EXPECT_EQ(shown_shortcut(stored, unavailable, CaptureAction::Scroll), (ShownShortcut{"", true}))
        << "no keys: nothing to say about them";

    const config::Shortcuts working = working_shortcuts(stored, unavailable);
    EXPECT_EQ(working.at(CaptureAction::Color), "");
    EXPECT_EQ(working.at(CaptureAction::Image), "control+alt+KeyC");
    EXPECT_EQ(working.at(CaptureAction::Scroll), "");
    EXPECT_EQ(working_shortcuts(stored, {}), stored);
    // A map without an entry takes the default; a refused default is left out too.
    EXPECT_EQ(working_shortcuts({}, unavailable).at(CaptureAction::Color), "");
    EXPECT_FALSE(working_shortcuts({}, unavailable).contains(CaptureAction::Image));
}

}  // namespace
}  // namespace kivo::shortcuts
