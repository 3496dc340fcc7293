// The X probe and the tray watch behind the permission list.

#include <mutex>
#include <string>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/record.h>
#include <gio/gio.h>
#include <glib-unix.h>

#include "core/log.hpp"
#include "core/thread.hpp"
#include "platform/desktop.hpp"
#include "platform/permissions.hpp"
#include "platform/x11_display.hpp"

namespace kivo::platform {

namespace {

// Null on failure; otherwise the caller closes the connection. A named display is opened directly,
// so the connection lock is taken here.
Display* open_named_display(const std::string& name) {
    if (name.empty()) return x11::open_display();
    std::lock_guard lock(x11::connection_lock());
    return XOpenDisplay(name.c_str());
}

// The three numbers are required by the call but not needed here; only presence counts.
bool has_extension(Display* display, const char* name) {
    int opcode = 0, event = 0, error = 0;
    return XQueryExtension(display, name, &opcode, &event, &error);
}

std::optional<std::pair<int, int>> xinput_version(Display* display) {
    if (!has_extension(display, "XInputExtension")) return std::nullopt;
    int major = 2, minor = 0;
    // Fails, leaving the numbers as asked, when the server is older than 2.0.
    if (XIQueryVersion(display, &major, &minor) != Success) return std::nullopt;
    return std::pair{major, minor};
}

}  // namespace

// Only an unreachable server is an error; a missing extension is just a false or empty field. The
// connection lives for this one call.
Result<XServerFacts> probe_x_server(const std::string& display_name) {
    Display* display = open_named_display(display_name);
    if (!display) return fail("cannot open the X display");
    XServerFacts facts;
    facts.xwayland = has_extension(display, "XWAYLAND");
    int event = 0, error = 0, major = 0, minor = 0;
    // Asked by name first: the libraries complain on standard error about a
    // missing extension.
    facts.xtest = has_extension(display, "XTEST") && XTestQueryExtension(display, &event, &error, &major, &minor);
    facts.xinput = xinput_version(display);
    facts.record = has_extension(display, "RECORD") && XRecordQueryVersion(display, &major, &minor);
    facts.shm = XShmQueryExtension(display);
    XCloseDisplay(display);
    return facts;
}

namespace {

// Serves twice: as the bus name to watch and as the interface whose property is read.
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

// Shared between the watch, its probe thread and the desktop thread.
struct WatchState {
    // Guards the fields from here down to server_known, which the probe thread, the desktop thread
    // and callers of the watch all touch.
    mutable std::mutex mutex;
    TrayFacts tray;
    // Tells "not asked yet" from "asked and absent", which the false in `tray` cannot. Once true
    // it stays true; xembed_known works the same way.
    bool host_known = false;
    bool xembed_known = false;
    // Still empty with server_known true means that the probe failed.
    std::optional<XServerFacts> server;
    bool server_known = false;

    // Desktop thread only.
    Display* display = nullptr;
    Atom tray_atom = None;
    int fixes_event_base = 0;
    guint x_source = 0;
    guint name_watch = 0;
    // Holds its own reference, taken in on_watcher_appeared() and released in forget_watcher().
    GDBusConnection* bus = nullptr;
    guint host_signals = 0;
    GCancellable* cancel = nullptr;
    // Set by stop_watching(); the queued set-up and ask_for_host() check it, so neither starts
    // anything afterwards.
    bool stopped = false;

