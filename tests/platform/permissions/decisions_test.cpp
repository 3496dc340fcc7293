/*
 * Feeds hand-built facts to the functions that judge permissions and compares their answers, so it
 * needs neither an X server nor a tray. Three tables go from small to large: whether the session
 * counts as Wayland, whether input control works, and the whole permission list for given session,
 * server, tray and hot key facts. A final test pins the wording and order of the permission cards.
 * Each table row has a name that failed checks print, since all rows of a table run in one loop.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/permissions.hpp"

namespace kivo::platform {
namespace {

// xwayland is left at its default; the rows below that expect screen capture to be granted on this
// server need that default to be false. Tests copy the result and change single facts.
XServerFacts full_server() { return {.xtest = true, .xinput = std::pair{2, 3}, .record = true, .shm = true}; }

struct WaylandCase {
    const char* name;
    SessionEnvironment environment;
    bool xwayland;
    bool wayland;
};

TEST(PermissionDecisions, WaylandSessionFromTheEnvironmentOrTheServer) {
    // The environment pairs WAYLAND_DISPLAY with the session type; nullopt stands for unset, and
    // an empty string counts the same as unset. One sign is enough: a non-empty display, the type
    // "wayland", or an Xwayland server, even when the type says x11.
    const std::vector<WaylandCase> cases = {
        {"nothing set", {}, false, false},
        {"X11 session", {std::nullopt, "x11"}, false, false},
        {"tty session type", {std::nullopt, "tty"}, false, false},
        {"empty WAYLAND_DISPLAY", {"", "x11"}, false, false},
        {"WAYLAND_DISPLAY set", {"wayland-0", std::nullopt}, false, true},
        {"session type wayland", {std::nullopt, "wayland"}, false, true},
        {"both", {"wayland-1", "wayland"}, false, true},
        {"Xwayland server only", {std::nullopt, std::nullopt}, true, true},
        {"Xwayland under an X11 claim", {"", "x11"}, true, true},
    };
    for (const WaylandCase& c : cases) {
        XServerFacts server = full_server();
        server.xwayland = c.xwayland;
        EXPECT_EQ(is_wayland_session(c.environment, server), c.wayland) << c.name;
    }
}

struct InputCase {
    const char* name;
    bool xtest;
    std::optional<std::pair<int, int>> xinput;
    bool record;
    bool available;
};

// Guide recording watches presses through RECORD alone: XInput 2 without it
// counted as granted while recording a guide could not start.
TEST(PermissionDecisions, InputControlNeedsXTestAndRecord) {
    // The XInput pair is major and minor version, and no row's answer turns on it: {1, 5} fails
    // without RECORD and passes with it, just as a server with no XInput does.
    const std::vector<InputCase> cases = {
        {"everything", true, std::pair{2, 4}, true, true},
        {"XI 2.0 without RECORD", true, std::pair{2, 0}, false, false},
        {"RECORD without XInput", true, std::nullopt, true, true},
        {"XInput 1 only", true, std::pair{1, 5}, false, false},
        {"XInput 1 with RECORD", true, std::pair{1, 5}, true, true},
        {"nothing to watch with", true, std::nullopt, false, false},
        {"no XTest", false, std::pair{2, 4}, true, false},
        {"nothing", false, std::nullopt, false, false},
    };
    for (const InputCase& c : cases) {
        const XServerFacts server{.xtest = c.xtest, .xinput = c.xinput, .record = c.record};
        EXPECT_EQ(input_control_available(server), c.available) << c.name;
    }
}

struct ListCase {
    const char* name;
    PermissionFacts facts;
    std::vector<bool> granted;  // in kind order
};

TEST(PermissionDecisions, ListHoldsEveryKindInOrder) {
    const SessionEnvironment x11{std::nullopt, "x11"};
    const SessionEnvironment wayland{"wayland-0", "wayland"};
    const TrayFacts no_tray{};
    const TrayFacts xembed{.xembed_tray = true};
    const TrayFacts notifier{.status_notifier_host = true};
    XServerFacts no_xtest = full_server();
    no_xtest.xtest = false;
    XServerFacts no_shm = full_server();
    no_shm.shm = false;
    XServerFacts xwayland = full_server();
    xwayland.xwayland = true;
    // Facts go in as environment, server, tray and whether hot keys work. Wayland takes away
    // screen capture and global shortcuts even though the last fact is true, while input control
    // and the tray stay: {false, true, true, false}. Either kind of tray is enough.
    const std::vector<ListCase> cases = {
        {"all there, XEmbed tray", {x11, full_server(), xembed, true}, {true, true, true, true}},
        {"all there, notifier host", {x11, full_server(), notifier, true}, {true, true, true, true}},
        {"no tray", {x11, full_server(), no_tray, true}, {true, true, false, true}},
        {"hot keys down", {x11, full_server(), xembed, false}, {true, true, true, false}},
        {"Wayland session", {wayland, full_server(), notifier, true}, {false, true, true, false}},
        {"Xwayland server", {x11, xwayland, notifier, true}, {false, true, true, false}},
        {"no XTest", {x11, no_xtest, xembed, true}, {true, false, true, true}},
        {"no shared memory is no loss", {x11, no_shm, xembed, true}, {true, true, true, true}},
    };
    const std::vector<PermissionKind> kinds = {PermissionKind::ScreenCapture, PermissionKind::InputControl,
                                               PermissionKind::TrayIcon, PermissionKind::GlobalShortcuts};
    for (const ListCase& c : cases) {
        const std::vector<Permission> list = permissions_from(c.facts);
        // Stops here on a wrong length, because the loop below indexes kinds and c.granted by the
        // list's own size.
        ASSERT_EQ(list.size(), kinds.size()) << c.name;
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].kind, kinds[i]) << c.name;
            EXPECT_EQ(list[i].granted, c.granted[i]) << c.name << ", entry " << i;
        }
    }
}

TEST(PermissionTexts, OneCardPerKindInLinuxWords) {
    const std::vector<std::pair<std::string_view, bool>> expected = {
        {"Screen capture", false}, {"Input control", true}, {"Tray icon", false}, {"Global shortcuts", false}};
    ASSERT_EQ(kPermissionTexts.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The cast makes i the kind, so the enumerators must run from 0 in the order of the
        // expected table.
        const PermissionText& text = permission_text(PermissionKind(i));
        EXPECT_EQ(text.kind, PermissionKind(i));
        EXPECT_EQ(text.title, expected[i].first);
        EXPECT_EQ(text.optional, expected[i].second) << text.title;
        EXPECT_FALSE(text.explanation.empty()) << text.title;
    }
    std::vector<std::string_view> shown = {kPermissionsIntro, kWithoutScreenCapture};
    for (const PermissionText& text : kPermissionTexts) shown.push_back(text.explanation);
    // The search is case-sensitive and also finds parts of words, so "Allowed" in a text would
    // fail as well.
    for (std::string_view words : shown)
        for (std::string_view foreign : {"macOS", "System Settings", "Screen Recording", "Accessibility", "Allow"})
            EXPECT_EQ(words.find(foreign), std::string_view::npos) << words;
    EXPECT_EQ(kWithoutScreenCapture, " — without screen capture, captures come out blank.");
    EXPECT_EQ(kSomeFeaturesWontWork, " — some features won't work.");
    // Each card says what to install or change for what it names.
    const std::string_view input = permission_text(PermissionKind::InputControl).explanation;
    EXPECT_NE(input.find("XTEST"), std::string_view::npos);
    EXPECT_NE(input.find("RECORD"), std::string_view::npos);
    EXPECT_NE(permission_text(PermissionKind::TrayIcon).explanation.find("Install a system tray"), std::string_view::npos);
    EXPECT_TRUE(kPermissionsIntro.starts_with("Kivo needs these parts of your desktop"));
}

}  // namespace
}  // namespace kivo::platform
