#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/channel.hpp"
#include "platform/input_hooks.hpp"
#include "test_support/keyboard_grabber.hpp"
#include "test_support/private_display.hpp"
#include "test_support/process.hpp"

namespace kivo::platform {
namespace {

using namespace std::chrono_literals;
using test_support::KeyboardGrabber;
using test_support::wait_until;

// How long a report may take to come before the test gives up on it.
constexpr auto kPatience = 20s;

class InputHooksTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(test_support::start_private_display()) << "Xvfb did not start";
        // The server ends with its last client: this one keeps it up between the tests.
        keeper_ = XOpenDisplay(nullptr);
    }
    static void TearDownTestSuite() {
        if (keeper_) XCloseDisplay(keeper_);
    }
    static inline Display* keeper_ = nullptr;

    void SetUp() override {
        driver_ = XOpenDisplay(nullptr);
        ASSERT_NE(driver_, nullptr);
        start_hooks();
    }
    void start_hooks() {
        auto [sender, receiver] = channel<InputReport>();
        auto started = InputHooks::start([sender = std::move(sender)](InputReport r) { sender.send(std::move(r)); });
        ASSERT_TRUE(started) << started.error().full();
        hooks_.emplace(std::move(*started));
        reports_ = std::move(receiver);  // the hooks hold the only sender
    }
    void TearDown() override {
        hooks_.reset();
        if (driver_) XCloseDisplay(driver_);
    }

    KeyCode code(KeySym sym) { return XKeysymToKeycode(driver_, sym); }
    // `delay_ms` lets the server's clock move on before the event.
    void key(KeyCode code, bool down, unsigned long delay_ms = 0) {
        XTestFakeKeyEvent(driver_, code, down, delay_ms);
        XSync(driver_, False);
    }
    void tap(KeySym sym) {
        key(code(sym), true, 2);
        key(code(sym), false);
    }
    void click(int x, int y, unsigned button) {
        XTestFakeMotionEvent(driver_, -1, x, y, 0);
        XTestFakeButtonEvent(driver_, button, True, 0);
        XTestFakeButtonEvent(driver_, button, False, 0);
        XSync(driver_, False);
    }

    // A window of its own, shown.
    Window show_window() {
        const Window window = XCreateSimpleWindow(driver_, DefaultRootWindow(driver_), 0, 0, 100, 100, 0, 0, 0);
        XSelectInput(driver_, window, StructureNotifyMask);
        XMapWindow(driver_, window);
        XEvent mapped;
        do XWindowEvent(driver_, window, StructureNotifyMask, &mapped);
        while (mapped.type != MapNotify);
        return window;
    }
    // Whether a client watches the window's focus: this one does not.
    bool focus_watched(Window window) {
        XWindowAttributes attributes;
        return XGetWindowAttributes(driver_, window, &attributes) && (attributes.all_event_masks & FocusChangeMask);
    }

    std::optional<InputReport> next() {
        auto r = reports_.recv_timeout(kPatience);
        if (!r) return std::nullopt;
        return std::move(*r);
    }
    KeyStroke next_key() {
        auto r = next();
        if (!r || !std::holds_alternative<KeyStroke>(*r)) {
            ADD_FAILURE() << "no key press came";
            return {};
        }
        return std::get<KeyStroke>(*r);
    }
    // The first `count` reports of typing and grabs, in order: the text of
    // each key, "grabbed" and "given back".
    std::vector<std::string> told(std::size_t count) {
        std::vector<std::string> out;
        while (out.size() < count) {
            auto r = next();
            if (!r) {
                ADD_FAILURE() << "only " << out.size() << " reports came";
                break;
            }
            if (const auto* k = std::get_if<KeyStroke>(&*r)) out.push_back(k->text);
            if (const auto* g = std::get_if<GrabNotice>(&*r)) out.push_back(g->grabbed ? "grabbed" : "given back");
        }
        return out;
    }

    Display* driver_ = nullptr;
    Receiver<InputReport> reports_ = channel<InputReport>().receiver;
    std::optional<InputHooks> hooks_;
};

TEST_F(InputHooksTest, ReportsClicksWithTheirPointAndButtonButNotTheWheel) {
    click(123, 45, 1);
    click(123, 45, 4);  // wheel notches and the extra buttons are no clicks
    click(123, 45, 8);
    click(123, 45, 3);
    click(1900, 1000, 2);
    const std::vector<PointerPress> expected{{123, 45, 0}, {123, 45, 1}, {639, 479, 2}};
    for (const PointerPress& want : expected) {
        auto r = next();
        ASSERT_TRUE(r && std::holds_alternative<PointerPress>(*r));
        EXPECT_EQ(std::get<PointerPress>(*r), want);
    }
}