    void set_host(bool present) {
        std::lock_guard lock(mutex);
        tray.status_notifier_host = present;
        host_known = true;
    }
    void set_xembed(bool owned) {
        std::lock_guard lock(mutex);
        tray.xembed_tray = owned;
        xembed_known = true;
    }
};

using StateRef = std::shared_ptr<WatchState>;

// ---- The XEmbed tray: the owner of the selection, followed through XFixes.

void read_tray_owner(WatchState& state) {
    // This is a round trip, so it may pull more events into Xlib's queue; that is why on_x_input()
    // checks the queue again after calling it.
    state.set_xembed(XGetSelectionOwner(state.display, state.tray_atom) != None);
}

gboolean on_x_input(gint, GIOCondition condition, gpointer data) {
    auto& state = *static_cast<WatchState*>(data);
    if (condition & (G_IO_HUP | G_IO_ERR)) {
        state.set_xembed(false);
        // Returning G_SOURCE_REMOVE destroys the source, so its id is cleared first;
        // stop_watching() would otherwise remove an id that no longer exists. The display itself
        // is left for stop_watching() to close.
        state.x_source = 0;
        return G_SOURCE_REMOVE;
    }
    // A round trip may read further events into Xlib's queue without the
    // socket showing them: drain until nothing is left.
    while (XPending(state.display) > 0) {
        // However many notifications are queued, one batch costs a single owner query: three
        // changes in a row lead to one read of the final owner.
        bool changed = false;
        while (XPending(state.display) > 0) {
            XEvent event;
            XNextEvent(state.display, &event);
            // Extension events have no fixed number: the type is the base the server assigned plus
            // the extension's own offset.
            if (event.type == state.fixes_event_base + XFixesSelectionNotify) changed = true;
        }
        if (changed) read_tray_owner(state);
    }
    return G_SOURCE_CONTINUE;
}

// Each path through here calls set_xembed() at least once, so that settled() can become true even
// without a display or XFixes. The display stays open only when the owner can be followed.
void watch_xembed_tray(WatchState& state) {
    state.display = x11::open_display();
    int error_base = 0;
    if (!state.display || !XFixesQueryExtension(state.display, &state.fixes_event_base, &error_base)) {
        // Without XFixes the owner is read once: a tray that comes later is missed.
        if (state.display) {
            state.tray_atom = XInternAtom(state.display, "_NET_SYSTEM_TRAY_S0", False);
            read_tray_owner(state);
            XCloseDisplay(state.display);
            state.display = nullptr;
        } else {
            state.set_xembed(false);
        }
        return;
    }
    // There is one tray selection per screen, named by its number: screen 0 gives
    // "_NET_SYSTEM_TRAY_S0".
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(state.display));
    state.tray_atom = XInternAtom(state.display, name.c_str(), False);
    // Selected before the first read, so that a tray arriving between the two still produces an
    // event. The three masks cover a new owner, a destroyed owner window and an owner whose client
    // has gone.
    XFixesSelectSelectionInput(state.display, DefaultRootWindow(state.display), state.tray_atom,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    read_tray_owner(state);
    // The source gets a bare pointer and does not keep the state alive, so it must be removed
    // before the last reference goes; the closure that runs stop_watching() holds one until then.
    state.x_source = g_unix_fd_add(ConnectionNumber(state.display), GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                   on_x_input, &state);
    // Events already queued by the round trips above.
    on_x_input(0, G_IO_IN, &state);
}

// ---- The StatusNotifierItem host, asked of the watcher on the session bus.

void on_host_property(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes back the reference that ask_for_host() allocated, so that each return below releases
    // it.
    std::unique_ptr<StateRef> ref(static_cast<StateRef*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (!reply) {
        // Cancelled means stop_watching() ran, and the answer no longer matters. Other errors,
        // such as a timeout, count as no host.
        const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        g_error_free(error);
        if (!cancelled) (*ref)->set_host(false);
        return;
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    // The type is checked first because g_variant_get_boolean() may only be called on a boolean.
    const bool registered = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
    g_variant_unref(value);
    g_variant_unref(reply);
    (*ref)->set_host(registered);
}

// Returns at once; on_host_property() gets the reply, or an error after five seconds at the
// latest. The new StateRef keeps the state alive until then, even if the watch is dropped. The
// call goes to the given owner and does not start a watcher that is not running.
void ask_for_host(const StateRef& state, const char* owner) {
    if (state->stopped || !state->bus) return;
    g_dbus_connection_call(state->bus, owner, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, state->cancel, on_host_property, new StateRef(state));
}

// Any signal of the watcher may change the answer (a host registered or
// gone, a property changed): ask again.
void on_watcher_signal(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*, GVariant*,
                       gpointer data) {
    // The reference belongs to the subscription and is only borrowed here; ask_for_host() makes
    // its own copy for the call.
    ask_for_host(*static_cast<StateRef*>(data), sender);
}

// GLib calls this when the name watch or the signal subscription it was given to is gone; each has
// its own StateRef.
void drop_state_ref(gpointer data) { delete static_cast<StateRef*>(data); }

// Unsubscribes while the connection is still held, since the subscription id means something only
// on that connection. The cleared fields make a second call harmless.
void forget_watcher(WatchState& state) {
    if (state.host_signals != 0) g_dbus_connection_signal_unsubscribe(state.bus, state.host_signals);
    state.host_signals = 0;
    if (state.bus) g_object_unref(state.bus);
    state.bus = nullptr;
}

// Drops what was set up for a previous owner, then subscribes before asking: a host that registers
// in between sends a signal and is asked about again.
void on_watcher_appeared(GDBusConnection* bus, const gchar*, const gchar* owner, gpointer data) {
    const StateRef& state = *static_cast<StateRef*>(data);
    forget_watcher(*state);
    state->bus = G_DBUS_CONNECTION(g_object_ref(bus));
    state->host_signals = g_dbus_connection_signal_subscribe(bus, owner, nullptr, nullptr, kWatcherPath, nullptr,
                                                             G_DBUS_SIGNAL_FLAGS_NONE, on_watcher_signal,
                                                             new StateRef(state), drop_state_ref);
    ask_for_host(state, owner);
}

// GLib also calls this when the name has no owner at the start or the bus cannot be reached, so
// host_known gets set on a desktop without a watcher too.
void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
    const StateRef& state = *static_cast<StateRef*>(data);
    forget_watcher(*state);
    state->set_host(false);
}

void watch_status_notifier_host(const StateRef& state) {
    // Must exist before the name watch, whose callback passes it to each property call.
    state->cancel = g_cancellable_new();
    state->name_watch = g_bus_watch_name(G_BUS_TYPE_SESSION, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                         on_watcher_appeared, on_watcher_vanished, new StateRef(state), drop_state_ref);
}

// On the desktop thread: everything the watch set up goes.
void stop_watching(WatchState& state) {
    // Set first, so that nothing below can lead to a new request.
    state.stopped = true;
    if (state.cancel) {
        g_cancellable_cancel(state.cancel);
        g_object_unref(state.cancel);
        state.cancel = nullptr;
    }
    if (state.name_watch != 0) g_bus_unwatch_name(state.name_watch);
    state.name_watch = 0;
    forget_watcher(state);
    // The source polls the display's descriptor, so it goes before the connection is closed.
    if (state.x_source != 0) g_source_remove(state.x_source);
    state.x_source = 0;
    if (state.display) XCloseDisplay(state.display);
    state.display = nullptr;
}

// Owns the probe thread and shares the state with it and with the desktop thread's callbacks. The
// methods read that state under the mutex and do no X or D-Bus calls themselves.
class DesktopPermissionWatch final : public PermissionWatch {
public:
    DesktopPermissionWatch() : state_(std::make_shared<WatchState>()) {
        // The X probe and the wait for the desktop thread happen here, never
        // on the caller's thread.
        probe_ = spawn("permissions", [state = state_] {
            // Probed without holding the mutex, so that check() does not wait for a slow server.
            auto server = probe_x_server();
            if (!server) log::target("kivo::platform")->warn("permissions: {}", server.error().full());
            else if (!server->shm)
                log::target("kivo::platform")->info("the X server has no MIT-SHM: screen grabs take the slower way");
            {
                std::lock_guard lock(state->mutex);
                // After a failure `server` stays empty while server_known is set, which check()
                // reads as a server without extensions.
                if (server) state->server = *server;
                state->server_known = true;
            }
            if (!desktop().available()) {
                // No desktop services, no tray icon whatever the panel offers.
                state->set_host(false);
                state->set_xembed(false);
                return;
            }
            desktop().run([state] {
                if (state->stopped) return;
                watch_xembed_tray(*state);
                watch_status_notifier_host(state);
            });
        });
    }

    // The join comes first: otherwise the probe could queue the set-up after the clean-up. It
    // waits for a probe still under way. The closure holds its own reference because this object
    // may be gone when it runs.
    ~DesktopPermissionWatch() override {
        (void)probe_.join();
        desktop().run([state = state_] { stop_watching(*state); });
    }

    bool settled() const override {
        std::lock_guard lock(state_->mutex);
        return state_->server_known && state_->host_known && state_->xembed_known;
    }

    TrayFacts tray() const override {
        std::lock_guard lock(state_->mutex);
        return state_->tray;
    }

    // Empty both before the probe and after a failed one; settled() helps tell them apart.
    std::optional<XServerFacts> server() const override {
        std::lock_guard lock(state_->mutex);
        return state_->server;
    }

    // Unknown facts are filled in on a local copy, so the guesses do not reach the shared state.
    // The assumed server leaves xwayland false, so it does not by itself suggest a Wayland
    // session.
    std::vector<Permission> check(bool hotkeys_connected) const override {
        PermissionFacts facts{.environment = session_environment(), .hotkeys_connected = hotkeys_connected};
        std::lock_guard lock(state_->mutex);
        // Not yet looked at counts as present; a server that could not be
        // reached offers nothing.
        if (state_->server_known) facts.server = state_->server.value_or(XServerFacts{});
        else facts.server = {.xtest = true, .xinput = std::pair{2, 0}, .record = true, .shm = true};
        facts.tray = state_->tray;
        // Either tray is enough, so one unanswered question keeps the tray icon granted: with no
        // host found and XEmbed still unknown, the entry stays true.
        if (!state_->host_known) facts.tray.status_notifier_host = true;
        if (!state_->xembed_known) facts.tray.xembed_tray = true;
        return permissions_from(facts);
    }

private:
    StateRef state_;
    JoinHandle<void> probe_;
};

}  // namespace

std::unique_ptr<PermissionWatch> PermissionWatch::start() { return std::make_unique<DesktopPermissionWatch>(); }

}  // namespace kivo::platform
