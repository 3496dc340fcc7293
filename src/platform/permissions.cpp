/*
 * Decides which permissions are granted from plain facts about the session, the X server and the
 * trays, and holds the texts that explain them. Only session_environment() looks outside, at the
 * process's variables; the decisions depend on their arguments alone. permissions_from() combines
 * them into the list.
 */
#include "platform/permissions.hpp"

#include <cstdlib>

namespace kivo::platform {

// Must stay in the order of PermissionKind's values, because permission_text() uses the kind as
// the index.
const std::array<PermissionText, 4> kPermissionTexts{{
    {PermissionKind::ScreenCapture, "Screen capture", false,
     "Lets Kivo see your screen to take screenshots and record video. In a Wayland session other "
     "programs' windows come out black: choose an X11 (Xorg) session when you log in."},
    {PermissionKind::InputControl, "Input control", true,
     "Lets Kivo scroll a page for you during scrolling capture, and see your clicks and typing while it "
     "records a guide. Everything else works without it. Scrolling capture needs the X server's XTEST "
     "extension and guide recording its RECORD extension: check that your X server's configuration does "
     "not switch them off (on Xorg, the \"Extensions\" section of xorg.conf)."},
    {PermissionKind::TrayIcon, "Tray icon", false,
     "Shows Kivo's icon and menu in your panel. Without it, reach Kivo through its window and shortcuts. "
     "Install a system tray for your desktop, such as the AppIndicator extension on GNOME or a panel with "
     "a notification area."},
    {PermissionKind::GlobalShortcuts, "Global shortcuts", false,
     "Lets your capture shortcuts work from any program. Without them, start captures from Kivo's window "
     "or tray. They need an X11 (Xorg) session and a working connection to the X display."},
}};

const PermissionText& permission_text(PermissionKind kind) { return kPermissionTexts[std::size_t(kind)]; }

namespace {

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

// An empty variable counts as absent, so WAYLAND_DISPLAY="" does not suggest Wayland.
bool set(const std::optional<std::string>& value) { return value && !value->empty(); }

}  // namespace

SessionEnvironment session_environment() {
    return {.wayland_display = variable("WAYLAND_DISPLAY"), .xdg_session_type = variable("XDG_SESSION_TYPE")};
}

bool is_wayland_session(const SessionEnvironment& environment, const XServerFacts& server) {
    // One sign is enough: with XDG_SESSION_TYPE "x11" and no WAYLAND_DISPLAY, a server that is
    // Xwayland still makes it a Wayland session.
    return set(environment.wayland_display) || environment.xdg_session_type == "wayland" || server.xwayland;
}

bool input_control_available(const XServerFacts& server) {
    // Scrolling capture wheels through XTEST; the guide recorder watches
    // presses only through RECORD (XInput is not what it reads).
    return server.xtest && server.record;
}

bool tray_available(const TrayFacts& tray) { return tray.status_notifier_host || tray.xembed_tray; }

std::vector<Permission> permissions_from(const PermissionFacts& facts) {
    // Wayland refuses two entries whatever else holds: with both extensions, a tray and connected
    // hotkeys, the list reads false, true, true, false.
    const bool wayland = is_wayland_session(facts.environment, facts.server);
    return {
        {PermissionKind::ScreenCapture, !wayland},
        {PermissionKind::InputControl, input_control_available(facts.server)},
        {PermissionKind::TrayIcon, tray_available(facts.tray)},
        {PermissionKind::GlobalShortcuts, facts.hotkeys_connected && !wayland},
    };
}

}  // namespace kivo::platform