TEST_F(InputHooksTest, ReportsWhatKeysTypeWithTheModifiersHeldAtThePress) {
    tap(XK_q);
    key(code(XK_Shift_L), true);
    tap(XK_1);
    key(code(XK_Shift_L), false);
    key(code(XK_Control_L), true);
    tap(XK_c);
    key(code(XK_Control_L), false);
    tap(XK_Return);
    tap(XK_F5);

    KeyStroke q = next_key();
    EXPECT_EQ(q.text, "q");
    EXPECT_EQ(q.latin, 'Q');
    EXPECT_FALSE(q.shift || q.ctrl || q.alt || q.super || q.repeat);
    KeyStroke bang = next_key();  // the Shift press itself makes no report
    EXPECT_EQ(bang.text, "!");
    EXPECT_EQ(bang.latin, '1');
    EXPECT_TRUE(bang.shift);
    KeyStroke copy = next_key();
    EXPECT_EQ(copy.text, "c");
    EXPECT_TRUE(copy.ctrl);
    EXPECT_FALSE(copy.shift);
    EXPECT_EQ(next_key().named, NamedKey::Enter);
    KeyStroke f5 = next_key();
    EXPECT_EQ(f5.named, NamedKey::Function);
    EXPECT_EQ(f5.function, 5);
}

TEST_F(InputHooksTest, MarksTheRepeatsOfAHeldKeyButNotASecondPress) {
    const KeyCode v = code(XK_v);
    key(v, true);
    EXPECT_FALSE(next_key().repeat);
    // Held down, the key repeats by the server's own auto-repeat.
    KeyStroke held = next_key();
    EXPECT_EQ(held.text, "v");
    EXPECT_TRUE(held.repeat);
    key(v, false);
    // Repeats that came before the release are taken first.
    tap(XK_x);
    for (KeyStroke k = next_key(); k.repeat; k = next_key()) {
    }
    tap(XK_v);
    KeyStroke again = next_key();
    EXPECT_EQ(again.text, "v");
    EXPECT_FALSE(again.repeat);
    tap(XK_v);  // a second press right after is no repeat either
    EXPECT_FALSE(next_key().repeat);
}

TEST_F(InputHooksTest, FollowsAChangedKeyboardLayout) {
    // The key of the grave accent is given the euro sign, and then its own symbols back.
    const KeyCode grave = code(XK_grave);
    ASSERT_NE(grave, 0);
    int per_code = 0;
    KeySym* own = XGetKeyboardMapping(driver_, grave, 1, &per_code);
    const std::vector<KeySym> own_syms(own, own + per_code);
    XFree(own);
    tap(XK_grave);
    EXPECT_EQ(next_key().text, "`");

    KeySym euro = XK_EuroSign;
    XChangeKeyboardMapping(driver_, grave, 1, &euro, 1);
    XSync(driver_, False);
    // The new layout may be read a little after the change: press until it is.
    std::string typed;
    for (int attempt = 0; attempt < 100 && typed != "€"; ++attempt) {
        key(grave, true, 2);
        key(grave, false);
        typed = next_key().text;
    }
    EXPECT_EQ(typed, "€");
    XChangeKeyboardMapping(driver_, grave, per_code, const_cast<KeySym*>(own_syms.data()), 1);
    XSync(driver_, False);
}

TEST_F(InputHooksTest, FollowsASwitchToAnotherLayout) {
    const KeyCode y_key = code(XK_y);
    const KeyCode e_key = code(XK_e);
    const KeyCode altgr = code(XK_ISO_Level3_Shift) ? code(XK_ISO_Level3_Shift) : code(XK_Alt_R);
    ASSERT_EQ(test_support::run_process({"setxkbmap", "de"}).status, 0);
    // The new layout may be read a little after the switch: press until it is.
    KeyStroke stroke;
    for (int attempt = 0; attempt < 100 && stroke.text != "z"; ++attempt) {
        key(y_key, true, 2);
        key(y_key, false);
        stroke = next_key();
    }
    EXPECT_EQ(stroke.text, "z");  // German keyboards swap Y and Z
    EXPECT_EQ(stroke.latin, 'Z');
    key(altgr, true);
    key(e_key, true, 2);
    key(e_key, false);
    key(altgr, false);
    stroke = next_key();
    EXPECT_EQ(stroke.text, "€");
    EXPECT_FALSE(stroke.ctrl || stroke.alt);
    ASSERT_EQ(test_support::run_process({"setxkbmap", "us"}).status, 0);
    for (int attempt = 0; attempt < 100 && stroke.text != "y"; ++attempt) {
        key(y_key, true, 2);
        key(y_key, false);
        stroke = next_key();
    }
    EXPECT_EQ(stroke.text, "y");
}

