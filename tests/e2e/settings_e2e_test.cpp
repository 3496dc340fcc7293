// The Settings window in the real program at its smallest window size: a
// switch is saved at once, and a shortcut recorded there is stored and
// grabbed. The screenshots are kept for a person to look at.

#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "editor_screen.hpp"
#include "held_shortcut.hpp"
#include "kivo_fixture.hpp"
#include "test_support/process.hpp"
#include "tray_menu.hpp"

namespace kivo::e2e {
namespace {

class SettingsE2e : public KivoTest {
protected:
    // A work area that leaves the main window at its minimum, 1300 x 640.
    std::string screen() const override { return "1300x720x24"; }

    std::optional<ScreenBox> word(const std::string& text, std::optional<ScreenBox> within = std::nullopt) {
        std::optional<ScreenBox> box;
        test_support::wait_until([&] { return (box = find_word(x11().grab(), text, home(), within)); }, 30s);
        return box;
    }
    // Waits until frames drawn for a pointer moving outside the window change
    // nothing more: the window has grown to its new content.
    void wait_until_settled(const TopLevel& window) {
        int wiggle = 0;
        RgbaImage last = x11().grab();
        test_support::wait_until([&] {
            x11().move_pointer(window.x + 20 + (wiggle++ % 2) * 4, window.y + window.height - 20);
            x11().sync();
            RgbaImage now = x11().grab();
            const bool same = differing_share(now, last, 0) == 0;
            last = std::move(now);
            return same;
        });
    }
    // The main window, and the column the Settings window opens in.
    struct Opened {
        TopLevel window;
        ScreenBox middle;
    };
    // Starts kivo with `env`, waits for its window (and, when the log is on,
    // for its shortcuts), and presses Settings on the top bar.
    std::optional<Opened> start_and_open_settings(const std::vector<std::string>& env = {}) {
        if (!start_kivo({}, env)) return std::nullopt;
        const auto window = x11().wait_for_window("Kivo", kWindowTimeout);
        if (!window) return std::nullopt;
        if (!env.empty() && !log_says("global shortcuts registered")) return std::nullopt;
        const TopLevel& w = *window;
        const auto settings = word("Settings", ScreenBox{w.x + w.width / 2, w.y, w.width / 2, 76});
        if (!settings) return std::nullopt;
        click_at(x11(), settings->centre_x(), settings->centre_y());
        return Opened{w, {w.x + w.width / 2 - 230, w.y + 60, 460, w.height - 60}};
    }
    // Starts recording the Shortcuts tab's row that shows `row` (a word of
    // its name), opening the tab first unless `tab_open`; true once its
    // key-cap says "Press".
    bool record_row(const Opened& opened, const std::string& row, bool tab_open = false) {
        if (!tab_open) {
            const auto shortcuts = word("Shortcuts", opened.middle);
            if (!shortcuts) return false;
            click_at(x11(), shortcuts->centre_x(), shortcuts->centre_y());
        }
        const auto found = word(row, opened.middle);
        if (!found) return false;
        // The key-cap sits left of the reset button at the window's right edge.
        click_at(x11(), opened.window.x + opened.window.width / 2 + 220 - 80, found->centre_y());
        return word("Press", opened.middle).has_value();
    }
    std::filesystem::path settings_file() const { return home() / ".config" / "Kivo" / "settings.json"; }
    bool settings_say(const std::string& text) {
        return test_support::wait_until(
            [&] {
                std::error_code error;
                return std::filesystem::exists(settings_file(), error) &&
                       read_text(settings_file()).find(text) != std::string::npos;
            },
            kWindowTimeout);
    }
    bool log_says(const std::string& text) {
        return test_support::wait_until([&] { return kivo_stderr().find(text) != std::string::npos; }, kWindowTimeout);
    }
    // Whether the keys under the home card labelled `label` show in the error
    // colour; none while the card is not on screen. The card is found by its
    // label on the same screen whose colours are read, as the window may
    // still be taking its place.
    std::optional<bool> card_keys_in_error_colour(const TopLevel& w, const std::string& label) {
        const ScreenBox cards{w.x, w.y + 76, w.width, w.height - 76 - 168};
        const RgbaImage screen = x11().grab();
        const auto found = find_word(screen, label, home(), cards);
        if (!found) return std::nullopt;
        const ScreenBox keys{found->centre_x() - 60, found->y + found->height, 150, 24};
        return find_colour(screen, kFailureMark[0], kFailureMark[1], kFailureMark[2], keys).has_value();
    }
    // The properties of the tray menu's item labelled `label`, as gdbus
    // prints them; empty when there is no such item.
    static std::string tray_item(const TrayMenu& menu, const std::string& label) {
        const std::string layout = menu.layout();
        const std::regex item("\\{[^{}]*'label': <'" + label + "'>[^{}]*\\}");
        std::smatch found;
        return std::regex_search(layout, found, item) ? found.str() : std::string();
    }
    bool set_layout(const std::string& name) {
        ::setenv("DISPLAY", display().c_str(), 1);
        return test_support::run_process({"setxkbmap", name}, "/dev/null", test_support::Output::Discard).status == 0;
    }
};

TEST_F(SettingsE2e, ASwitchIsSavedAtOnceAndARecordedShortcutIsGrabbed) {
    const auto opened = start_and_open_settings({"KIVO_LOG=kivo=debug"});
    ASSERT_TRUE(opened) << "no Settings window" << kivo_stderr();
    const auto& [window, middle] = *opened;
    ASSERT_TRUE(log_says("global shortcuts registered, 0 unavailable")) << kivo_stderr();
    const auto copy = word("Copy", middle);
    ASSERT_TRUE(copy) << "the General tab did not show";
    save_screenshot("general");
    click_at(x11(), copy->centre_x(), copy->centre_y());
    EXPECT_TRUE(settings_say("\"copy_after_capture\": false")) << "the switch was not saved at once";

    const auto shortcuts = word("Shortcuts", middle);
    ASSERT_TRUE(shortcuts);
    click_at(x11(), shortcuts->centre_x(), shortcuts->centre_y());
    const auto image = word("image", middle);
    ASSERT_TRUE(image) << "no Capture image row";
    save_screenshot("shortcuts");
    // The key-cap sits left of the reset button at the window's right edge.
    const int right = window.x + window.width / 2 + 220;
    click_at(x11(), right - 80, image->centre_y());
    ASSERT_TRUE(word("Press", middle)) << "the key-cap did not start recording";
    save_screenshot("recording-key-cap");

    const ScreenBox cap{right - 130, image->centre_y() - 16, 110, 32};
    EXPECT_TRUE(act_and_see_change(x11(), cap, [&] { x11().key("5", {"Control_L", "Shift_L"}); }));
    EXPECT_TRUE(settings_say("\"Image\": \"shift+control+Digit5\"")) << read_text(settings_file());
    EXPECT_TRUE(log_says("notice: Capture image is now Ctrl+Shift+5")) << kivo_stderr();
    save_screenshot("recorded");

    // The new combination is grabbed for the whole desktop.
    x11().key("5", {"Control_L", "Shift_L"});
    EXPECT_TRUE(log_says("sends command 0\n")) << kivo_stderr();
    EXPECT_EQ(stop_kivo(), 0);
}

// While a row records, the main window's own keys belong to the recorder:
// Ctrl+Alt+W is recorded and does not hide the window, and so is Ctrl+Alt+N.
TEST_F(SettingsE2e, TheWindowsOwnKeysAreRecordedNotActedOn) {
    const auto opened = start_and_open_settings({"KIVO_LOG=kivo=debug"});
    ASSERT_TRUE(opened) << "no Settings window" << kivo_stderr();
    const TopLevel& window = opened->window;
    ASSERT_TRUE(record_row(*opened, "video")) << "the Record video row did not start recording";

    x11().key("w", {"Control_L", "Alt_L"});
    EXPECT_TRUE(settings_say("\"Video\": \"control+alt+KeyW\"")) << read_text(settings_file());
    EXPECT_TRUE(log_says("notice: Record video is now Ctrl+Alt+W")) << kivo_stderr();
    EXPECT_TRUE(x11().viewable(window.id)) << "Ctrl+Alt+W hid the window";

    ASSERT_TRUE(record_row(*opened, "image", true)) << "the Capture image row did not start recording";
    x11().key("n", {"Control_L", "Alt_L"});
    EXPECT_TRUE(settings_say("\"Image\": \"control+alt+KeyN\"")) << read_text(settings_file());

    // The interface zoom's own key is recorded too, and zooms nothing.
    ASSERT_TRUE(record_row(*opened, "video", true)) << "the Record video row did not start recording again";
    x11().key("0", {"Control_L"});
    EXPECT_TRUE(settings_say("\"Video\": \"control+Digit0\"")) << read_text(settings_file());
    save_screenshot("recorded-window-keys");
    EXPECT_TRUE(x11().viewable(window.id));
    EXPECT_EQ(stop_kivo(), 0);
}

// Under AZERTY the key labelled W (where QWERTY has Z) records as W, and the
// shortcut it makes is that key.
TEST_F(SettingsE2e, AShortcutRecordedUnderAzertyIsItsLabelledKey) {
    ::setenv("DISPLAY", display().c_str(), 1);
    ASSERT_EQ(test_support::run_process({"setxkbmap", "fr"}, "/dev/null", test_support::Output::Discard).status, 0);
    const auto opened = start_and_open_settings({"KIVO_LOG=kivo=debug"});
    ASSERT_TRUE(opened) << "no Settings window" << kivo_stderr();
    ASSERT_TRUE(record_row(*opened, "image")) << "the Capture image row did not start recording";

    const auto xdotool = [&](const char* chord) {
        return test_support::run_process({"xdotool", "key", "--delay", "300", chord}, "/dev/null",
                                         test_support::Output::Discard)
            .status;
    };
    ASSERT_EQ(xdotool("ctrl+alt+w"), 0);
    EXPECT_TRUE(settings_say("\"Image\": \"control+alt+KeyW\"")) << read_text(settings_file());
    EXPECT_TRUE(log_says("notice: Capture image is now Ctrl+Alt+W")) << kivo_stderr();
    ASSERT_EQ(xdotool("ctrl+alt+w"), 0);
    EXPECT_TRUE(log_says("sends command 0\n")) << kivo_stderr();
    EXPECT_EQ(stop_kivo(), 0);
}

// A combination another action has is refused and recording goes on. A
// shortcut another program holds is named whenever the shortcuts are
// registered again after a change.
TEST_F(SettingsE2e, ClashesAndKeysHeldElsewhereAreReported) {
    const HeldShortcut other(display(), "c");
    ASSERT_TRUE(other.held());

    const auto opened = start_and_open_settings({"KIVO_LOG=kivo=debug"});
    ASSERT_TRUE(opened) << "no Settings window" << kivo_stderr();
    ASSERT_TRUE(record_row(*opened, "video")) << "the Record video row did not start recording";

    x11().key("f", {"Control_L", "Alt_L"});
    EXPECT_TRUE(log_says("notice: Ctrl+Alt+F is already used by \u201cCapture full screen\u201d")) << kivo_stderr();
    x11().key("6", {"Control_L", "Shift_L"});
    EXPECT_TRUE(settings_say("\"Video\": \"shift+control+Digit6\"")) << read_text(settings_file());
    EXPECT_TRUE(log_says("notice: Couldn't register (used by another app?): Capture image (Ctrl+Alt+C)"))
        << kivo_stderr();
    EXPECT_EQ(stop_kivo(), 0);
}

// Another program holds Ctrl+Alt+P from before Kivo starts. Pick a color's
// shortcut then shows as not working wherever Kivo shows it: its card's keys
// in the error colour, its tray item without keys, its Settings row saying
// "Unavailable". While that row records, Kivo has the keyboard: Ctrl+Alt+P
// comes to Kivo, not to the other program, and is reported as not registered.
TEST_F(SettingsE2e, AShortcutHeldElsewhereShowsAsNotWorkingAndItsRecordingIsReported) {
    HeldShortcut other(display(), "p");
    ASSERT_TRUE(other.held());
    const auto presses_elsewhere = [&] { return other.take_presses(); };

    ASSERT_TRUE(start_kivo({}, {"KIVO_LOG=kivo=debug"}));
    const auto window = x11().wait_for_window("Kivo", kWindowTimeout);
    ASSERT_TRUE(window) << kivo_stderr();
    const TopLevel& w = *window;
    ASSERT_TRUE(log_says("global shortcuts registered, 1 unavailable")) << kivo_stderr();

    // The home screen: that card's keys are in the error colour, the others' are not.
    EXPECT_TRUE(test_support::wait_until([&] { return card_keys_in_error_colour(w, "Pick") == true; }, 30s))
        << "Pick color's card offers its keys as working";
    std::optional<bool> region;
    EXPECT_TRUE(test_support::wait_until([&] { return (region = card_keys_in_error_colour(w, "Region")).has_value(); }, 30s));
    EXPECT_EQ(region, false) << "the Region card's keys are marked too";
    save_screenshot("held-elsewhere-home");

    // The tray menu leaves that item's keys out and names the others'.
    const auto menu = TrayMenu::find(kivo_pid());
    ASSERT_TRUE(menu) << "kivo's tray menu is not on its session bus";
    EXPECT_NE(tray_item(*menu, "Capture Image").find("shortcut"), std::string::npos) << menu->layout();
    const std::string pick_item = tray_item(*menu, "Pick Color");
    EXPECT_FALSE(pick_item.empty()) << menu->layout();
    EXPECT_EQ(pick_item.find("shortcut"), std::string::npos) << pick_item;

    // Its Settings row says so.
    const auto settings = word("Settings", ScreenBox{w.x + w.width / 2, w.y, w.width / 2, 76});
    ASSERT_TRUE(settings);
    click_at(x11(), settings->centre_x(), settings->centre_y());
    const Opened opened{w, {w.x + w.width / 2 - 230, w.y + 60, 460, w.height - 60}};
    const auto shortcuts = word("Shortcuts", opened.middle);
    ASSERT_TRUE(shortcuts);
    click_at(x11(), shortcuts->centre_x(), shortcuts->centre_y());
    const auto color_row = word("color", opened.middle);
    const auto unavailable = word("Unavailable", opened.middle);
    ASSERT_TRUE(color_row) << "no Pick a color row";
    ASSERT_TRUE(unavailable) << "no row says Unavailable";
    EXPECT_NEAR(unavailable->centre_y(), color_row->centre_y(), 8) << "another row says Unavailable";
    save_screenshot("held-elsewhere-settings");

    // Recording the row: the press reaches Kivo, which names what failed.
    EXPECT_EQ(presses_elsewhere(), 0);
    ASSERT_TRUE(record_row(opened, "color", true)) << "the Pick a color row did not start recording";
    x11().key("p", {"Control_L", "Alt_L"});
    EXPECT_TRUE(log_says("notice: Couldn't register (used by another app?): Pick a color (Ctrl+Alt+P)"))
        << kivo_stderr();
    EXPECT_EQ(presses_elsewhere(), 0) << "the press went to the other program";
    const auto still_unavailable = word("Unavailable", opened.middle);
    EXPECT_TRUE(still_unavailable) << "the recorded row does not say its keys do nothing";
    save_screenshot("held-elsewhere-recorded");
    // Once the recording is over the other program has its keys again (a
    // press while Kivo's frame lets go still comes to Kivo, and does nothing).
    EXPECT_TRUE(test_support::wait_until([&] {
        x11().key("p", {"Control_L", "Alt_L"});
        return presses_elsewhere() > 0;
    })) << "Kivo kept the keyboard after the recording";
    EXPECT_EQ(stop_kivo(), 0);
}

// A change of keyboard layout can put a shortcut's keys where another
// program holds them, and a later one free them: Ctrl+Alt+Z, which German
// puts on the key another program holds with Ctrl+Alt (the US Y), shows as
// not working under German, as working again back under US, and starts its
// action there.
TEST_F(SettingsE2e, AShortcutFollowsItsKeysThroughLayoutChanges) {
    ASSERT_TRUE(set_layout("us"));
    seed_settings(R"({"shortcuts": {"Image": "control+alt+KeyZ"}})");
    const HeldShortcut other(display(), "y");
    ASSERT_TRUE(other.held());
    ASSERT_TRUE(start_kivo({}, {"KIVO_LOG=kivo=debug"}));
    const auto window = x11().wait_for_window("Kivo", kWindowTimeout);
    ASSERT_TRUE(window) << kivo_stderr();
    ASSERT_TRUE(log_says("global shortcuts registered, 0 unavailable")) << kivo_stderr();
    const auto menu = TrayMenu::find(kivo_pid());
    ASSERT_TRUE(menu) << "kivo's tray menu is not on its session bus";
    const auto image_item_has_keys = [&] { return tray_item(*menu, "Capture Image").find("shortcut") != std::string::npos; };
    ASSERT_TRUE(image_item_has_keys()) << menu->layout();

    ASSERT_TRUE(set_layout("de"));
    EXPECT_TRUE(log_says("global shortcuts after a layout change, 1 unavailable")) << kivo_stderr();
    EXPECT_TRUE(test_support::wait_until([&] { return card_keys_in_error_colour(*window, "Region") == true; }, 30s))
        << "the Region card offers keys another program holds";
    // The menu reaches the bus on the desktop's own thread.
    EXPECT_TRUE(test_support::wait_until([&] { return !image_item_has_keys(); })) << menu->layout();
    const std::string layout = menu->layout();
    EXPECT_LT(layout.find("'Capture Image'"), layout.find("'Capture Full Screen'")) << "the item left its place";
    save_screenshot("layout-lost-shortcut");

    ASSERT_TRUE(set_layout("us"));
    EXPECT_TRUE(log_says("global shortcuts after a layout change, 0 unavailable")) << kivo_stderr();
    EXPECT_TRUE(test_support::wait_until([&] { return card_keys_in_error_colour(*window, "Region") == false; }, 30s))
        << "the Region card still shows its keys as not working";
    EXPECT_TRUE(test_support::wait_until(image_item_has_keys)) << menu->layout();
    x11().key("z", {"Control_L", "Alt_L"});
    EXPECT_TRUE(log_says("sends command 0\n")) << kivo_stderr();
    save_screenshot("layout-regained-shortcut");
    EXPECT_EQ(stop_kivo(), 0);
}

// Recording takes the shortcuts away; choosing another tab gives them back
// without a word, and the desktop's grab of Ctrl+Alt+C works again.
TEST_F(SettingsE2e, ATabChangeEndsARecordingAndGivesTheShortcutsBack) {
    const auto opened = start_and_open_settings({"KIVO_LOG=kivo=debug"});
    ASSERT_TRUE(opened) << "no Settings window" << kivo_stderr();
    const auto& [window, middle] = *opened;
    ASSERT_TRUE(log_says("global shortcuts registered, 0 unavailable")) << kivo_stderr();
    const auto shortcuts = word("Shortcuts", middle);
    ASSERT_TRUE(shortcuts);
    const auto general = word("General", middle);
    ASSERT_TRUE(general);
    click_at(x11(), shortcuts->centre_x(), shortcuts->centre_y());
    const auto video = word("video", middle);
    ASSERT_TRUE(video) << "no Record video row";
    click_at(x11(), window.x + window.width / 2 + 220 - 80, video->centre_y());
    ASSERT_TRUE(word("Press", middle)) << "the key-cap did not start recording";

    click_at(x11(), general->centre_x(), general->centre_y());
    ASSERT_TRUE(word("Copy", middle)) << "the General tab did not show";
    x11().key("c", {"Control_L", "Alt_L"});
    EXPECT_TRUE(log_says("sends command 0\n")) << kivo_stderr();
    EXPECT_EQ(kivo_stderr().find("notice:"), std::string::npos) << kivo_stderr();
    EXPECT_FALSE(std::filesystem::exists(settings_file())) << "nothing changed, nothing written";
    EXPECT_EQ(stop_kivo(), 0);
}

// At the end of the General tab, "Check now" asks at once and says how it went.
TEST_F(SettingsE2e, CheckNowAsksForTheLatestVersion) {
    // Nothing listens on the discard port: the check fails at once.
    const auto opened = start_and_open_settings(
        {"KIVO_LOG=kivo=debug", "KIVO_UPDATE_URL=http://127.0.0.1:9/latest.json"});
    ASSERT_TRUE(opened) << "no Settings window" << kivo_stderr();
    const auto& [window, middle] = *opened;
    const auto copy = word("Copy", middle);
    ASSERT_TRUE(copy);
    // The tab is taller than the smallest window: the wheel brings its end into view.
    x11().move_pointer(copy->centre_x(), copy->centre_y());
    for (int i = 0; i < 10; ++i) {
        x11().button(5, true);
        x11().button(5, false);
    }
    // The pointer stays until the end shows (a frame takes the wheel where the
    // pointer is by then), then leaves so that no row's help covers the button.
    const ScreenBox last_row{middle.x, window.y + window.height - 150, middle.width / 2, 60};
    ASSERT_TRUE(word("Kivo", last_row)) << "the wheel did not reach the end; see " << save_screenshot("no-end");
    x11().move_pointer(window.x + 4, window.y + 4);
    // "now": "Check" also begins the switch above it.
    const auto check = word("now", middle);
    ASSERT_TRUE(check) << "no Check now at the end of the General tab; see " << save_screenshot("no-check-now");
    save_screenshot("updates-row");
    click_at(x11(), check->centre_x(), check->centre_y());
    // Only a check asked for is reported: "Couldn't check for updates: Failed
    // to connect…", a long notice 186 points above the window's bottom edge.
    const ScreenBox band{window.x, window.y + window.height - 186 - 60, window.width, 70};
    const auto screen = wait_for_failure_notice(x11(), band, 30s);
    ASSERT_TRUE(screen) << "no failure notice; see " << save_screenshot("no-notice") << kivo_stderr();
    save_png(*screen, artifacts_dir() / "check-failed.png");
    EXPECT_TRUE(find_word(*screen, "connect", home(), band)) << "the notice does not say why";
    EXPECT_EQ(stop_kivo(), 0);
}

// Each tab at the window's smallest size, for a person to look at.
TEST_F(SettingsE2e, EveryTabFitsTheSmallestWindow) {
    const auto opened = start_and_open_settings();
    ASSERT_TRUE(opened) << "no Settings window" << kivo_stderr();
    const auto& [window, middle] = *opened;
    ASSERT_TRUE(word("Copy", middle));
    for (const char* tab : {"Video", "Guide"}) {
        const auto found = word(tab, ScreenBox{middle.x, middle.y, middle.width, 140});
        ASSERT_TRUE(found) << tab;
        const ScreenBox body{middle.x, found->y + 30, middle.width, 200};
        EXPECT_TRUE(act_and_see_change(x11(), body, [&] { click_at(x11(), found->centre_x(), found->centre_y()); }))
            << tab;
        wait_until_settled(window);
        save_screenshot(tab);
    }
    EXPECT_EQ(stop_kivo(), 0);
}

}  // namespace
}  // namespace kivo::e2e
