#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/channel.hpp"
#include "platform/global_hotkeys.hpp"
#include "test_support/private_display.hpp"
#include "test_support/process.hpp"

// Last: Xlib's macros would break the test framework's headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace kivo::platform {
namespace {

using namespace std::chrono_literals;
using Event = std::pair<std::uint32_t, bool>;

// The test's own client: it types through XTest and competes for grabs.
class OtherClient {
public:
    OtherClient() : display_(XOpenDisplay(nullptr)) {}
    ~OtherClient() {
        if (display_) XCloseDisplay(display_);
    }
    bool ok() const { return display_ != nullptr; }

    void key(KeySym keysym, bool down) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), down, CurrentTime);
        XSync(display_, False);
    }
    // Presses `keysym` with the modifiers held, then lets everything go.
    void chord(const std::vector<KeySym>& modifiers, KeySym keysym) {
        for (KeySym m : modifiers) key(m, true);
        key(keysym, true);
        key(keysym, false);
        for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) key(*m, false);
    }
    void grab(KeySym keysym, unsigned modifiers) {
        XGrabKey(display_, XKeysymToKeycode(display_, keysym), modifiers, DefaultRootWindow(display_), True,
                 GrabModeAsync, GrabModeAsync);
        XSync(display_, False);
    }

private:
    Display* display_;
};

class GlobalHotkeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test_support::start_private_display()) << "Xvfb did not start";
        other_ = std::make_unique<OtherClient>();
        ASSERT_TRUE(other_->ok());
        auto started = GlobalHotkeys::start(
            [tx = events_.sender](std::uint32_t id, bool pressed) { tx.send({id, pressed}); },
            [tx = held_changes_.sender] { tx.send(true); });
        ASSERT_TRUE(started.has_value()) << started.error().full();
        hotkeys_ = std::move(*started);
    }

    std::optional<Event> next_event(std::chrono::milliseconds wait = 5s) {
        auto event = events_.receiver.recv_timeout(wait);
        if (!event) return std::nullopt;
        return *event;
    }

    // Waits for reports that the held keys changed until, after one of them,
    // the keys not held are `expected`; false when none comes in time.
    bool reported_not_held(const std::set<std::uint32_t>& expected) {
        while (held_changes_.receiver.recv_timeout(5s))
            if (hotkeys_->not_held() == expected) return true;
        return false;
    }

    static bool set_layout(const std::string& name) {
        return test_support::run_process({"setxkbmap", name}).status == 0;
    }

    std::unique_ptr<OtherClient> other_;
    Channel<Event> events_ = channel<Event>();
    Channel<bool> held_changes_ = channel<bool>();
    std::unique_ptr<GlobalHotkeys> hotkeys_;
};

constexpr HotkeyModifiers kCtrlAlt{.control = true, .alt = true};

TEST_F(GlobalHotkeysTest, PressAndReleaseOfAGrabbedKeyArriveWithItsId) {
    ASSERT_TRUE(hotkeys_->grab(7, kCtrlAlt, "KeyC"));
    other_->chord({XK_Control_L, XK_Alt_L}, XK_c);
    EXPECT_EQ(next_event(), Event(7, true));
    EXPECT_EQ(next_event(), Event(7, false));

    // CapsLock, NumLock or both on: still the same shortcut.
    const std::vector<std::vector<KeySym>> locks = {{XK_Caps_Lock}, {XK_Num_Lock}, {XK_Caps_Lock, XK_Num_Lock}};
    for (const auto& on : locks) {
        SCOPED_TRACE(on.size() == 2 ? "both locks" : on[0] == XK_Num_Lock ? "NumLock" : "CapsLock");
        for (KeySym lock : on) other_->chord({}, lock);
        other_->chord({XK_Control_L, XK_Alt_L}, XK_c);
        for (KeySym lock : on) other_->chord({}, lock);
        EXPECT_EQ(next_event(), Event(7, true));
        EXPECT_EQ(next_event(), Event(7, false));
    }

    // Other modifiers are another combination.
    other_->chord({XK_Control_L, XK_Alt_L, XK_Shift_L}, XK_c);
    other_->chord({XK_Control_L}, XK_c);
    EXPECT_EQ(next_event(300ms), std::nullopt);
}

TEST_F(GlobalHotkeysTest, HeldKeyGivesOnePress) {
    ASSERT_TRUE(hotkeys_->grab(3, kCtrlAlt, "KeyG"));
    other_->key(XK_Control_L, true);
    other_->key(XK_Alt_L, true);
    for (int i = 0; i < 3; ++i) other_->key(XK_g, true);
    other_->key(XK_g, false);
    other_->key(XK_Alt_L, false);
    other_->key(XK_Control_L, false);
    EXPECT_EQ(next_event(), Event(3, true));
    EXPECT_EQ(next_event(), Event(3, false));
    EXPECT_EQ(next_event(300ms), std::nullopt);
}

