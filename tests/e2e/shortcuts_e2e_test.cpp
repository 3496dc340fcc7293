/*
 * Presses keys on a real X display and reads what kivo made of them from its log on stderr. Each
 * test waits for the window and for the line counting unavailable shortcuts before it presses
 * anything, since a key sent before registration could go unnoticed. One test expects no shortcut
 * to be unavailable, the other has a second client take Ctrl+Alt+C first.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "held_shortcut.hpp"
#include "kivo_fixture.hpp"
#include "test_support/process.hpp"

namespace kivo::e2e {
namespace {

constexpr const char* kDebugLog = "KIVO_LOG=kivo=debug";

class ShortcutsTest : public KivoTest {
protected:
    bool stderr_has(const std::string& text) { return kivo_stderr().find(text) != std::string::npos; }
    bool wait_for_stderr(const std::string& text) {
        return test_support::wait_until([&] { return stderr_has(text); }, kWindowTimeout);
    }
};

TEST_F(ShortcutsTest, ShortcutsPressedAnywhereSendTheirCommands) {
    ASSERT_TRUE(start_kivo({}, {kDebugLog}));
    ASSERT_TRUE(x11().wait_for_window("Kivo", kWindowTimeout).has_value());
    ASSERT_TRUE(wait_for_stderr("global shortcuts registered, 0 unavailable")) << kivo_stderr();

    x11().key("c", {"Control_L", "Alt_L"});
    // The newline closes the number, so a line for command 01 or 10 could not pass for command 0.
    EXPECT_TRUE(wait_for_stderr("sends command 0\n")) << kivo_stderr();
    // CapsLock does not get in the way; Shift makes another combination.
    x11().key("Caps_Lock");
    x11().key("f", {"Control_L", "Alt_L"});
    x11().key("Caps_Lock");
    EXPECT_TRUE(wait_for_stderr("sends command 6\n")) << kivo_stderr();
    x11().key("p", {"Control_L", "Alt_L", "Shift_L"});
    x11().key("p", {"Control_L", "Alt_L"});
    EXPECT_TRUE(wait_for_stderr("sends command 5\n")) << kivo_stderr();
    const std::string log = kivo_stderr();
    EXPECT_EQ(log.find("sends command 5\n"), log.rfind("sends command 5\n")) << "one press, one command";

    EXPECT_EQ(stop_kivo(), 0);
}

TEST_F(ShortcutsTest, AShortcutAnotherClientHoldsIsReportedUnavailable) {
    // Made before kivo starts, so the key is already taken when kivo registers its shortcuts, and
    // held until the test returns.
    const HeldShortcut other(display(), "c");
    ASSERT_TRUE(other.held());

    ASSERT_TRUE(start_kivo({}, {kDebugLog}));
    ASSERT_TRUE(x11().wait_for_window("Kivo", kWindowTimeout).has_value());
    ASSERT_TRUE(wait_for_stderr("global shortcuts registered, 1 unavailable")) << kivo_stderr();
    EXPECT_TRUE(wait_for_stderr("notice: Shortcut unavailable: Capture image (Ctrl+Alt+C)")) << kivo_stderr();
    // The notice is drawn at the bottom of the main window.
    std::this_thread::sleep_for(700ms);
    save_screenshot("shortcut-unavailable");

    // The holder keeps the key; the other shortcuts still work.
    x11().key("c", {"Control_L", "Alt_L"});
    x11().key("r", {"Control_L", "Alt_L"});
    EXPECT_TRUE(wait_for_stderr("sends command 1\n")) << kivo_stderr();
    // The c press went out before the r press, so this absence is looked at only after the later
    // key's command has been logged.
    EXPECT_FALSE(stderr_has("sends command 0\n"));

    EXPECT_EQ(stop_kivo(), 0);
}

}  // namespace
}  // namespace kivo::e2e
