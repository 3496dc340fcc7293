// The New Image window in the real program: Ctrl+N shows it inside the main
// window over a dimmed backdrop, not as a window of its own, and Escape or a
// click outside it closes it without making a picture.

#include <gtest/gtest.h>

#include "editor_fixture.hpp"
#include "kivo_fixture.hpp"
#include "test_support/process.hpp"

namespace kivo::e2e {
namespace {

using namespace std::chrono_literals;


// The modal's selected size row is the only large patch of the accent
// colour in the middle of the window.
bool modal_shown(X11Client& x11, const TopLevel& window) {
    const RgbaImage middle = x11.grab(window.x + window.width / 2 - 160, window.y + window.height / 2 - 300, 320, 600);
    int accent = 0;
    for (std::size_t i = 0; i + 3 < middle.pixels.size(); i += 4)
        accent += middle.pixels[i] == 124 && middle.pixels[i + 1] == 92 && middle.pixels[i + 2] == 255;
    return accent > 2000;
}

class NewImageE2e : public KivoTest {
protected:
    bool modal_shown() { return e2e::modal_shown(x11(), window_); }
    // A pixel of the main window far from the modal: the window's bottom-left.
    int spot_x() const { return window_.x + 24; }
    int spot_y() const { return window_.y + window_.height - 24; }
    int spot_brightness() {
        const RgbaImage p = x11().grab(spot_x(), spot_y(), 1, 1);
        return p.empty() ? -1 : p.pixels[0] + p.pixels[1] + p.pixels[2];
    }
    bool open_with_ctrl_n() {
        x11().move_pointer(window_.x + window_.width / 2, window_.y + window_.height / 2);
        x11().key("n", {"Control_L"}, kHold);
        return test_support::wait_until([&] { return modal_shown(); }, kWindowTimeout);
    }

    TopLevel window_;
};

TEST_F(NewImageE2e, CtrlNShowsAModalOverTheDimmedWindowThatEscapeOrAClickOutsideCloses) {
    ASSERT_TRUE(start_kivo());
    auto window = x11().wait_for_window("Kivo", kWindowTimeout);
    ASSERT_TRUE(window.has_value()) << "no window titled Kivo appeared";
    window_ = *window;
    ASSERT_TRUE(test_support::wait_until([&] { return spot_brightness() > 0; })) << "the window is not drawn";
    const int plain = spot_brightness();
    const auto shown_windows = [&] {
        std::string titles;
        for (const TopLevel& w : x11().top_levels())
            if (w.viewable) titles += "\"" + w.title + "\" ";
        return titles;
    };
    const std::string windows = shown_windows();
    ASSERT_FALSE(modal_shown());

    ASSERT_TRUE(open_with_ctrl_n()) << "Ctrl+N showed no New Image window";
    EXPECT_TRUE(test_support::wait_until([&] { return spot_brightness() * 10 < plain * 6; }))
        << "the window under the modal is not dimmed: " << plain << " then " << spot_brightness();
    save_screenshot("modal");
    EXPECT_EQ(shown_windows(), windows) << "the New Image window is a window of its own";

    x11().key("Escape", {}, kHold);
    EXPECT_TRUE(test_support::wait_until([&] { return !modal_shown() && spot_brightness() == plain; }))
        << "Escape left the New Image window open";
    save_screenshot("after-escape");

    ASSERT_TRUE(open_with_ctrl_n()) << "Ctrl+N showed no New Image window the second time";
    x11().click(spot_x(), spot_y());
    EXPECT_TRUE(test_support::wait_until([&] { return !modal_shown() && spot_brightness() == plain; }))
        << "a click outside left the New Image window open";
    save_screenshot("after-click-outside");

    EXPECT_TRUE(captures().empty()) << "closing the New Image window made a picture";
    EXPECT_EQ(stop_kivo(), 0);
}

// The editor's top bar and its menus at the window's first size and at its
// smallest (a screen whose work area leaves the window 1360 × 840 or
// 1300 × 640): one click moves from the open Resize menu to the Rotate menu,
// and the New Image modal fits. The screenshots are kept for a person to look at.
class TopBarMenusE2e : public EditorE2eTest, public ::testing::WithParamInterface<std::string> {
protected:
    std::string screen() const override { return GetParam(); }

    std::optional<ScreenBox> word(const std::string& text, std::optional<ScreenBox> within) {
        std::optional<ScreenBox> box;
        test_support::wait_until([&] { return (box = find_word(x11().grab(), text, home(), within)); }, 20s);
        return box;
    }
};

TEST_P(TopBarMenusE2e, OneClickMovesBetweenMenusAndTheModalFits) {
    open_fixture();
    const ScreenBox bar{window_.x, window_.y, window_.width, 76};
    save_screenshot("top-bar");

    const auto resize = word("Resize", bar);
    const auto rotate = word("Rotate", bar);
    ASSERT_TRUE(resize && rotate) << "Resize and Rotate are not on the top bar";
    const ScreenBox under_resize{resize->x - 20, window_.y + 70, 200, 120};
    EXPECT_TRUE(act_and_see_change(x11(), under_resize, [&] { click_at(x11(), resize->centre_x(), resize->centre_y()); }))
        << "the Resize menu did not open";
    save_screenshot("resize-menu");

    click_at(x11(), rotate->centre_x(), rotate->centre_y());
    const ScreenBox below{window_.x + window_.width / 2, window_.y + 70, window_.width / 2, 200};
    EXPECT_TRUE(word("clockwise", below)) << "one click on Rotate did not open its menu";
    save_screenshot("rotate-menu");
    x11().key("Escape", {}, kHold);

    x11().move_pointer(window_.x + window_.width / 2, window_.y + window_.height / 2);
    x11().key("n", {"Control_L"}, kHold);
    EXPECT_TRUE(test_support::wait_until([&] { return modal_shown(x11(), window_); }))
        << "Ctrl+N showed no New Image window";
    save_screenshot("new-image-modal");
    EXPECT_EQ(stop_kivo(), 0);
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, TopBarMenusE2e, ::testing::Values("1920x1080x24", "1300x720x24"),
                         [](const auto& info) { return info.index == 0 ? std::string("First") : std::string("Smallest"); });

}  // namespace
}  // namespace kivo::e2e
