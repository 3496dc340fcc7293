/*
 * Sends synthetic pointer and wheel input through XTestInput and observes the effect from a second
 * X connection. The fixture opens that watcher and selects button events on the root window before
 * a test sends anything, since events from before the selection would not be reported to it.
 * Pointer moves are checked by querying the server, wheel turns by draining the watcher's queue
 * into a short text. A separate test covers opening a display that does not exist.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/xtest_input.hpp"
#include "test_support/private_display.hpp"

#include <X11/Xlib.h>

namespace kivo::platform {
namespace {

class XTestInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test_support::start_private_display()) << "Xvfb did not start";
        watcher_ = XOpenDisplay(nullptr);
        ASSERT_NE(watcher_, nullptr);
        XSelectInput(watcher_, DefaultRootWindow(watcher_), ButtonPressMask | ButtonReleaseMask);
        // Waits until the server has handled the selection; otherwise input sent over the other
        // connection could overtake it and go unseen.
        XSync(watcher_, False);
    }
    void TearDown() override {
        if (watcher_) XCloseDisplay(watcher_);
    }

    // "p5 r5 …" for the button events that reached the root window.
    std::string button_events() {
        // The round trip brings in events the server has already sent, so XPending counts them and
        // an empty queue really means no more.
        XSync(watcher_, False);
        std::string out;
        while (XPending(watcher_)) {
            XEvent e;
            XNextEvent(watcher_, &e);
            if (e.type != ButtonPress && e.type != ButtonRelease) continue;
            out += e.type == ButtonPress ? 'p' : 'r';
            out += std::to_string(e.xbutton.button);
            out += ' ';
        }
        return out;
    }

    Display* watcher_ = nullptr;
};

TEST_F(XTestInputTest, MovesThePointerAndSendsOneButtonClickPerNotch) {
    auto input = XTestInput::open();
    ASSERT_TRUE(input) << input.error().full();
    ASSERT_TRUE(input->move_pointer(123, 45));
    Window root, child;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(watcher_, DefaultRootWindow(watcher_), &root, &child, &rx, &ry, &wx, &wy, &mask);
    EXPECT_EQ(rx, 123);
    EXPECT_EQ(ry, 45);

    // One notch is 120 units, so -360 makes three clicks of button 5, and +120 one click of button
    // 4.
    ASSERT_TRUE(input->wheel(-360));
    EXPECT_EQ(button_events(), "p5 r5 p5 r5 p5 r5 ");
    ASSERT_TRUE(input->wheel(120));
    EXPECT_EQ(button_events(), "p4 r4 ");
}

TEST(XTestInputOpen, NoDisplayIsAnError) {
    auto input = test_support::with_display(":9999", [] { return XTestInput::open(); });
    ASSERT_FALSE(input);
    EXPECT_EQ(input.error().full(), "cannot open the X display :9999");
}

}  // namespace
}  // namespace kivo::platform