// A program that grabs the keyboard (a screen locker, a password prompt)
// takes the focused window's keys without moving the focus. The hooks report
// that in order with the presses.
TEST_F(InputHooksTest, ReportsTheGrabsThatTakeTheFocusedWindowsKeysInOrderWithThePresses) {
    const Window window = show_window();
    XSetInputFocus(driver_, window, RevertToPointerRoot, CurrentTime);
    XSync(driver_, False);
    KeyboardGrabber grabber(KeyboardGrabber::Kind::CoreOnRoot);

    tap(XK_a);
    ASSERT_TRUE(grabber.grab());
    tap(XK_b);
    grabber.release();
    tap(XK_c);

    EXPECT_EQ(told(5), (std::vector<std::string>{"a", "grabbed", "b", "given back", "c"}));
    XDestroyWindow(driver_, window);
}

// A password prompt's grab may hold the keys before anything watches, or
// while the focus is elsewhere: then the focus comes to a window, as a window
// manager gives it on a click, and the keys still go to the grab.
struct EarlyGrab {
    KeyboardGrabber::Kind kind;
    bool before_the_hooks;  // else taken while another window has the focus
};

class InputHooksEarlyGrab : public InputHooksTest, public ::testing::WithParamInterface<EarlyGrab> {};

TEST_P(InputHooksEarlyGrab, ReportsItBeforeTheKeysItTakes) {
    const EarlyGrab c = GetParam();
    if (c.before_the_hooks) hooks_.reset();
    const Window earlier = show_window();
    XSetInputFocus(driver_, earlier, RevertToPointerRoot, CurrentTime);
    XSync(driver_, False);
    KeyboardGrabber grabber(c.kind);
    ASSERT_TRUE(grabber.grab());
    if (c.before_the_hooks) start_hooks();
    const Window clicked = show_window();
    // Watched before it takes the focus, as the window manager's frame would be.
    ASSERT_TRUE(wait_until([&] { return focus_watched(clicked); }));
    XSetInputFocus(driver_, clicked, RevertToPointerRoot, CurrentTime);
    XSync(driver_, False);

    tap(XK_b);
    grabber.release();
    tap(XK_c);

    EXPECT_EQ(told(4), (std::vector<std::string>{"grabbed", "b", "given back", "c"}));
    XDestroyWindow(driver_, clicked);
    XDestroyWindow(driver_, earlier);
}

INSTANTIATE_TEST_SUITE_P(Grabs, InputHooksEarlyGrab,
                         ::testing::Values(EarlyGrab{KeyboardGrabber::Kind::CoreOnRoot, true},
                                           EarlyGrab{KeyboardGrabber::Kind::CoreOnOwnWindow, true},
                                           EarlyGrab{KeyboardGrabber::Kind::XInput2OnOwnWindow, true},
                                           EarlyGrab{KeyboardGrabber::Kind::CoreOnRoot, false},
                                           EarlyGrab{KeyboardGrabber::Kind::CoreOnOwnWindow, false},
                                           EarlyGrab{KeyboardGrabber::Kind::XInput2OnOwnWindow, false}),
                         [](const auto& info) {
                             return std::string(kind_name(info.param.kind)) +
                                    (info.param.before_the_hooks ? "BeforeTheHooks" : "WhileTheFocusIsElsewhere");
                         });

TEST_F(InputHooksTest, StoppingJoinsTheThreadAndNothingComesAfter) {
    tap(XK_x);
    EXPECT_EQ(next_key().text, "x");
    hooks_.reset();  // returns once the thread has ended
    tap(XK_y);
    click(10, 10, 1);
    // The handler went with the thread: the channel has no sender left and nothing queued.
    auto after = reports_.try_recv();
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error(), TryRecvError::Disconnected);
}

TEST(InputHooksStart, FailsWithoutTheRecordExtension) {
    test_support::PrivateXvfb server;
    std::string error;
    ASSERT_TRUE(server.start({.screen = "320x240x24", .extra_arguments = {"-extension", "RECORD"}}, &error)) << error;
    auto hooks = test_support::with_display(server.display(), [] { return InputHooks::start([](InputReport) {}); });
    server.stop();
    ASSERT_FALSE(hooks);
    EXPECT_EQ(hooks.error().full(), "the X server has no RECORD extension");
}

TEST(InputHooksStart, FailsWithoutADisplay) {
    auto hooks = test_support::with_display(":65000", [] { return InputHooks::start([](InputReport) {}); });
    ASSERT_FALSE(hooks);
    EXPECT_EQ(hooks.error().full(), "cannot open the X display");
}

}  // namespace
}  // namespace kivo::platform
