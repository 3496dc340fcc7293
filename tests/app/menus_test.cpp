/*
 * Checks the tray menu, the menu bar and the path from a clicked entry's id to a command. An id
 * given to the handler is looked up in the command map from `build_menus`, the command goes into a
 * channel, and a waker rouses the loop that would read it. The tests read the channel's other end
 * and count the wakes. The menus are compared as plain ids and labels, so a changed id, label or
 * order fails here. The last test goes through the process-wide handler instead of one of its own.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "app/menus.hpp"
#include "app/tray_menus.hpp"
#include "wake_count.hpp"

namespace kivo::app {
namespace {

using config::CaptureAction;

// The order of the members matters: `handler` is built from `channel` and `wakes`, so both must be
// declared, and thus initialised, before it.
struct Harness {
    Channel<AppCommand> channel = kivo::channel<AppCommand>();
    WakeCount wakes;
    MenuEventHandler handler{CommandSender(channel.sender, wakes.waker()), build_menus().commands};

    // Empties the channel without blocking, so a second call returns only what was sent since the
    // first.
    std::vector<AppCommand> sent() {
        std::vector<AppCommand> out;
        while (auto c = channel.receiver.try_recv()) out.push_back(*c);
        return out;
    }
};

TEST(MenusTest, IdMapHoldsTheFifteenIds) {
    const MenuCommandMap expected{
        {"Image", AppCommand::CaptureImage},     {"FullScreen", AppCommand::CaptureFullScreen},
        {"Video", AppCommand::CaptureVideo},     {"Scroll", AppCommand::CaptureScroll},
        {"Guide", AppCommand::CaptureGuide},     {"Text", AppCommand::CaptureText},
        {"Color", AppCommand::CaptureColor},     {"show", AppCommand::Show},
        {"about", AppCommand::About},            {"quit", AppCommand::Quit},
        {"new-image", AppCommand::NewImage},     {"open-image", AppCommand::OpenImage},
        {"open-guide", AppCommand::OpenGuide},   {"close-item", AppCommand::CloseItem},
        {"delete-item", AppCommand::DeleteItem},
    };
    // Compares the whole map, so an added id fails as a missing one does. The "bar-" ids are no
    // keys of it, though the handler accepts them.
    EXPECT_EQ(build_menus().commands, expected);
    EXPECT_EQ(capture_menu_actions().size(), 7u);
}

TEST(MenusTest, MenuEventsSendTheirCommandAndWakeTheLoop) {
    struct Case {
        std::string_view id;
        std::optional<AppCommand> command;
    };
    // One "bar-" in front of a known id is accepted and matching heeds case: "bar-Video" gives
    // CaptureVideo, while "bar-bar-Video" and "BAR-Video" give nothing.
    const Case cases[] = {
        {"Video", AppCommand::CaptureVideo},
        {"bar-Video", AppCommand::CaptureVideo},
        {"FullScreen", AppCommand::CaptureFullScreen},
        {"bar-FullScreen", AppCommand::CaptureFullScreen},
        {"quit", AppCommand::Quit},
        {"show", AppCommand::Show},
        {"bar-show", AppCommand::Show},
        {"delete-item", AppCommand::DeleteItem},
        {"bar-", std::nullopt},
        {"", std::nullopt},
        {"bar", std::nullopt},
        {"BAR-Video", std::nullopt},
        {"video", std::nullopt},
        {"Quit", std::nullopt},
        {"bar-bar-Video", std::nullopt},
        {"nonsense", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Harness h;
        // Starts the count afresh, so that the checks below see only this event's wake.
        h.wakes.take();
        on_menu_event(h.handler, c.id);
        if (c.command) {
            EXPECT_EQ(h.sent(), std::vector{*c.command});
            EXPECT_EQ(h.wakes.take(), 1);
        } else {
            // An unknown id must neither send nor wake.
            EXPECT_TRUE(h.sent().empty());
            EXPECT_EQ(h.wakes.take(), 0);
        }
    }
}

TEST(MenusTest, QuickClicksKeepTheirOrderAndAGoneReceiverIsHarmless) {
    Harness h;
    for (const char* id : {"Image", "bar-Text", "about"}) on_menu_event(h.handler, id);
    EXPECT_EQ(h.sent(), (std::vector{AppCommand::CaptureImage, AppCommand::CaptureText, AppCommand::About}));

    { auto gone = std::move(h.channel.receiver); }
    // Drops the three wakes of the clicks above; the one expected below is then that of "quit",
    // which comes even though nobody can receive the command.
    h.wakes.take();
    on_menu_event(h.handler, "quit");
    EXPECT_EQ(h.wakes.take(), 1);
}

// Entries that are no items show their kind's number in place of an id, such as "<1>", so the
// expected lists depend on the order of MenuEntryKind's values.
std::vector<std::pair<std::string, std::string>> ids_and_labels(const std::vector<MenuEntry>& entries) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const MenuEntry& e : entries)
        out.emplace_back(e.kind == MenuEntryKind::Item ? e.id : fmt::format("<{}>", int(e.kind)), e.label);
    return out;
}

TEST(MenusTest, TrayMenuListsCapturesThenTheProgram) {
    const Menus menus = build_menus();
    const std::vector<std::pair<std::string, std::string>> expected{
        {"Image", "Capture image"},     {"FullScreen", "Capture full screen"}, {"Video", "Record video"},
        {"Scroll", "Scrolling capture"}, {"Guide", "Record guide"},            {"Text", "Grab text"},
        {"Color", "Pick a color"},      {"<1>", ""},                          {"show", "Open Kivo"},
        {"about", "About Kivo"},        {"quit", "Quit Kivo"},
    };
    EXPECT_EQ(ids_and_labels(menus.tray), expected);
    for (const MenuEntry& e : menus.tray) EXPECT_FALSE(e.accelerator.has_value()) << e.id;
}

TEST(MenusTest, MenuBarHoldsFourSubmenus) {
    const Menus menus = build_menus();
    // Stops the test on a wrong size, since the lines below index into the list.
    ASSERT_EQ(menus.menu_bar.size(), 4u);
    EXPECT_EQ(menus.menu_bar[0].label, "Kivo");
    EXPECT_EQ(menus.menu_bar[1].label, "File");
    EXPECT_EQ(menus.menu_bar[2].label, "Capture");
    EXPECT_EQ(menus.menu_bar[3].label, "Window");

    const auto& kivo = menus.menu_bar[0].entries;
    ASSERT_EQ(kivo.size(), 9u);
    EXPECT_EQ(kivo[2].kind, MenuEntryKind::Services);
    EXPECT_EQ(kivo[8].id, "quit");
    EXPECT_EQ(kivo[8].accelerator, (Accelerator{.meta = true, .key = "KeyQ"}));

    const std::vector<std::pair<std::string, std::string>> file{
        {"new-image", "New Image\u2026"}, {"open-image", "Open Image\u2026"}, {"open-guide", "Open Guide\u2026"},
        {"<1>", ""},                      {"close-item", "Close"},           {"delete-item", "Delete\u2026"}};
    EXPECT_EQ(ids_and_labels(menus.menu_bar[1].entries), file);
    EXPECT_EQ(menus.menu_bar[1].entries[2].accelerator, (Accelerator{.shift = true, .meta = true, .key = "KeyO"}));

    const auto& capture = menus.menu_bar[2].entries;
    ASSERT_EQ(capture.size(), 7u);
    EXPECT_EQ(capture[1].id, "bar-FullScreen");
    EXPECT_EQ(capture[1].label, "Capture full screen");

    // The same "show" id as in the tray, under another label.
    EXPECT_EQ(ids_and_labels(menus.menu_bar[3].entries),
              (std::vector<std::pair<std::string, std::string>>{{"show", "Library"}, {"<6>", ""}}));
}

TEST(MenusTest, CaptureEntriesPointAtTheTrayThenTheMenuBar) {
    const Menus menus = build_menus();
    ASSERT_EQ(menus.capture_menu_entries.size(), 14u);
    for (std::size_t i = 0; i < 14; ++i) {
        const CaptureMenuEntry& e = menus.capture_menu_entries[i];
        // The seven actions come twice in the same order: entry 9 is action 2 again, now in the
        // menu bar and with "bar-" before its name.
        EXPECT_EQ(e.action, config::kAllCaptureActions[i % 7]);
        EXPECT_EQ(e.place, i < 7 ? MenuPlace::Tray : MenuPlace::MenuBar);
        const std::string name(config::info(e.action).name);
        EXPECT_EQ(menus.entry(e).id, i < 7 ? name : "bar-" + name);
    }
}

// Installs the process-wide handler: meaningful when it runs in a process of
// its own, as CTest runs every test.
TEST(MenusTest, FirstInstalledHandlerStays) {
    Harness first;
    Harness second;
    if (!install_menu_event_handler(first.handler)) GTEST_SKIP() << "a handler was installed before this test";
    auto no_tray = build_tray_and_menus(CommandSender(second.channel.sender, second.wakes.waker()), false);
    EXPECT_EQ(no_tray.tray_icon(), nullptr);
    // Without a tray icon the tray's entries are still built: seven captures, a "<1>" entry and
    // three for the program.
    EXPECT_EQ(no_tray.menus().tray.size(), 11u);
    dispatch_menu_event("bar-Scroll");
    EXPECT_EQ(first.sent(), std::vector{AppCommand::CaptureScroll});
    // Building the menus with the second sender must not replace the handler installed first.
    EXPECT_TRUE(second.sent().empty());
}

}  // namespace
}  // namespace kivo::app
