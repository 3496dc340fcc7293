// Keys the way xdotool sends them, under a real window manager and with every
// frame slow (300 ms, a busy machine): a chord pressed and released within
// milliseconds acts once, and text typed at once after the click that makes
// a text mark goes into it.

#include <gtest/gtest.h>

#include "editor_fixture.hpp"
#include "test_support/process.hpp"

namespace kivo::e2e {
namespace {

namespace fs = std::filesystem;
using editor::model::Kind;

class EditorInputE2e : public EditorE2eTest {
protected:
    void SetUp() override {
        EditorE2eTest::SetUp();
        ASSERT_TRUE(start_window_manager());
    }

    // xdotool (its default 12 ms between events) or xclip on the test's display.
    test_support::ProcessResult run(const std::vector<std::string>& argv,
                                    test_support::Output output = test_support::Output::Collect) {
        ::setenv("DISPLAY", display().c_str(), 1);
        return test_support::run_process(argv, "/dev/null", output);
    }

    // Waits until the screen has held still for a while: no animation runs
    // and the program sleeps, so that the next key wakes it and its first
    // frame starts at once, before the rest of the chord arrives.
    bool wait_until_still() {
        RgbaImage last;
        auto since = std::chrono::steady_clock::now();
        return test_support::wait_until(
            [&] {
                RgbaImage now = x11().grab();
                if (now.pixels != last.pixels) last = std::move(now), since = std::chrono::steady_clock::now();
                return std::chrono::steady_clock::now() - since > kSettle;
            },
            kWindowTimeout);
    }
};

TEST_F(EditorInputE2e, QuickChordsUndoPasteAndTypeOnceUnderAWindowManager) {
    const PictureView view = open_fixture({"KIVO_FRAME_DELAY_MS=300"});
    ASSERT_GT(view.zoom, 0.2);

    // Two arrows.
    ASSERT_TRUE(draw_two_arrows_and_save(view)) << kivo_stderr();
    const auto drawn = *project();

    // Ctrl+Z undoes exactly the last one.
    ASSERT_TRUE(wait_until_still());
    ASSERT_EQ(run({"xdotool", "key", "ctrl+z"}).status, 0);
    save();
    ASSERT_TRUE(saved_marks(1)) << "Ctrl+Z from xdotool was not seen";
    EXPECT_EQ(project()->annotations[0], drawn.annotations[0]);
    save_screenshot("undone");

    // Ctrl+V pastes the clipboard's picture.
    const fs::path copied = home() / "copied.png";
    save_png(RgbaImage::filled(40, 30, 0xFF2020E0), copied);
    run({"xclip", "-selection", "clipboard", "-t", "image/png", "-i", copied.string()}, test_support::Output::Discard);
    ASSERT_TRUE(test_support::wait_until([&] {
        return run({"xclip", "-selection", "clipboard", "-o", "-t", "TARGETS"}).out.find("image/png") !=
               std::string::npos;
    }));
    ASSERT_TRUE(wait_until_still());
    ASSERT_EQ(run({"xdotool", "key", "ctrl+v"}).status, 0);
    save();
    ASSERT_TRUE(saved_marks(2)) << "Ctrl+V from xdotool was not seen";
    const auto with_paste = *project();
    const auto* pasted = with_paste.annotations[1].kind.get<Kind::Image>();
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->w, 40);
    EXPECT_EQ(pasted->h, 30);
    save_screenshot("pasted");

    // A click with the Text tool and the typing after it, in one go.
    choose_tool("t");
    ASSERT_EQ(run({"xdotool", "mousemove", std::to_string(view.screen_x(80)), std::to_string(view.screen_y(240)),
                   "click", "1", "type", "Hello"})
                  .status,
              0);
    x11().key("Escape", {}, kHold);
    save();
    ASSERT_TRUE(saved_marks(3)) << kivo_stderr();
    save_screenshot("typed");
    const auto with_text = *project();
    const auto* text = with_text.annotations[2].kind.get<Kind::Text>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, "Hello");

    EXPECT_EQ(stop_kivo(), 0);
}

}  // namespace
}  // namespace kivo::e2e