TEST_F(GlobalHotkeysTest, KeyHeldByAnotherClientIsRefused) {
    other_->grab(XK_r, ControlMask | Mod1Mask);
    EXPECT_FALSE(hotkeys_->grab(1, kCtrlAlt, "KeyR"));
    // A refused grab leaves none of its lock variants behind: the other
    // client still gets the key, we get nothing.
    other_->chord({XK_Control_L, XK_Alt_L}, XK_r);
    EXPECT_EQ(next_event(300ms), std::nullopt);

    EXPECT_FALSE(hotkeys_->grab(2, kCtrlAlt, "Nonsense"));
    EXPECT_TRUE(hotkeys_->grab(4, kCtrlAlt, "Digit5"));
}

TEST_F(GlobalHotkeysTest, KeyHeldByAnotherClientWithCapsLockOnlyIsRefusedWhole) {
    // The other client holds the CapsLock variant alone: the combination is
    // refused, and the variants that were free are let go again.
    other_->grab(XK_r, ControlMask | Mod1Mask | LockMask);
    EXPECT_FALSE(hotkeys_->grab(1, kCtrlAlt, "KeyR"));
    other_->chord({XK_Control_L, XK_Alt_L}, XK_r);
    EXPECT_EQ(next_event(300ms), std::nullopt);
}

TEST_F(GlobalHotkeysTest, UngrabbedKeyIsSilentAndFreeForOthers) {
    ASSERT_TRUE(hotkeys_->grab(7, kCtrlAlt, "KeyC"));
    hotkeys_->ungrab(7);
    hotkeys_->ungrab(99);  // never grabbed
    other_->chord({XK_Control_L, XK_Alt_L}, XK_c);
    EXPECT_EQ(next_event(300ms), std::nullopt);
    // Grabbed again under a new id, presses carry the new id.
    ASSERT_TRUE(hotkeys_->grab(8, kCtrlAlt, "KeyC"));
    other_->chord({XK_Control_L, XK_Alt_L}, XK_c);
    EXPECT_EQ(next_event(), Event(8, true));
}

// Another client holds Ctrl+Alt on the key where German puts Z (US Y): under
// German the shortcut is lost and said to be, back under US it is held again,
// said to be, and its presses come.
TEST_F(GlobalHotkeysTest, AKeyALayoutMovesOntoAnotherClientsGrabIsReportedLostThenFound) {
    ASSERT_TRUE(set_layout("us"));
    other_->grab(XK_y, ControlMask | Mod1Mask);
    ASSERT_TRUE(hotkeys_->grab(5, kCtrlAlt, "KeyZ"));
    ASSERT_TRUE(hotkeys_->grab(6, kCtrlAlt, "KeyC"));  // C stays in its place
    EXPECT_EQ(hotkeys_->not_held(), std::set<std::uint32_t>{});

    ASSERT_TRUE(set_layout("de"));
    EXPECT_TRUE(reported_not_held({5})) << "the lost shortcut was not reported";
    // The client's key map is still the US one: its Y is the German Z.
    other_->chord({XK_Control_L, XK_Alt_L}, XK_y);
    other_->chord({XK_Control_L, XK_Alt_L}, XK_c);
    EXPECT_EQ(next_event(), Event(6, true)) << "the German Z went to the other client";
    EXPECT_EQ(next_event(), Event(6, false));

    ASSERT_TRUE(set_layout("us"));
    EXPECT_TRUE(reported_not_held({})) << "the shortcut held again was not reported";
    other_->chord({XK_Control_L, XK_Alt_L}, XK_z);
    EXPECT_EQ(next_event(), Event(5, true));
}

// The permission list asks whether the facility still reaches the display.
TEST(GlobalHotkeysConnection, LostWithItsServer) {
    test_support::PrivateXvfb server;
    std::string error;
    ASSERT_TRUE(server.start({.screen = "320x240x24"}, &error)) << error;
    auto hotkeys =
        test_support::with_display(server.display(), [] { return GlobalHotkeys::start([](std::uint32_t, bool) {}); });
    ASSERT_TRUE(hotkeys) << hotkeys.error().full();
    EXPECT_TRUE((*hotkeys)->connected());
    EXPECT_TRUE((*hotkeys)->grab(1, kCtrlAlt, "KeyC"));
    EXPECT_TRUE((*hotkeys)->connected());
    server.stop();
    EXPECT_TRUE(test_support::wait_until([&] { return !(*hotkeys)->connected(); }));
    EXPECT_FALSE((*hotkeys)->grab(2, kCtrlAlt, "KeyD"));
}

}  // namespace
}  // namespace kivo::platform
