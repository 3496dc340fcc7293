/*
 * Runs a real PermissionWatch against an X server and a session bus of the test's own, and checks
 * that its answers follow what happens there. One fake owns the XEmbed tray selection, another
 * serves the notifier watcher's name from its own thread, and a third holds up the desktop thread.
 * Tests change a fake and then poll, because the watch hears of changes asynchronously. Display,
 * bus and environment variables are shared by the whole suite, so each test must leave them as it
 * found them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop.hpp"
#include "platform/permissions.hpp"
#include "test_support/private_display.hpp"
#include "test_support/process.hpp"

// Last: Xlib's macros would break the test framework's headers.
#include <X11/Xlib.h>
#include <gio/gio.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace kivo::platform {
namespace {

using test_support::wait_until;

// A session bus of this test process alone, so that no host of the machine
// or of another test answers for the tray.
bool start_private_bus(test_support::ChildProcess& bus) {
    int fds[2];
    // Close-on-exec keeps both pipe ends out of other child processes; the write end reaches the
    // daemon through pass_fd alone.
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    test_support::SpawnOptions options;
    // The descriptor number in --print-address must equal child_fd below. --nofork keeps the
    // daemon as the direct child, so that the ChildProcess holds the daemon itself.
    options.argv = {"dbus-daemon", "--session", "--nofork", "--print-address=3"};
    options.pass_fd = fds[1];
    options.child_fd = 3;
    // Once the parent closes its own write end below, the daemon's exit ends the read loop at once
    // instead of after the poll timeout.
    bus = test_support::ChildProcess::start(options);
    ::close(fds[1]);
    std::string address;
    pollfd p{fds[0], POLLIN, 0};
    // The address may arrive in pieces, so reading goes on until the newline. The 30 s apply to
    // each wait, not to the loop as a whole.
    while (address.find('\n') == std::string::npos && ::poll(&p, 1, 30000) > 0) {
        char buffer[256];
        const auto n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        address.append(buffer, std::size_t(n));
    }
    ::close(fds[0]);
    if (address.find('\n') == std::string::npos) return false;
    address.resize(address.find('\n'));
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    return true;
}

// Another client owning the XEmbed tray's selection, as a tray would.
class XEmbedTray {
public:
    XEmbedTray() : display_(XOpenDisplay(nullptr)) {
        if (!display_) return;
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        // A selection belongs to a window, hence the tiny one above, which is never mapped. The
        // suffix S0 names the tray of screen 0.
        XSetSelectionOwner(display_, XInternAtom(display_, "_NET_SYSTEM_TRAY_S0", False), window_, CurrentTime);
        // The round trip makes the server process the claim before the constructor returns, so a
        // watch started next finds the owner in place.
        XSync(display_, False);
    }
    ~XEmbedTray() {
        // Closing the connection destroys the window, and the server then drops the selection's
        // owner. Leaving the scope is thus how a test takes the tray away.
        if (display_) XCloseDisplay(display_);
    }
    bool ok() const { return display_ != nullptr; }

private:
    Display* display_;
    Window window_ = 0;
};

constexpr const char* kWatcherXml =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "<signal name='StatusNotifierHostRegistered'/>"
    "<signal name='StatusNotifierHostUnregistered'/>"
    "</interface></node>";

// A StatusNotifierItem watcher on the private bus, served by a thread of its own.
class FakeWatcher {
public:
    explicit FakeWatcher(bool host_registered) : registered_(host_registered) {
        std::promise<bool> ready;
        auto started = ready.get_future();
        // The thread borrows the local promise, which works because the constructor waits for the
        // result. That wait also makes the pointers set by serve visible to the test's thread.
        thread_ = std::thread([this, &ready] { serve(ready); });
        ok_ = started.get();
    }
    ~FakeWatcher() {
        // The serving thread owns the context once it has pushed it, so quit is queued and runs
        // inside the loop. Calling g_main_loop_quit directly could come before g_main_loop_run and
        // be lost.
        g_main_context_invoke(context_, &FakeWatcher::quit, this);
        thread_.join();
    }
    bool ok() const { return ok_; }

    void set_host_registered(bool registered) {
        // Stored before the signal goes out, so that a listener that answers the signal by reading
        // the property gets the new value.
        registered_ = registered;
        g_dbus_connection_emit_signal(bus_, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                      registered ? "StatusNotifierHostRegistered" : "StatusNotifierHostUnregistered",
                                      nullptr, nullptr);
        // Sends the queued signal out before returning, so that the tests' waiting starts with the
        // change already under way.
        g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
    }

private:
    void serve(std::promise<bool>& ready) {
        context_ = g_main_context_new();
        // Must come before connect: GDBus delivers calls on a registered object to the context
        // that was the thread's default at registration, here the one loop_ runs.
        g_main_context_push_thread_default(context_);
        loop_ = g_main_loop_new(context_, FALSE);
        const bool served = connect();
        ready.set_value(served);
        if (served) g_main_loop_run(loop_);
        if (bus_) {
            // Closing the connection makes the bus release the watcher's name, which is how
            // clients learn that the watcher has gone.
            g_dbus_connection_close_sync(bus_, nullptr, nullptr);
            g_object_unref(bus_);
        }
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }

    bool connect() {
        // A connection of its own rather than the process's shared one, so that the watcher is a
        // separate client and can leave the bus without closing anyone else's connection.
        bus_ = g_dbus_connection_new_for_address_sync(
            std::getenv("DBUS_SESSION_BUS_ADDRESS"),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (!bus_) return false;
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
        static const GDBusInterfaceVTable vtable{nullptr, &FakeWatcher::get_property, nullptr, {}};
        // The object is registered before the name is requested, so that whoever sees the name
        // appear can read the property at once. `this` comes back as `self` in get_property.
        const guint object = g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", node->interfaces[0],
                                                               &vtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        if (object == 0) return false;
        GVariant* reply = g_dbus_connection_call_sync(
            bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (!reply) return false;
        guint32 result = 0;
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
        // With queueing refused, a name already held by another connection gives 3 instead, and
        // ok() becomes false.
        return result == 1;  // the primary owner
    }

    static GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                  GError**, gpointer self) {
        return g_variant_new_boolean(static_cast<FakeWatcher*>(self)->registered_.load());
    }

    static gboolean quit(gpointer self) {
        g_main_loop_quit(static_cast<FakeWatcher*>(self)->loop_);
        return G_SOURCE_REMOVE;
    }

    // Written by the test's thread in set_host_registered and read by the serving thread in
    // get_property, hence atomic.
    std::atomic<bool> registered_;
    bool ok_ = false;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* bus_ = nullptr;
    std::thread thread_;
};

class PermissionWatchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        bus_ = new test_support::ChildProcess;
        // The bus comes first because its address reaches later connections through the
        // environment. The display and the desktop follow once the session type is set too.
        ready_ = start_private_bus(*bus_);
        // Where the desktop runs an X11 session: other tests' machines may not.
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("XDG_SESSION_TYPE", "x11", 1);
        ready_ = ready_ && test_support::start_private_display() && desktop().available();
    }
    static void TearDownTestSuite() {
        // The process's own bus connection ends the process when its bus
        // goes away, unless told otherwise.
        if (GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
            // g_bus_get_sync hands out one connection shared by the process, so the setting also
            // holds for its other users. It has to be made before the daemon goes with bus_.
            g_dbus_connection_set_exit_on_close(shared, FALSE);
            g_object_unref(shared);
        }
        delete bus_;
        bus_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(ready_) << "no private display or session bus"; }

    static std::unique_ptr<PermissionWatch> settled_watch() {
        auto watch = PermissionWatch::start();
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value; on a timeout the unsettled watch is still returned.
        EXPECT_TRUE(wait_until([&] { return watch->settled(); }));
        return watch;
    }
    static bool tray_granted(const PermissionWatch& watch) {
        return watch.check(true)[std::size_t(PermissionKind::TrayIcon)].granted;
    }

    // Holds the desktop thread until released, as a slow dialog would.
    struct DesktopBlock {
        std::promise<void> release;
        DesktopBlock() {
            std::promise<void> entered;
            auto inside = entered.get_future();
            // `entered` can be taken by reference because the constructor waits for it. The gate
            // is held by value because the job goes on after the constructor returns, until the
            // destructor sets `release`.
            desktop().run([&entered, gate = release.get_future().share()] {
                entered.set_value();
                gate.wait();
            });
            inside.wait();
        }
        ~DesktopBlock() { release.set_value(); }
    };

    static inline test_support::ChildProcess* bus_ = nullptr;
    static inline bool ready_ = false;
};

TEST_F(PermissionWatchTest, ServerFactsOfThePrivateDisplay) {
    auto watch = settled_watch();
    auto server = watch->server();
    ASSERT_TRUE(server.has_value());
    EXPECT_TRUE(server->xtest);
    EXPECT_TRUE(server->record);
    const auto list = watch->check(true);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_TRUE(list[std::size_t(PermissionKind::ScreenCapture)].granted);
    EXPECT_TRUE(list[std::size_t(PermissionKind::InputControl)].granted);
    EXPECT_TRUE(list[std::size_t(PermissionKind::GlobalShortcuts)].granted);
    // The argument is the caller's word on whether hot keys work; false alone withdraws the
    // shortcuts that were granted just above.
    EXPECT_FALSE(watch->check(false)[std::size_t(PermissionKind::GlobalShortcuts)].granted);
}

TEST_F(PermissionWatchTest, EnvironmentIsReadAtEachCheck) {
    auto watch = settled_watch();
    ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    // The result is kept and the variable removed before anything is checked, so a failed check
    // cannot leave later tests in a Wayland session.
    const auto wayland = watch->check(true);
    ::unsetenv("WAYLAND_DISPLAY");
    EXPECT_FALSE(wayland[std::size_t(PermissionKind::ScreenCapture)].granted);
    EXPECT_FALSE(wayland[std::size_t(PermissionKind::GlobalShortcuts)].granted);
    EXPECT_TRUE(watch->check(true)[std::size_t(PermissionKind::ScreenCapture)].granted);
}

TEST_F(PermissionWatchTest, FollowsTheOwnerOfTheXEmbedTray) {
    auto watch = settled_watch();
    EXPECT_FALSE(watch->tray().xembed_tray);
    EXPECT_FALSE(tray_granted(*watch));
    {
        XEmbedTray tray;
        ASSERT_TRUE(tray.ok());
        EXPECT_TRUE(wait_until([&] { return tray_granted(*watch); }));
        EXPECT_TRUE(watch->tray().xembed_tray);
    }
    EXPECT_TRUE(wait_until([&] { return !tray_granted(*watch); }));
}

TEST_F(PermissionWatchTest, TrayOwnedBeforeTheWatchStarts) {
    XEmbedTray tray;
    ASSERT_TRUE(tray.ok());
    // The selection was taken before the watch existed, so no change will be reported: the watch
    // has to look up the current owner, and must have done so once settled.
    auto watch = settled_watch();
    EXPECT_TRUE(watch->tray().xembed_tray);
    EXPECT_TRUE(tray_granted(*watch));
}

TEST_F(PermissionWatchTest, FollowsTheStatusNotifierHost) {
    auto watch = settled_watch();
    EXPECT_FALSE(watch->tray().status_notifier_host);
    {
        // The watcher's name appears with no host behind it, so the grants below come from the
        // signals.
        FakeWatcher watcher(false);
        ASSERT_TRUE(watcher.ok());
        watcher.set_host_registered(true);
        EXPECT_TRUE(wait_until([&] { return tray_granted(*watch); }));
        watcher.set_host_registered(false);
        EXPECT_TRUE(wait_until([&] { return !tray_granted(*watch); }));
        watcher.set_host_registered(true);
        EXPECT_TRUE(wait_until([&] { return tray_granted(*watch); }));
    }
    // The watcher left the bus, and its host with it.
    EXPECT_TRUE(wait_until([&] { return !tray_granted(*watch); }));
}

TEST_F(PermissionWatchTest, HostRegisteredBeforeTheWatchStarts) {
    // No signal is sent here, so the property is the watch's only way to learn of the host.
    FakeWatcher watcher(true);
    ASSERT_TRUE(watcher.ok());
    auto watch = settled_watch();
    EXPECT_TRUE(watch->tray().status_notifier_host);
    EXPECT_TRUE(tray_granted(*watch));
}

TEST_F(PermissionWatchTest, WatcherWithoutAHostIsNoTray) {
    FakeWatcher watcher(false);
    ASSERT_TRUE(watcher.ok());
    auto watch = settled_watch();
    EXPECT_FALSE(watch->tray().status_notifier_host);
    EXPECT_FALSE(tray_granted(*watch));
}

// The check runs on the UI thread every 0.7 s: while the desktop thread is
// busy it answers from what it knew, and catches up afterwards.
TEST_F(PermissionWatchTest, CheckNeverWaitsForABusyDesktopThread) {
    auto watch = settled_watch();
    ASSERT_FALSE(tray_granted(*watch));
    // Declared before the block, so that a check that waits is let go
    // before the test waits for it.
    std::future<std::vector<Permission>> answer;
    // Held by pointer so that it can be released in mid-test. The tray comes after it, while the
    // desktop thread is already stuck.
    auto block = std::make_unique<DesktopBlock>();
    XEmbedTray tray;
    ASSERT_TRUE(tray.ok());
    // The check runs on a thread of its own, so that one that blocks shows up as a timeout instead
    // of hanging the test.
    answer = std::async(std::launch::async, [&] { return watch->check(true); });
    ASSERT_TRUE(wait_until([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }))
        << "the check waited for the desktop thread";
    EXPECT_FALSE(answer.get()[std::size_t(PermissionKind::TrayIcon)].granted);
    block.reset();
    EXPECT_TRUE(wait_until([&] { return tray_granted(*watch); }));
}

// Until it has looked, the watch counts the tray as there, so that no
// warning flashes at start-up for a tray it has not yet looked for.
TEST_F(PermissionWatchTest, UnknownTrayCountsAsPresentUntilLookedFor) {
    // Both outlive the inner scope, so the desktop thread is free again before either is
    // destroyed.
    std::unique_ptr<PermissionWatch> watch;
    std::future<std::vector<Permission>> answer;
    {
        DesktopBlock block;
        watch = PermissionWatch::start();
        answer = std::async(std::launch::async, [&] { return watch->check(true); });
        ASSERT_TRUE(
            wait_until([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        EXPECT_TRUE(answer.get()[std::size_t(PermissionKind::TrayIcon)].granted);
        EXPECT_FALSE(watch->settled());
    }
    EXPECT_TRUE(wait_until([&] { return watch->settled(); }));
    // The grant was only provisional: with no tray on the display or the bus, it goes once the
    // watch has looked.
    EXPECT_FALSE(tray_granted(*watch));
}

}  // namespace
}  // namespace kivo::platform
