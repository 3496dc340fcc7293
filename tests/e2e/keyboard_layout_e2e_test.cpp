// Keys keep the meaning the keyboard's layout gives them: under QWERTZ and
// AZERTY the key labelled Z undoes (on AZERTY it sits where QWERTY has W,
// which closes the picture), under a Cyrillic layout the tool letters are the
// keys at their Latin places, and a global shortcut follows its letter when
// the layout changes. Layouts are set with setxkbmap, and keys pressed with
// the server's keymap as it is now.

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
    // A key pressed and let go at once: one held on a busy machine would
    // repeat, and a second undo takes the other arrow too.
    void key(const std::string& keysym, const std::vector<std::string>& modifiers = {}) {
        x11().tap(keysym, modifiers);
    }
    bool log_says(const std::string& text) {
        return test_support::wait_until([&] { return kivo_stderr().find(text) != std::string::npos; }, kWindowTimeout);
    }
};

TEST_P(KeyboardLayoutE2e, CtrlZUndoesAndDoesNotCloseThePicture) {
    const PictureView view = open_fixture();
    ASSERT_GT(view.zoom, 0.2);
    ASSERT_TRUE(draw_two_arrows_and_save(view)) << kivo_stderr();

    ASSERT_TRUE(layout(GetParam()));
    key("z", {"Control_L"});
    key("s", {"Control_L"});
    EXPECT_TRUE(saved_marks(1)) << "the key labelled Z did not undo under " << GetParam();
    // The picture is still open: a second undo and save take the last arrow.
    key("z", {"Control_L"});
    key("s", {"Control_L"});
    EXPECT_TRUE(saved_marks(0)) << "the picture was closed under " << GetParam();
    save_screenshot(std::string("undone-") + GetParam());
    EXPECT_EQ(stop_kivo(), 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, KeyboardLayoutE2e, ::testing::Values("de", "fr"));

// Under Russian the keys labelled T, A and B type е, ф and и, and pick the
// Text, Arrow and Blur tools all the same; a text mark still takes the
// Cyrillic letters typed into it, and none of them picks a tool.
TEST_F(KeyboardLayoutE2e, ToolLettersPickToolsUnderACyrillicLayout) {
    using editor::model::Kind;
    const PictureView view = open_fixture();
    ASSERT_GT(view.zoom, 0.2);
    ASSERT_TRUE(layout("ru"));
    const auto save_ru = [&] { key("Cyrillic_yeru", {"Control_L"}); };  // the key labelled S

    EXPECT_TRUE(act_and_see_change(x11(), tools_panel(), [&] { key("Cyrillic_ie"); }))
        << "the key labelled T picked no tool";
    save_screenshot("ru-text-tool");
    const ScreenBox text_area{view.screen_x(70), view.screen_y(230), int(160 * view.zoom), int(40 * view.zoom)};
    ASSERT_TRUE(act_and_see_change(x11(), text_area, [&] { click_at(x11(), view.screen_x(80), view.screen_y(240)); }));
    ASSERT_EQ(run({"xdotool", "type", "--delay", "120", "привет"}).status, 0);
    save_screenshot("ru-text-typed");
    key("Escape");
    save_ru();
    ASSERT_TRUE(saved_marks(1)) << kivo_stderr();
    // The letters show on the canvas in the mark's red, once the atlas with
    // them is in: it is built behind everything else, so on a busy machine
    // well after the keys.
    EXPECT_TRUE(test_support::wait_until([&] {
        return find_colour(x11().grab(), 0xEB, 0x3B, 0x34, text_area).has_value();
    }, kWindowTimeout)) << "the typed letters do not show";
    save_screenshot("ru-text-finished");
    const auto with_text = *project();
    const auto* text = with_text.annotations[0].kind.get<Kind::Text>();
    ASSERT_NE(text, nullptr) << "the click made no text mark: the Text tool was not chosen";
    EXPECT_EQ(text->text, "привет");

    EXPECT_TRUE(act_and_see_change(x11(), tools_panel(), [&] { key("Cyrillic_ef"); }))
        << "the key labelled A picked no tool";
    drag(x11(), view.screen_x(40), view.screen_y(40), view.screen_x(200), view.screen_y(120));
    EXPECT_TRUE(act_and_see_change(x11(), tools_panel(), [&] { key("Cyrillic_i"); }))
        << "the key labelled B picked no tool";
    drag(x11(), view.screen_x(220), view.screen_y(60), view.screen_x(360), view.screen_y(160));
    save_screenshot("ru-arrow-and-blur");
    save_ru();
    ASSERT_TRUE(saved_marks(3)) << kivo_stderr();
    const auto marks = *project();
    EXPECT_NE(marks.annotations[1].kind.get<Kind::Arrow>(), nullptr) << "the key labelled A did not pick the Arrow";
    EXPECT_NE(marks.annotations[2].kind.get<Kind::Blur>(), nullptr) << "the key labelled B did not pick the Blur";
    EXPECT_EQ(stop_kivo(), 0);
}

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
        key("z", {"Control_L", "Alt_L"});
        return kivo_stderr().find("sends command 0\n") != std::string::npos;
    }, kWindowTimeout)) << kivo_stderr();
    EXPECT_EQ(stop_kivo(), 0);
}

}  // namespace
}  // namespace kivo::e2e
