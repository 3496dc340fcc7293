#include <cstdlib>

#include <gtest/gtest.h>

#include "fake_shell.hpp"
#include "shortcuts/key_capture.hpp"
#include "test_support/files.hpp"

namespace kivo::app {
namespace {

using config::CaptureAction;

// The settings file goes to the test's own configuration folder.
struct PrivateConfig {
    PrivateConfig() { ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1); }
    std::filesystem::path settings_file() const { return home.path() / "config" / "Kivo" / "settings.json"; }
    test_support::TempDir home;
};

class AppShortcutsTest : public ::testing::Test, public PrivateConfig, public testing::AppFixture {
protected:
    // One frame in which `key` goes down with the modifiers held.
    void press(shell::Key key, bool ctrl = false, bool alt = false) {
        headless.io().KeyCtrl = ctrl;
        headless.io().KeyAlt = alt;
        headless.set_key(key, true);
        frame();
        headless.set_key(key, false);
        headless.io().KeyCtrl = headless.io().KeyAlt = false;
        frame();
    }
    std::string notice() const { return app->toast ? app->toast->text : ""; }
};

TEST_F(AppShortcutsTest, TheTrayMenuReachesTheCommandChannel) {
    EXPECT_EQ(app->tray_and_menus.tray_icon(), nullptr) << "no desktop in this test";
    ASSERT_EQ(app->tray_and_menus.menus().tray.size(), 11u);
    // Without the hot-key facility the items name no keys.
    EXPECT_EQ(app->tray_and_menus.menus().tray[0].label, "Capture Image");

    // Only the first application of a process installs the handler, as CTest
    // runs this test: in a process of its own.
    dispatch_menu_event("Image");
    dispatch_menu_event("bar-FullScreen");
    auto first = app->command_rx.try_recv();
    if (!first) GTEST_SKIP() << "an earlier application of this process holds the menu handler";
    EXPECT_EQ(*first, AppCommand::CaptureImage);
    EXPECT_EQ(app->command_rx.try_recv(), AppCommand::CaptureFullScreen);
}

TEST_F(AppShortcutsTest, ARecordedShortcutIsStoredSavedAndAnnounced) {
    app->settings_window.open = true;
    app->settings_window.tab = SettingsTab::Shortcuts;
    app->recording_shortcut = CaptureAction::Text;
    frame();
    EXPECT_FALSE(headless.gui().keyboard_zoom());
    press(shell::Key::T, true, false);
    EXPECT_EQ(app->settings.shortcuts.at(CaptureAction::Text), "control+KeyT");
    EXPECT_FALSE(app->recording_shortcut.has_value());
    EXPECT_TRUE(headless.gui().keyboard_zoom());
    // Without the hot-key facility the change is kept, but it is no success.
    EXPECT_EQ(notice(), "Global shortcuts unavailable: the desktop services are off");
    // Saved through the settings writer, in order with every other save.
    ASSERT_FALSE(saved_settings.empty());
    EXPECT_EQ(saved_settings.back().shortcuts.at(CaptureAction::Text), "control+KeyT");
    EXPECT_FALSE(std::filesystem::exists(settings_file())) << "never written behind the writer's back";
}

// While a row records, the interface zoom's keys are keys to record: the
// keyboard zoom is off from the first frame and back on once it ends.
TEST_F(AppShortcutsTest, AClashIsExplainedAndRecordingGoesOn) {
    app->settings_window.open = true;
    app->settings_window.tab = SettingsTab::Shortcuts;
    app->recording_shortcut = CaptureAction::FullScreen;
    frame();
    EXPECT_FALSE(headless.gui().keyboard_zoom()) << "Ctrl+0 would zoom instead of being recorded";
    press(shell::Key::C, true, true);
    EXPECT_EQ(notice(), "Ctrl+Alt+C is already used by \u201cCapture image\u201d");
    EXPECT_EQ(app->recording_shortcut, CaptureAction::FullScreen);
    EXPECT_EQ(app->settings.shortcuts.at(CaptureAction::FullScreen), "control+alt+KeyF");
    EXPECT_FALSE(headless.gui().keyboard_zoom());

    press(shell::Key::Escape);
    EXPECT_FALSE(app->recording_shortcut.has_value());
    EXPECT_TRUE(headless.gui().keyboard_zoom()) << "the zoom keys stay off after recording";
    EXPECT_TRUE(saved_settings.empty()) << "a cancelled recording saves nothing";
    EXPECT_FALSE(std::filesystem::exists(settings_file()));
}

TEST_F(AppShortcutsTest, KeysAreLeftAloneWhileTheSettingsWindowIsClosed) {
    app->recording_shortcut = CaptureAction::Text;
    press(shell::Key::Delete);
    EXPECT_EQ(app->settings.shortcuts.at(CaptureAction::Text), "control+alt+KeyT");

    app->settings_window.open = true;
    app->settings_window.tab = SettingsTab::Shortcuts;
    press(shell::Key::Delete);
    EXPECT_EQ(app->settings.shortcuts.at(CaptureAction::Text), "");
    EXPECT_EQ(notice(), "Global shortcuts unavailable: the desktop services are off");
}

TEST_F(AppShortcutsTest, ResetPutsTheDefaultsBack) {
    app->set_shortcut(CaptureAction::Scroll, "");
    app->recording_shortcut = CaptureAction::Video;
    app->reset_shortcuts();
    EXPECT_EQ(app->settings.shortcuts, config::default_shortcuts());
    EXPECT_FALSE(app->recording_shortcut.has_value());
    EXPECT_EQ(notice(), "Global shortcuts unavailable: the desktop services are off");
}

// Takes every grab it is asked for.
class GrabbingHotkeys final : public platform::GlobalHotkeys {
public:
    bool grab(std::uint32_t, platform::HotkeyModifiers, std::string_view) override { return true; }
    void ungrab(std::uint32_t) override {}
};

TEST_F(AppShortcutsTest, WithTheFacilityAChangeIsAnnouncedAsDone) {
    app->shortcut_registry =
        ShortcutRegistry(std::make_unique<GrabbingHotkeys>(), std::make_shared<HotkeyCommandMap>());
    app->set_shortcut(CaptureAction::Text, "shift+control+KeyT");
    EXPECT_EQ(notice(), "Grab text is now Ctrl+Shift+T");
    app->set_shortcut(CaptureAction::Text, "");
    EXPECT_EQ(notice(), "Grab text has no shortcut now");
    app->reset_shortcuts();
    EXPECT_EQ(notice(), "Shortcuts reset to defaults");
}

// What the recorder says about a press it refuses is a failure, whatever its
// words: the clash and the modifier rule used to wear the success tick.
TEST_F(AppShortcutsTest, RefusedPressesAreFailuresAndAChangeIsDone) {
    app->settings_window.open = true;
    app->settings_window.tab = SettingsTab::Shortcuts;
    app->recording_shortcut = CaptureAction::FullScreen;
    press(shell::Key::C, true, true);
    EXPECT_NE(notice().find("is already used by"), std::string::npos) << notice();
    EXPECT_TRUE(notice_failed()) << notice();
    app->toast.reset();
    press(shell::Key::A);
    EXPECT_EQ(notice(), shortcuts::kModifierRuleNotice);
    EXPECT_TRUE(notice_failed()) << notice();
    press(shell::Key::Escape);

    app->shortcut_registry =
        ShortcutRegistry(std::make_unique<GrabbingHotkeys>(), std::make_shared<HotkeyCommandMap>());
    app->set_shortcut(CaptureAction::Text, "shift+control+KeyT");
    EXPECT_FALSE(notice_failed()) << notice();
}

}  // namespace
}  // namespace kivo::app
