#include <gtest/gtest.h>

#include <fstream>

#include "kivo_fixture.hpp"
#include "test_support/process.hpp"
#include "tray_menu.hpp"

namespace kivo::e2e {
namespace {

TEST_F(KivoTest, ClosingTheMainWindowHidesItAndKivoKeepsRunning) {
    ASSERT_TRUE(start_kivo());
    auto window = x11().wait_for_window("Kivo", kWindowTimeout);
    ASSERT_TRUE(window.has_value()) << "no window titled Kivo appeared";
    save_screenshot("started");

    x11().request_close(window->id);
    EXPECT_TRUE(test_support::wait_until([&] { return !x11().viewable(window->id); })) << "the window stays shown";
    EXPECT_GT(kivo_pid(std::chrono::seconds(1)), 0) << "kivo ended instead of hiding";
    save_screenshot("closed");

    EXPECT_EQ(stop_kivo(), 0);
}

// The tray's menu is the command channel's way in from outside: "Open Kivo"
// brings the hidden window back, "Quit Kivo" ends the program with status 0
// and leaves the user's settings as they were.
TEST_F(KivoTest, TheTrayMenuBringsTheHiddenWindowBackAndQuits) {
    const std::string settings = "{\n  \"delay_secs\": 5,\n  \"launch_at_login\": false\n}";
    const auto settings_file = seed_settings(settings);

    ASSERT_TRUE(start_kivo());
    auto window = x11().wait_for_window("Kivo", kWindowTimeout);
    ASSERT_TRUE(window.has_value()) << "no window titled Kivo appeared";
    const pid_t pid = kivo_pid();
    ASSERT_GT(pid, 0);
    auto menu = TrayMenu::find(pid);
    ASSERT_TRUE(menu.has_value()) << "kivo's tray menu is not on its session bus";

    x11().request_close(window->id);
    ASSERT_TRUE(test_support::wait_until([&] { return !x11().viewable(window->id); })) << "the window stays shown";
    EXPECT_GT(kivo_pid(std::chrono::seconds(1)), 0) << "kivo ended instead of hiding";

    ASSERT_TRUE(menu->click("Open Kivo")) << menu->layout();
    EXPECT_TRUE(test_support::wait_until([&] { return x11().viewable(window->id); })) << "the window stays hidden";
    // Shown means drawn: the middle of the window leaves the black of the empty screen.
    EXPECT_TRUE(test_support::wait_until([&] {
        const RgbaImage middle = x11().grab(window->x + window->width / 2, window->y + window->height / 2, 1, 1);
        return !middle.empty() && (middle.pixels[0] | middle.pixels[1] | middle.pixels[2]) != 0;
    })) << "the window came back without being drawn";
    save_screenshot("shown-again");

    // Quit ends the process at once, which may be before its answer goes out;
    // the exit status says whether the click arrived.
    menu->click("Quit Kivo");
    EXPECT_EQ(wait_for_exit(), 0);
    EXPECT_EQ(test_support::read_text(settings_file), settings);
    EXPECT_FALSE(std::filesystem::exists(home() / ".config" / "Kivo" / "settings.json.tmp"));
    EXPECT_FALSE(std::filesystem::exists(home() / ".config" / "Kivo" / "settings.json.bak"));
    EXPECT_FALSE(std::filesystem::exists(home() / ".config" / "autostart" / "kivo.desktop"))
        << "the settings read at start-up are the ones in the file";
}

}  // namespace
}  // namespace kivo::e2e
