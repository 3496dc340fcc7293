/*
 * Runs the application without a real window: a test queues commands or calls a window method,
 * runs frame(), then reads the app's state and the window commands the fake host recorded.
 * Commands sent through a CommandSender take effect only when a frame drains them. Time moves only
 * when a test advances the fixture's clock, so notice and rescan ages are exact. The rescan rules
 * are also checked as plain functions, with instants passed in.
 */
#include <thread>

#include <gtest/gtest.h>

#include "fake_shell.hpp"

namespace kivo::app {
namespace {

using namespace std::chrono_literals;
namespace cmd = shell::command;

// GoogleTest builds a new fixture for each TEST_F, so no window state, clock or recorded command
// carries over between tests.
class AppLogicTest : public ::testing::Test, public testing::AppFixture {};

// No frame is run here: everything checked is the work of the constructor alone.
TEST_F(AppLogicTest, ConstructionLoadsSettingsMakesTheSaveFolderAndStartsTheSweep) {
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "Kivo"));
    EXPECT_EQ(launch_at_login, std::vector<bool>{true});
    EXPECT_EQ(swept, std::vector<std::filesystem::path>{folder.path() / "Kivo"});
    EXPECT_TRUE(is_idle(app->mode));
    EXPECT_EQ(app->window_state, WindowState::Normal);
    EXPECT_FALSE(app->toast.has_value());
}

TEST_F(AppLogicTest, ACommandSentFromAnotherThreadActsInTheNextFrame) {
    app->hide_main_window(headless.gui());
    const CommandSender sender = app->command_sender();
    // Joining first means the command is surely queued before the checks. The window is still
    // Hidden after it, because sending only queues the command and asks for a repaint.
    std::thread([sender] { sender.send(AppCommand::Show); }).join();
    EXPECT_GE(headless.gui().context().take_repaint_count(), 1u) << "the sender wakes the frame loop";
    EXPECT_EQ(app->window_state, WindowState::Hidden);

    frame();
    EXPECT_EQ(app->window_state, WindowState::Normal);
    EXPECT_FALSE(host.sent<cmd::Focus>().empty());
}

TEST_F(AppLogicTest, QueuedCommandsRunInOrderAndQuitStopsTheDrain) {
    const CommandSender sender = app->command_sender();
    sender.send(AppCommand::CloseItem);  // nothing open: hides
    sender.send(AppCommand::About);      // brings it back with the About window
    sender.send(AppCommand::Quit);
    sender.send(AppCommand::CloseItem);  // never acted on
    // One frame drains the whole queue up to Quit. The first CloseItem hid the window, so ending
    // in Normal shows that About brought it back and that the last CloseItem did not run.
    frame();
    EXPECT_TRUE(app->about_open);
    EXPECT_EQ(app->window_state, WindowState::Normal);
    EXPECT_EQ(exit_statuses, std::vector<int>{0});
    ASSERT_FALSE(host.sent<cmd::Close>().empty()) << "the main window is told to close";
}

TEST_F(AppLogicTest, CloseItemClosesTheOpenItemBeforeItHidesTheWindow) {
    app->open_item = open::Editor{editor::Editor(folder.path() / "a.png", RgbaImage::filled(4, 4), std::nullopt, true)};
    app->command_sender().send(AppCommand::CloseItem);
    frame();
    EXPECT_FALSE(is_open(app->open_item));
    EXPECT_EQ(app->window_state, WindowState::Normal);

    // With nothing left open, the same command now hides the window. It also sets keep_hidden,
    // which makes return_main_window leave the window hidden.
    app->command_sender().send(AppCommand::CloseItem);
    frame();
    EXPECT_EQ(app->window_state, WindowState::Hidden);
    EXPECT_TRUE(app->keep_hidden);
}

TEST_F(AppLogicTest, ACloseRequestHidesInsteadOfQuitting) {
    app->open_item = open::Editor{editor::Editor(folder.path() / "a.png", RgbaImage::filled(4, 4), std::nullopt, true)};
    // Unlike CloseItem, a close request hides the window at once even with an item open. The close
    // itself has to be cancelled, or the window would go away instead of hiding.
    host.main->close_requested = true;
    frame();
    EXPECT_EQ(host.cancelled_closes, 1);
    EXPECT_EQ(app->window_state, WindowState::Hidden);
    EXPECT_TRUE(app->keep_hidden);
    EXPECT_TRUE(is_open(app->open_item)) << "the item stays open";
    EXPECT_TRUE(exit_statuses.empty());
    const auto visible = host.sent<cmd::Visible>();
    ASSERT_FALSE(visible.empty());
    EXPECT_FALSE(visible.back().on);
}

