// The main window under a reparenting window manager (openbox), as on a
// user's desktop: it keeps its place to the pixel however often it is hidden
// and shown, and another program destroying it costs the user nothing.

#include <gtest/gtest.h>

#include <fstream>

#include "capture_desk.hpp"
#include "kivo_fixture.hpp"
#include "test_support/process.hpp"
#include "tray_menu.hpp"

namespace kivo::e2e {
namespace {

using test_support::wait_until;
using Position = std::pair<int, int>;

const std::vector<std::string> kCtrlAlt = {"Control_L", "Alt_L"};

class WindowManagerTest : public KivoTest {
protected:
    void SetUp() override {
        KivoTest::SetUp();
        ASSERT_TRUE(start_window_manager());
        desk_ = std::make_unique<CaptureDesk>(display());
    }
    void TearDown() override {
        desk_.reset();
        KivoTest::TearDown();
    }

    // The shown main window, once its middle is drawn; 0 when it did not show.
    unsigned long shown_main_window(std::chrono::milliseconds timeout = kWindowTimeout) {
        unsigned long window = 0;
        wait_until([&] { return (window = x11().find_shown("Kivo")) != 0 && drawn(window); }, timeout);
        return window;
    }

    // The window's middle is no longer the black of the empty screen.
    bool drawn(unsigned long window) {
        const auto [x, y] = x11().position_on_screen(window);
        const auto size = x11().size(window);
        const RgbaImage middle = x11().grab(x + size.first / 2, y + size.second / 2, 1, 1);
        return !middle.empty() && (middle.pixels[0] | middle.pixels[1] | middle.pixels[2]) != 0;
    }

    // Waits for the shown main window to be at `where`; the place it was left at otherwise.
    Position settles_at(unsigned long window, Position where) {
        Position now;
        if (!wait_until([&] { return x11().viewable(window); })) return now;
        wait_until([&] { return (now = x11().position_on_screen(window)) == where; }, 5s);
        return now;
    }

    // The overlay is up and holds the keyboard, so that Escape reaches it.
    bool overlay_shown() {
        return wait_until([&] { return x11().find_shown("Kivo overlay 1") != 0 && !desk_->keyboard_free(); }, 20s);
    }

    std::unique_ptr<CaptureDesk> desk_;
};

TEST_F(WindowManagerTest, TheMainWindowKeepsItsPlaceAcrossCapturesAndTheTray) {
    ASSERT_TRUE(start_kivo());
    const unsigned long window = shown_main_window();
    ASSERT_NE(window, 0u) << "no main window was shown";
    const Position start = x11().position_on_screen(window);
    ASSERT_GT(start.second, 0) << "the window manager put no frame above the window";

    for (int cycle = 1; cycle <= 10; ++cycle) {
        desk_->press("c", kCtrlAlt);
        ASSERT_TRUE(overlay_shown()) << "capture " << cycle << " showed no overlay";
        desk_->press("Escape");
        ASSERT_EQ(settles_at(window, start), start) << "after cancelled capture " << cycle;
    }

    const pid_t pid = kivo_pid();
    ASSERT_GT(pid, 0);
    auto menu = TrayMenu::find(pid);
    ASSERT_TRUE(menu.has_value()) << "kivo's tray menu is not on its session bus";
    for (int cycle = 1; cycle <= 10; ++cycle) {
        x11().request_close(window);
        ASSERT_TRUE(wait_until([&] { return !x11().viewable(window); })) << "close " << cycle << " did not hide it";
        ASSERT_TRUE(menu->click("Open Kivo")) << menu->layout();
        ASSERT_EQ(settles_at(window, start), start) << "after restore " << cycle << " from the tray";
        ASSERT_TRUE(wait_until([&] { return drawn(window); })) << "restore " << cycle << " showed it undrawn";
    }
    save_screenshot("after-twenty-hides");
    EXPECT_EQ(stop_kivo(), 0);
}

// XDestroyWindow from another client, as xkill-like tools do it: kivo takes
// it as a close, keeps running in the tray, and "Open Kivo" brings a new,
// drawn window where the old one was. Quitting then ends with status 0 and
// leaves the settings as they were.
TEST_F(WindowManagerTest, AMainWindowDestroyedByAnotherProgramComesBackFromTheTray) {
    const std::string settings = "{\n  \"delay_secs\": 5,\n  \"launch_at_login\": false\n}";
    const auto settings_file = seed_settings(settings);

    ASSERT_TRUE(start_kivo());
    const unsigned long window = shown_main_window();
    ASSERT_NE(window, 0u) << "no main window was shown";
    const Position start = x11().position_on_screen(window);
    const pid_t pid = kivo_pid();
    ASSERT_GT(pid, 0);
    auto menu = TrayMenu::find(pid);
    ASSERT_TRUE(menu.has_value()) << "kivo's tray menu is not on its session bus";

    x11().destroy(window);
    EXPECT_TRUE(wait_until([&] { return x11().find_shown("Kivo") == 0; }));
    EXPECT_GT(kivo_pid(std::chrono::seconds(1)), 0) << "kivo ended when its window was destroyed";

    // The destroy reaches kivo as a close, which its next frame acts on after
    // the frame's commands: a click that lands before that frame is undone
    // by the close, so a user (and this test) clicks again.
    unsigned long again = 0;
    wait_until([&] {
        return menu->click("Open Kivo") && (again = shown_main_window(5s)) != 0;
    }, 30s);
    ASSERT_NE(again, 0u) << "Open Kivo showed no drawn window";
    EXPECT_NE(again, window);
    EXPECT_EQ(settles_at(again, start), start) << "the new window is not where the old one was";
    save_screenshot("built-again");

    // Quit ends the process at once, which may be before its answer goes out.
    menu->click("Quit Kivo");
    EXPECT_EQ(wait_for_exit(), 0);
    EXPECT_EQ(test_support::read_text(settings_file), settings);
}

}  // namespace
}  // namespace kivo::e2e
