// Keys keep the meaning the keyboard's layout gives them: under QWERTZ and
// AZERTY the key labelled Z undoes (on AZERTY it sits where QWERTY has W,
// which closes the picture), and a global shortcut follows its letter when
// the layout changes. Layouts are set with setxkbmap and keys pressed with
// xdotool, which both read the server's keymap as it is now.

#include <gtest/gtest.h>

#include "editor_fixture.hpp"
#include "test_support/process.hpp"

namespace kivo::e2e {
namespace {

class KeyboardLayoutE2e : public EditorE2eTest, public ::testing::WithParamInterface<const char*> {
protected:
    test_support::ProcessResult run(const std::vector<std::string>& argv) {
        ::setenv("DISPLAY", display().c_str(), 1);
        return test_support::run_process(argv, "/dev/null", test_support::Output::Collect);
    }
    bool layout(const std::string& name) { return run({"setxkbmap", name}).status == 0; }
    bool key(const std::string& chord) { return run({"xdotool", "key", "--delay", "300", chord}).status == 0; }
    bool log_says(const std::string& text) {
        return test_support::wait_until([&] { return kivo_stderr().find(text) != std::string::npos; }, kWindowTimeout);
    }
};

TEST_P(KeyboardLayoutE2e, CtrlZUndoesAndDoesNotCloseThePicture) {
    const PictureView view = open_fixture();
    ASSERT_GT(view.zoom, 0.2);
    ASSERT_TRUE(draw_two_arrows_and_save(view)) << kivo_stderr();

    ASSERT_TRUE(layout(GetParam()));
    ASSERT_TRUE(key("ctrl+z"));
    ASSERT_TRUE(key("ctrl+s"));
    EXPECT_TRUE(saved_marks(1)) << "the key labelled Z did not undo under " << GetParam();
    // The picture is still open: a second undo and save take the last arrow.
    ASSERT_TRUE(key("ctrl+z"));
    ASSERT_TRUE(key("ctrl+s"));
    EXPECT_TRUE(saved_marks(0)) << "the picture was closed under " << GetParam();
    save_screenshot(std::string("undone-") + GetParam());
    EXPECT_EQ(stop_kivo(), 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, KeyboardLayoutE2e, ::testing::Values("de", "fr"));

// Ctrl+Alt+Z is grabbed where the layout has Z: after a switch to QWERTZ it
// is the key that moved there.
TEST_F(KeyboardLayoutE2e, AGlobalShortcutFollowsItsLetterToANewLayout) {
    seed_settings(R"({"shortcuts": {"Image": "control+alt+KeyZ"}})");
    ASSERT_TRUE(start_kivo({}, {"KIVO_LOG=kivo=debug"}));
    ASSERT_TRUE(x11().wait_for_window("Kivo", kWindowTimeout));
    ASSERT_TRUE(log_says("global shortcuts registered, 0 unavailable")) << kivo_stderr();
    ASSERT_TRUE(layout("de"));
    // The server's notice of the new layout reaches the program while
    // xdotool starts; a press before it would go to the old key.
    ASSERT_TRUE(test_support::wait_until([&] {
        key("ctrl+alt+z");
        return kivo_stderr().find("sends command 0\n") != std::string::npos;
    }, kWindowTimeout)) << kivo_stderr();
    EXPECT_EQ(stop_kivo(), 0);
}

}  // namespace
}  // namespace kivo::e2e