TEST_F(AppLogicTest, HidingRemembersTheOrdinaryWindowAndRestoringGivesItBack) {
    app->hide_main_window(headless.gui());
    ASSERT_TRUE(app->saved_inner_rect && app->saved_outer_rect);
    // The inner rectangle is 1460 - 100 = 1360 wide and 920 - 80 = 840 high, and the outer one
    // starts 30 higher, at y 50. Restoring takes the size from the inner and the position from the
    // outer.
    EXPECT_EQ(*app->saved_inner_rect, (Rect{{100, 80}, {1460, 920}}));
    EXPECT_EQ(app->saved_outer_rect->min, (Vec2{100, 50}));

    // Hiding again (or from the overlay) keeps the remembered geometry.
    host.main->inner_size = ImVec2(500, 300);
    // In the Overlay state the current 500 x 300 is not the ordinary window's size, so hiding from
    // it must not overwrite what was remembered.
    app->window_state = WindowState::Overlay;
    app->hide_main_window(headless.gui());
    EXPECT_EQ(*app->saved_inner_rect, (Rect{{100, 80}, {1460, 920}}));

    // Cleared so that at(0) below finds what the restore sent, not something from the hiding.
    host.commands.clear();
    app->restore_main_window(headless.gui(), false);
    EXPECT_EQ(host.sent<cmd::InnerSize>().at(0).size.x, 1360);
    EXPECT_EQ(host.sent<cmd::OuterPosition>().at(0).position.y, 50);
    EXPECT_TRUE(host.sent<cmd::Focus>().empty()) << "restored without focus";
    EXPECT_TRUE(app->size_watch.active) << "500 x 300 is far from 1360 x 840";
    EXPECT_TRUE(app->repaint_keepalive.pending);
    EXPECT_EQ(app->window_state, WindowState::Normal);
}

TEST_F(AppLogicTest, RestoringANormalWindowOnlyShowsAndFocusesIt) {
    // Set by hand to show that restoring clears it even when the window is already Normal and no
    // geometry is sent.
    app->keep_hidden = true;
    app->restore_main_window(headless.gui(), true);
    EXPECT_TRUE(host.sent<cmd::InnerSize>().empty());
    EXPECT_TRUE(host.sent<cmd::OuterPosition>().empty());
    EXPECT_EQ(host.sent<cmd::Focus>().size(), 1u);
    EXPECT_FALSE(app->keep_hidden);
}

TEST_F(AppLogicTest, WithoutRememberedGeometryRestoreAsksForTheDefaultSize) {
    // Setting the state directly skips hide_main_window, so no rectangles are remembered. The size
    // then falls back to 1360 x 840 and the position is left alone.
    app->window_state = WindowState::Hidden;
    app->restore_main_window(headless.gui(), true);
    EXPECT_EQ(host.sent<cmd::InnerSize>().at(0).size.x, 1360);
    EXPECT_EQ(host.sent<cmd::InnerSize>().at(0).size.y, 840);
    EXPECT_TRUE(host.sent<cmd::OuterPosition>().empty());
}

TEST_F(AppLogicTest, ReturnKeepsTheWindowHiddenWhenTheUserHidIt) {
    app->hide_main_window(headless.gui());
    app->keep_hidden = true;
    app->return_main_window(headless.gui());
    EXPECT_EQ(app->window_state, WindowState::Hidden);
    EXPECT_TRUE(app->keep_hidden);

    app->keep_hidden = false;
    app->return_main_window(headless.gui());
    EXPECT_EQ(app->window_state, WindowState::Normal);
}

// The clipboard's owner is another program: its picture's size is read on a
// worker, and the window takes it in a later frame.
TEST_F(AppLogicTest, NewImageOffersTheClipboardPicturesSizeWithinBounds) {
    // The frame runs before the check, so a NewImage still in the queue is handled first.
    // Otherwise the finished read of an earlier request could end the wait at once.
    const auto frames_until_read = [&] {
        return test_support::wait_until([&] {
            frame();
            return app->clipboard_size_read && app->clipboard_size_read->done();
        });
    };
    app->command_sender().send(AppCommand::NewImage);
    frame();
    EXPECT_TRUE(app->new_image_dialog_open);
    ASSERT_TRUE(frames_until_read());
    EXPECT_EQ(app->new_image_size, (NewImageSize{1280, 800})) << "nothing on the clipboard";

    clipboard = RgbaImage::filled(10, 20000);
    app->new_image_keep_ratio = true;
    app->command_sender().send(AppCommand::NewImage);
    ASSERT_TRUE(frames_until_read());
    // Each side is clamped on its own, 10 up to 16 and 20000 down to 8000, even with the ratio
    // kept. The ratio base is the clamped size too, not the picture's 10 x 20000.
    EXPECT_EQ(app->new_image_size, (NewImageSize{16, 8000}));
    EXPECT_EQ(app->new_image_ratio_base, (NewImageSize{16, 8000}));
    EXPECT_EQ(clipboard_reads, 2);
    EXPECT_EQ(clipboard_reads_on_ui_thread, 0);
}

