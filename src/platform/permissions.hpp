#pragma once
// What the desktop must offer for every part of Kivo to work, checked for
// real: a session whose screen other programs can read, input that can be
// sent and watched, a tray to show the icon in, and global key grabs. The
// X facts are probed once; the tray is watched on the desktop thread, so
// that asking for the list never waits.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace kivo::platform {

enum class PermissionKind : std::uint8_t { ScreenCapture = 0, InputControl = 1, TrayIcon = 2, GlobalShortcuts = 3 };

struct Permission {
    PermissionKind kind = PermissionKind::ScreenCapture;
    bool granted = false;
    bool operator==(const Permission&) const = default;
};

// ---- The words the set-up window and the warning strip show.

struct PermissionText {
    PermissionKind kind;
    std::string_view title;
    bool optional;  // marked "Optional" after the title
    // What is lost without it, and what to install or change.
    std::string_view explanation;
};

extern const std::array<PermissionText, 4> kPermissionTexts;
const PermissionText& permission_text(PermissionKind kind);

inline constexpr std::string_view kPermissionsIntro =
    "Kivo needs these parts of your desktop. Each one below says what is lost without it and what to "
    "install or change.";
// Ends the strip's second line after the missing titles.
inline constexpr std::string_view kWithoutScreenCapture = " — without screen capture, captures come out blank.";
inline constexpr std::string_view kSomeFeaturesWontWork = " — some features won't work.";

// ---- The decisions, from plain facts.

// The variables a session sets; absent and empty are alike.
struct SessionEnvironment {
    std::optional<std::string> wayland_display;   // WAYLAND_DISPLAY
    std::optional<std::string> xdg_session_type;  // XDG_SESSION_TYPE
};

SessionEnvironment session_environment();  // this process's

// What the X server offers, probed once per server.
struct XServerFacts {
    bool xwayland = false;  // the server is Xwayland: a Wayland session under it
    bool xtest = false;
    std::optional<std::pair<int, int>> xinput;  // the XInput version the server agrees to
    bool record = false;
    bool shm = false;  // without it grabs are slower, not wrong: never listed
};

struct TrayFacts {
    bool status_notifier_host = false;  // a StatusNotifierItem host is registered
    bool xembed_tray = false;           // _NET_SYSTEM_TRAY_S<screen> has an owner
};

struct PermissionFacts {
    SessionEnvironment environment;
    XServerFacts server;
    TrayFacts tray;
    bool hotkeys_connected = false;
};

bool is_wayland_session(const SessionEnvironment& environment, const XServerFacts& server);
// Both features that need it: scrolling capture sends wheel turns (XTEST),
// guide recording watches presses (RECORD).
bool input_control_available(const XServerFacts& server);
bool tray_available(const TrayFacts& tray);
// The list in kind order, one entry per kind.
std::vector<Permission> permissions_from(const PermissionFacts& facts);

// ---- The probes.

// Asks the server named `display_name` ($DISPLAY when empty) which
// extensions it has; fails when it cannot be reached.
Result<XServerFacts> probe_x_server(const std::string& display_name = {});

// Watches the tray hosts on the desktop thread from start() until it is
// dropped, and probes the X server once there. Every method returns at once
// with what is known so far.
class PermissionWatch {
public:
    static std::unique_ptr<PermissionWatch> start();
    virtual ~PermissionWatch() = default;

    // False until the X server has been probed and both tray hosts have been
    // looked for; until then what is unknown counts as present, so that no
    // warning shows for something merely not yet looked at.
    virtual bool settled() const = 0;
    virtual TrayFacts tray() const = 0;
    virtual std::optional<XServerFacts> server() const = 0;

    // The list: the environment read now, the rest as last known.
    virtual std::vector<Permission> check(bool hotkeys_connected) const = 0;
};

}  // namespace kivo::platform
