/*
 * Runs the input hooks against private X servers and reads what they send from the receiving end
 * of a channel. One test feeds pointer and key events in through XTest on a connection of its own,
 * compares what arrives in order, then drops the guard. The other starts a server without the
 * RECORD extension and expects the start to fail with its reason. Both end with a disconnected
 * channel, which tells the receiver that no more input will come.
 */
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "guide/input/input_hooks.hpp"
#include "test_support/private_display.hpp"

namespace kivo::guide {
namespace {

using namespace std::chrono_literals;

class InputHookGuardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(test_support::start_private_display()) << "Xvfb did not start";
        // A null name makes Xlib read DISPLAY, so the server has to be up first. On failure
        // driver_ stays null, which the teardown and the test check for.
        driver_ = XOpenDisplay(nullptr);  // also keeps the server up between the tests
    }
    static void TearDownTestSuite() {
        if (driver_) XCloseDisplay(driver_);
    }

    // XTest takes key codes, so the symbol is looked up in the server's keymap first. Shift goes
    // down before the key and up after it, so the press happens with Shift held. XSync sends the
    // buffered requests and waits until the server has handled them.
    static void tap(KeySym sym, bool shift = false) {
        const KeyCode shift_code = XKeysymToKeycode(driver_, XK_Shift_L);
        const KeyCode code = XKeysymToKeycode(driver_, sym);
        if (shift) XTestFakeKeyEvent(driver_, shift_code, True, 0);
        XTestFakeKeyEvent(driver_, code, True, 2);
        XTestFakeKeyEvent(driver_, code, False, 0);
        if (shift) XTestFakeKeyEvent(driver_, shift_code, False, 0);
        XSync(driver_, False);
    }

    static inline Display* driver_ = nullptr;
};

TEST_F(InputHookGuardTest, SendsClicksAndKeysToTheRecorderUntilDropped) {
    ASSERT_NE(driver_, nullptr);
    auto [sender, receiver] = channel<InputEvent>();
    auto started = InputHookGuard::start(std::move(sender));
    ASSERT_TRUE(started) << started.error().full();
    std::optional<InputHookGuard> guard(std::move(*started));

    // The pointer moves first, so that the press carries 200, 150; screen -1 means the one the
    // pointer is on. These requests may wait in Xlib's buffer until the XSync in the first tap.
    XTestFakeMotionEvent(driver_, -1, 200, 150, 0);
    XTestFakeButtonEvent(driver_, 3, True, 0);
    XTestFakeButtonEvent(driver_, 3, False, 0);
    tap(XK_h, true);
    tap(XK_i);
    tap(XK_BackSpace);
    tap(XK_Return);

    // Motion, releases and the Shift key itself send nothing. X button 3 arrives as 1, and the
    // label is upper case for both letters while the kind keeps what was typed, "H" and "i".
    const std::vector<InputEvent> expected{
        MouseInput{200, 150, 1},
        KeyInput{"H", KeyKind::typed("H"), false, false, false, true, false},
        KeyInput{"I", KeyKind::typed("i"), false, false, false, false, false},
        KeyInput{"Backspace", KeyKind::of(KeyKindTag::Backspace), false, false, false, false, false},
        KeyInput{"Enter", KeyKind::of(KeyKindTag::Enter), false, false, false, false, false},
    };
    // Events come from another thread, so each gets a generous wait, which costs time just when
    // one is missing.
    for (const InputEvent& want : expected) {
        auto got = receiver.recv_timeout(20s);
        ASSERT_TRUE(got) << "an event did not come";
        EXPECT_EQ(*got, want);
    }

    guard.reset();  // stops the hooks and joins their thread
    tap(XK_x);
    // An x that still got through would be returned here in place of the error.
    auto after = receiver.try_recv();
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error(), TryRecvError::Disconnected);
}

TEST(InputHookGuardStart, SaysTheMouseAndKeyboardCannotBeWatched) {
    test_support::PrivateXvfb server;
    std::string error;
    ASSERT_TRUE(server.start({.screen = "320x240x24", .extra_arguments = {"-extension", "RECORD"}}, &error)) << error;
    auto [sender, receiver] = channel<InputEvent>();
    auto guard = test_support::with_display(server.display(), [&] { return InputHookGuard::start(std::move(sender)); });
    // Stopped before the assertions, since a failing ASSERT returns from the test at once.
    server.stop();
    ASSERT_FALSE(guard);
    EXPECT_EQ(guard.error().text(), "couldn't watch the mouse and keyboard");
    EXPECT_EQ(guard.error().full(), "couldn't watch the mouse and keyboard: the X server has no RECORD extension");
    // The sender went with the failed start: the recorder's channel is closed.
    EXPECT_EQ(receiver.try_recv().error(), TryRecvError::Disconnected);
}

}  // namespace
}  // namespace kivo::guide