TEST(LibraryRescanTest, WaitsMoreThanFiveSecondsAndOnlyWhileShown) {
    const Clock::Instant last{std::chrono::seconds(100)};
    struct Case {
        std::chrono::milliseconds after;
        WindowState state;
        bool due;
    };
    // The limit is strict: exactly 5000 ms is not yet due, 5001 ms is. In a state other than
    // Normal even 9000 ms is not enough.
    const Case cases[] = {
        {5000ms, WindowState::Normal, false},
        {5001ms, WindowState::Normal, true},
        {9000ms, WindowState::Hidden, false},
        {9000ms, WindowState::Overlay, false},
        {9000ms, WindowState::RecordingHud, false},
        {-1000ms, WindowState::Normal, false},  // a clock reading earlier
    };
    for (const auto& c : cases) {
        EXPECT_EQ(library_rescan_due(last, last + c.after, c.state), c.due) << c.after.count();
    }
}

TEST(LibraryRescanTest, AChangeWaitsUntilJustAfterTheFiveSeconds) {
    const Clock::Instant last{std::chrono::seconds(100)};
    // The wait is 5001 ms less the time already passed, so 2000 ms leaves 3001 ms. It never drops
    // below 1 ms, and an earlier clock reading counts as no time passed.
    const std::pair<std::chrono::milliseconds, std::chrono::milliseconds> cases[] = {
        {0ms, 5001ms}, {2000ms, 3001ms}, {4999ms, 2ms}, {5000ms, 1ms}, {9000ms, 1ms},
        {-1000ms, 5001ms},  // a clock reading earlier
    };
    for (const auto& [after, wait] : cases) {
        EXPECT_EQ(library_rescan_wait(last, last + after), wait) << after.count();
        // The wait counts from the last scan when the clock reads earlier. For -1000 ms, 99 s +
        // 5001 ms would be only 4001 ms after the scan at 100 s and not due; starting from 100 s
        // it is.
        EXPECT_TRUE(library_rescan_due(last, std::max(last, last + after) + wait, WindowState::Normal))
            << after.count();
    }
}

TEST_F(AppLogicTest, TheLibraryIsListedAgainWhenARescanIsDue) {
    const Clock::Instant first = app->last_library_scan;
    clock->advance(6s);
    frame();
    EXPECT_EQ(app->last_library_scan, first + 6s);
    // Another 6 s makes a rescan due again, so only the hidden state can hold it back.
    clock->advance(6s);
    app->hide_main_window(headless.gui());
    frame();
    EXPECT_EQ(app->last_library_scan, first + 6s) << "not while hidden";
}

TEST_F(AppLogicTest, TheNoticeShowsForItsLifeAndANewOneReplacesIt) {
    app->set_status("Captured");
    app->set_status("Capture failed: x");
    EXPECT_EQ(app->toast->text, "Capture failed: x");
    clock->advance(3400ms);
    frame();
    ASSERT_TRUE(app->toast.has_value());
    EXPECT_GE(headless.gui().context().take_repaint_count(), 1u) << "the fade asks for frames";
    // This makes the notice 3600 ms old. It was still there at 3400 ms, so its life ends between
    // the two.
    clock->advance(200ms);
    frame();
    EXPECT_FALSE(app->toast.has_value());
}

TEST_F(AppLogicTest, AHiddenWindowsNoticeIsClearedWhenItIsShownTooLate) {
    app->set_status("Captured");
    app->hide_main_window(headless.gui());
    // At 5 s the notice is past its life, but it is only dropped in a frame that shows the window.
    clock->advance(5s);
    frame();
    EXPECT_TRUE(app->toast.has_value()) << "not drawn while hidden";
    app->restore_main_window(headless.gui(), true);
    frame();
    EXPECT_FALSE(app->toast.has_value());
}

TEST_F(AppLogicTest, TheFirstFrameSizesTheWindowForItsMonitor) {
    // The default 1360 x 840 does not fit this monitor, so the requested height comes down to 640,
    // the same as the minimum.
    host.main->monitor_size = ImVec2(1280, 720);
    frame();
    EXPECT_TRUE(app->first_frame_sized);
    EXPECT_EQ(app->min_window_size, (Vec2{1280, 640}));
    EXPECT_EQ(host.sent<cmd::InnerSize>().at(0).size.y, 640);
    // Sizing again in a later frame would undo a size the user has chosen since.
    frame();
    EXPECT_EQ(host.sent<cmd::InnerSize>().size(), 1u) << "only on the first frame";
}

}  // namespace
}  // namespace kivo::app
