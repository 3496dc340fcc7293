// Guide recording end to end: the real kivo records a region over a window
// of coloured targets while XTest clicks, types and presses shortcuts; the
// saved guide is then read back, picture by picture.

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "core/image_codecs.hpp"
#include "guide/editable_copy.hpp"
#include "guide_recording_fixture.hpp"
#include "test_support/keyboard_grabber.hpp"
#include "test_support/process.hpp"

namespace kivo::e2e {
namespace {

namespace fs = std::filesystem;
using test_support::KeyboardGrabber;
using test_support::wait_until;

TEST_F(GuideRecordingTest, ClicksTypingAndKeysBecomeTheSavedGuidesSteps) {
    start({"KIVO_LOG=trace"});
    ASSERT_FALSE(HasFatalFailure());
    start_recording();
    ASSERT_FALSE(HasFatalFailure());
    for (int i = 0; i < 3; ++i) click_target(i);
    for (const char* letter : {"q", "u", "o", "k", "k", "a"}) type_key(letter);
    type_key("Return");
    type_key("Return");
    type_key("v", kCtrl);
    type_key("v", kCtrl);
    type_key("v", kCtrl, 1000ms);  // held: its repeats are no steps
    ASSERT_TRUE(counter_moved());
    save_screenshot("steps-recorded");
    stop_and_wait_for_page();
    ASSERT_FALSE(HasFatalFailure());
    save_screenshot("guide-opened");

    const fs::path page = pages().front();
    const auto guide = read_guide(page);
    ASSERT_TRUE(guide);
    EXPECT_EQ(step_titles(*guide), (std::vector<std::string>{"Click here", "Click here", "Click here",
                                                "Type \u201cquokka\u201d and press Enter", "Press Enter",
                                                "Press Ctrl+V", "Press Ctrl+V", "Press Ctrl+V"}));
    ASSERT_GE(guide->steps.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const guide::StepFile& step = guide->steps[std::size_t(i)];
        ASSERT_TRUE(step.marker);
        const auto picture = decode_image_file(guide::editable_copy_dir(page) / step.shot);
        ASSERT_TRUE(picture);
        save_png(*picture, artifacts_dir() / ("step-" + std::to_string(i + 1) + ".png"));
        const int x = int((*step.marker)[0] * float(picture->width));
        const int y = int((*step.marker)[1] * float(picture->height));
        // Most of the box around the marker is the clicked target's colour.
        EXPECT_GT(pixels_of(*picture, x, y, 16, kTargetColours[std::size_t(i)]), 33 * 33 / 2)
            << "marker at " << x << ", " << y;
    }
    EXPECT_EQ(kivo_stderr().find("quokka"), std::string::npos) << "typed text reached the log";
    EXPECT_NE(kivo_stderr().find(" debug "), std::string::npos) << "the log was not at its most detailed";
    EXPECT_EQ(stop_kivo(), 0);
}

TEST_F(GuideRecordingTest, TypingIntoAnotherWindowIsNoStep) {
    start();
    ASSERT_FALSE(HasFatalFailure());
    // A second window beside the region, where a password is typed.
    const unsigned long other = desk_->show_pattern_window(1000, 150, 400, 240, "Login");
    start_recording();
    ASSERT_FALSE(HasFatalFailure());
    const auto type_line = [&](const std::string& text) {
        type_text(text);
        type_key("Return");
    };

    // Clicked outside the region: the keys go to the other window.
    click_target(0);
    desk_->click(1200, 270);
    type_line("secretpw");
    // Clicked in the region, then the keys moved to the other window (as a
    // window manager moves them) and back: dropped until the next click.
    click_target(1);
    x11().focus(other);
    type_line("hunter");
    x11().focus(targets_window_);
    type_line("later");
    // Clicked in the region with the keys on its window: typing counts.
    click_target(2);
    type_line("ok");
    ASSERT_TRUE(counter_moved());
    save_screenshot("typed-elsewhere");
    stop_and_wait_for_page();
    ASSERT_FALSE(HasFatalFailure());

    expect_guide({"Click here", "Click here", "Click here", "Type \u201cok\u201d and press Enter"},
                 {"secretpw", "hunter", "later"});
    EXPECT_EQ(stop_kivo(), 0);
}

TEST_F(GuideRecordingTest, KeysTakenByAnotherProgramsKeyboardGrabAreNoStep) {
    start();
    ASSERT_FALSE(HasFatalFailure());
    start_recording();
    ASSERT_FALSE(HasFatalFailure());
    click_target(0);
    // The click is in, so its window is watched before the grab comes.
    ASSERT_TRUE(counter_moved());
    type_text("visible");
    KeyboardGrabber grabber(KeyboardGrabber::Kind::CoreOnRoot, display());
    ASSERT_TRUE(grabber.grab());
    type_text("lockpw");
    type_key("Return");
    click_target(1);
    grabber.release();
    type_text("after");
    type_key("Return");
    stop_and_wait_for_page();
    ASSERT_FALSE(HasFatalFailure());

    expect_guide({"Click here", "Type \u201cvisible\u201d", "Click here", "Type \u201cafter\u201d and press Enter"},
                 {"lockpw"});
    EXPECT_EQ(stop_kivo(), 0);
}

// A password prompt grabs the keyboard while the pointer is away from the
// region; then a click in the region, where openbox gives the clicked window
// the focus. The keys still go to the grab until it lets go.
class GuideRecordingUnderAnEarlierGrab : public GuideRecordingTest,
                                         public ::testing::WithParamInterface<KeyboardGrabber::Kind> {};

TEST_P(GuideRecordingUnderAnEarlierGrab, KeysTypedIntoTheGrabAreNoStep) {
    ASSERT_TRUE(start_window_manager());
    start();
    ASSERT_FALSE(HasFatalFailure());
    start_recording();
    ASSERT_FALSE(HasFatalFailure());
    desk_->click(1400, 500);  // the desktop, right of the region
    KeyboardGrabber grabber(GetParam(), display());
    ASSERT_TRUE(grabber.grab());
    const auto [x, y] = target_centre(0);
    desk_->click(x, y);
    ASSERT_TRUE(counter_moved());
    type_text("lockeight");
    type_key("Return");
    grabber.release();
    type_text("after");
    type_key("Return");
    save_screenshot("typed-after-the-grab");
    stop_and_wait_for_page();
    ASSERT_FALSE(HasFatalFailure());

    expect_guide({"Click here", "Type \u201cafter\u201d and press Enter"}, {"lockeight"});
    EXPECT_EQ(stop_kivo(), 0);
}

INSTANTIATE_TEST_SUITE_P(Grabs, GuideRecordingUnderAnEarlierGrab,
                         ::testing::Values(KeyboardGrabber::Kind::CoreOnOwnWindow,
                                           KeyboardGrabber::Kind::XInput2OnOwnWindow),
                         [](const auto& info) { return std::string(kind_name(info.param)); });

// Under a layout without Latin letters a key is named by its place, as the
// global shortcuts and Settings know it, and the guide's own shortcut still
// makes no step. setxkbmap sets the layout; xdotool presses keys by the
// server's keymap as it is now.
TEST_F(GuideRecordingTest, OnACyrillicLayoutKeysAreNamedByTheirPlace) {
    const auto run = [&](const std::vector<std::string>& argv) {
        ::setenv("DISPLAY", display().c_str(), 1);
        return test_support::run_process(argv, "/dev/null", test_support::Output::Collect).status == 0;
    };
    start();
    ASSERT_FALSE(HasFatalFailure());
    start_recording();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(run({"setxkbmap", "ru"}));
    click_target(0);
    ASSERT_TRUE(counter_moved());
    // The keys where a US keyboard has C, then G: Ctrl+C, and the guide's
    // own Ctrl+Alt+G, which ends the recording.
    ASSERT_TRUE(run({"xdotool", "key", "--delay", "300", "ctrl+Cyrillic_es"}));
    ASSERT_TRUE(run({"xdotool", "key", "--delay", "300", "ctrl+alt+Cyrillic_pe"}));
    ASSERT_TRUE(main_window_back()) << "the recording did not stop";
    ASSERT_TRUE(wait_until([&] { return pages().size() == 1; }, 60s)) << kivo_stderr();

    const auto guide = read_guide(pages().front());
    ASSERT_TRUE(guide);
    EXPECT_EQ(step_titles(*guide), (std::vector<std::string>{"Click here", "Press Ctrl+C"}));
    EXPECT_EQ(stop_kivo(), 0);
}

TEST_F(GuideRecordingTest, DiscardSavesNothing) {
    start();
    ASSERT_FALSE(HasFatalFailure());
    start_recording();
    ASSERT_FALSE(HasFatalFailure());
    click_target(0);
    ASSERT_TRUE(counter_moved());
    const auto b = bar();
    ASSERT_TRUE(b);
    // Discard stands left of Stop at the bar's right end.
    desk_->click(b->x + 340 - 14 - 34 - 8 - 17, b->y + 26);
    ASSERT_TRUE(main_window_back());
    save_screenshot("discarded");
    EXPECT_TRUE(pages().empty());
    EXPECT_FALSE(fs::exists(save_dir() / ".kivo") && !fs::is_empty(save_dir() / ".kivo"));
    EXPECT_EQ(stop_kivo(), 0);
    EXPECT_TRUE(pages().empty());
}

TEST_F(GuideRecordingTest, QuittingWhileRecordingWritesTheGuide) {
    start();
    ASSERT_FALSE(HasFatalFailure());
    start_recording();
    ASSERT_FALSE(HasFatalFailure());
    click_target(1);
    ASSERT_TRUE(counter_moved());
    EXPECT_EQ(stop_kivo(), 0);
    const auto found = pages();
    ASSERT_EQ(found.size(), 1u);
    const auto guide = read_guide(found.front());
    ASSERT_TRUE(guide);
    ASSERT_EQ(guide->steps.size(), 1u);
    EXPECT_EQ(guide->steps[0].title, "Click here");
}

}  // namespace
}  // namespace kivo::e2e
