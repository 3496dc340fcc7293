// The capture road in the application object: asking for a capture, the
// pending deadline over a fake clock, and (with an X display) the grab, the
// overlay's answer and the stored picture.

#include <cstdlib>

#include <gtest/gtest.h>

#include "fake_shell.hpp"
#include "test_support/process.hpp"
#include "test_support/private_display.hpp"

namespace kivo::app {
namespace {

using namespace std::chrono_literals;
namespace cmd = shell::command;

class AppCaptureTest : public ::testing::Test, public testing::AppFixture {
protected:
    const mode::Pending& pending() { return std::get<mode::Pending>(app->mode); }
    // A screen of the test's own to grab.
    static bool have_display() { return test_support::start_private_display("1920x1080x24"); }
    // Frames until the mode leaves Pending, the clock moved past the deadline.
    void run_past_deadline() {
        clock->advance(std::get<mode::Pending>(app->mode).deadline - clock->now() + 1ms);
        frame();
    }
};

TEST_F(AppCaptureTest, TheDeadlineIsTheGraceTimeTheDelayOrNow) {
    struct Case {
        const char* what;
        CaptureKind kind;
        std::uint32_t delay;
        bool hidden;
        bool focused;
        std::chrono::milliseconds after;
        bool keep_hidden;
    } cases[] = {
        {"visible and focused", CaptureKind::Image, 0, false, true, 450ms, false},
        {"visible, another program has the focus", CaptureKind::Image, 0, false, false, 450ms, true},
        {"already hidden", CaptureKind::Image, 0, true, false, 0ms, true},
        {"a delay replaces the grace", CaptureKind::Video, 3, false, true, 3000ms, false},
        {"no delay for a colour", CaptureKind::Color, 3, false, true, 450ms, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app->mode = mode::Idle{};
        app->restore_main_window(headless.gui(), true);
        app->settings.delay_secs = c.delay;
        host.main->focused = c.focused;
        if (c.hidden) app->hide_main_window(headless.gui());
        host.commands.clear();
        app->start_capture_after_delay(headless.gui(), c.kind, false);
        ASSERT_TRUE(std::holds_alternative<mode::Pending>(app->mode));
        EXPECT_EQ(pending().deadline, clock->now() + c.after);
        EXPECT_EQ(pending().kind, c.kind);
        EXPECT_EQ(app->keep_hidden, c.keep_hidden);
        EXPECT_EQ(app->window_state, WindowState::Hidden);
        const auto visible = host.sent<cmd::Visible>();
        ASSERT_FALSE(visible.empty());
        EXPECT_FALSE(visible.back().on) << "the window hides before the grab";
    }
}

TEST_F(AppCaptureTest, ACaptureNeverStartsOverAnother) {
    app->start_capture_after_delay(headless.gui(), CaptureKind::Image, false);
    const auto deadline = pending().deadline;
    clock->advance(200ms);
    app->start_capture_after_delay(headless.gui(), CaptureKind::Color, true);
    EXPECT_EQ(pending().deadline, deadline);
    EXPECT_EQ(pending().kind, CaptureKind::Image);
}

TEST_F(AppCaptureTest, BeforeTheDeadlineFramesOnlyWait) {
    app->settings.delay_secs = 3;
    app->start_capture_after_delay(headless.gui(), CaptureKind::Image, false);
    for (int i = 0; i < 25; ++i) {
        headless.gui().context().take_repaint_count();
        clock->advance(100ms);
        frame();
        ASSERT_TRUE(std::holds_alternative<mode::Pending>(app->mode));
        EXPECT_GE(headless.gui().context().take_repaint_count(), 1u) << "it polls until the deadline";
    }
}

TEST_F(AppCaptureTest, AtTheDeadlineTheScreenFreezesAndEscapeGivesTheWindowBack) {
    ASSERT_TRUE(have_display()) << "Xvfb did not start";
    host.main->focused = true;
    app->start_capture_after_delay(headless.gui(), CaptureKind::Image, false);
    run_past_deadline();
    auto* selecting = std::get_if<mode::Selecting>(&app->mode);
    ASSERT_TRUE(selecting) << (app->toast ? app->toast->text : "no notice");
    EXPECT_EQ(selecting->overlay->kind, CaptureKind::Image);
    EXPECT_FALSE(selecting->overlay->shot.image.empty());

    headless.set_key(shell::Key::Escape, true);
    frame();
    headless.set_key(shell::Key::Escape, false);
    EXPECT_TRUE(is_idle(app->mode));
    EXPECT_EQ(app->window_state, WindowState::Normal) << "it had the focus: it comes back";
}

// The overlay's window is made while the main window vanishes, so that the
// grab only shows it: the one the deadline's frame shows, kept between
// captures. A full-screen capture of the only monitor shows none.
TEST_F(AppCaptureTest, TheOverlayIsMadeAheadWhileTheWindowVanishes) {
    ASSERT_TRUE(have_display()) << "Xvfb did not start";
    host.main->focused = true;
    app->start_capture_after_delay(headless.gui(), CaptureKind::Image, false);
    ASSERT_EQ(host.prepared.size(), 1u) << "made when the capture was asked for";
    const auto& [made, options] = host.prepared.front();
    EXPECT_TRUE(options.kept);
    EXPECT_TRUE(options.override_redirect);
    ASSERT_TRUE(options.inner_size);
    EXPECT_EQ(options.inner_size->x, 1920);
    EXPECT_EQ(options.inner_size->y, 1080);
    EXPECT_TRUE(host.shown.empty()) << "nothing is shown before the grab";
    run_past_deadline();
    ASSERT_TRUE(std::holds_alternative<mode::Selecting>(app->mode));
    ASSERT_FALSE(host.shown.empty());
    EXPECT_EQ(host.shown.front().first, made) << "the grab shows the window made ahead";
    EXPECT_TRUE(host.shown.front().second.kept);

    headless.set_key(shell::Key::Escape, true);
    frame();
    headless.set_key(shell::Key::Escape, false);
    ASSERT_TRUE(is_idle(app->mode));
    host.prepared.clear();
    app->start_capture_after_delay(headless.gui(), CaptureKind::Image, true);
    EXPECT_TRUE(host.prepared.empty()) << "a full-screen capture of one monitor shows no overlay";
}

// A region's picture is copied into memory made while the main window
// vanishes and the region is chosen, not taken fresh when it is chosen: the
// picture of the monitor is made ahead for a region capture as for a full
// screen.
TEST_F(AppCaptureTest, ARegionCaptureMakesItsPictureAhead) {
    ASSERT_TRUE(have_display()) << "Xvfb did not start";
    host.main->focused = true;
    app->start_capture_after_delay(headless.gui(), CaptureKind::Image, false);
    run_past_deadline();
    ASSERT_TRUE(std::holds_alternative<mode::Selecting>(app->mode));
    RgbaImage made;
    EXPECT_TRUE(test_support::wait_until([&] { return !(made = app->capture_reserve.take(1920, 1080)).empty(); }))
        << "no picture of the monitor's size was made for the region";
    headless.set_key(shell::Key::Escape, true);
    frame();
    headless.set_key(shell::Key::Escape, false);
}

// The first capture finds its overlay made, as every later one does: made
// at the shortcut, a screen-sized texture and window took longer than the
// main window takes to vanish. They are made while the program is idle,
// once start-up's own work (the rest of the fonts) is done.
TEST_F(AppCaptureTest, TheFirstOverlayIsMadeAheadOfTheFirstShortcut) {
    ASSERT_TRUE(have_display()) << "Xvfb did not start";
    shell::Fonts& fonts = headless.gui().fonts();
    prepare_fonts(fonts);
    ASSERT_TRUE(fonts.build_first(first_frame_fonts()).has_value());
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_TRUE(host.prepared.empty()) << "made while the start-up's fonts were still to come";
    const int textures_at_start = headless.textures().created();

    ASSERT_TRUE(fonts.build_aside());
    ASSERT_TRUE(frames_until([&] { return !host.prepared.empty(); })) << "no overlay made while idle";
    EXPECT_TRUE(is_idle(app->mode));
    const auto& [made, options] = host.prepared.front();
    EXPECT_TRUE(options.kept);
    ASSERT_TRUE(options.inner_size);
    EXPECT_EQ(options.inner_size->x, 1920);
    EXPECT_EQ(options.inner_size->y, 1080);
    const int textures_made_ahead = headless.textures().created();
    EXPECT_EQ(textures_made_ahead, textures_at_start + 1) << "the picture's texture";
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(host.prepared.size(), 1u) << "made once";

    host.main->focused = true;
    app->start_capture_after_delay(headless.gui(), CaptureKind::Image, false);
    EXPECT_EQ(host.prepared.size(), 1u) << "the shortcut made another window";
    run_past_deadline();
    ASSERT_TRUE(std::holds_alternative<mode::Selecting>(app->mode));
    frame();
    EXPECT_EQ(headless.textures().created(), textures_made_ahead) << "the overlay made a texture";
    ASSERT_FALSE(host.shown.empty());
    EXPECT_EQ(host.shown.front().first, made) << "the grab shows the window made ahead";
}

TEST_F(AppCaptureTest, FullScreenOnOneMonitorIsStoredAtOnce) {
    ASSERT_TRUE(have_display()) << "Xvfb did not start";
    app->settings.copy_after_capture = false;
    app->settings.open_editor_after_capture = false;
    app->settings.focus_after_capture = false;
    app->start_capture_after_delay(headless.gui(), CaptureKind::Image, true);
    run_past_deadline();
    EXPECT_TRUE(is_idle(app->mode));
    ASSERT_TRUE(app->toast);
    EXPECT_EQ(app->toast->text, "Captured") << "no clipboard copy, no \" and copied\"";
    // Written by the save worker: the picture's name appears once it is whole.
    std::size_t pictures = 0;
    EXPECT_TRUE(test_support::wait_until([&] {
        frame();
        pictures = 0;
        for (const auto& e : std::filesystem::directory_iterator(app->settings.save_dir))
            pictures += e.path().extension() == ".png";
        return pictures == 1;
    }));
    EXPECT_EQ(pictures, 1u);
    EXPECT_EQ(app->window_state, WindowState::Normal);
}

}  // namespace
}  // namespace kivo::app
