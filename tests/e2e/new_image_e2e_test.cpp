// The New Image window in the real program: Ctrl+N shows it inside the main
// window over a dimmed backdrop, not as a window of its own, and Escape or a
// click outside it closes it without making a picture.

#include <gtest/gtest.h>

#include "kivo_fixture.hpp"
#include "test_support/process.hpp"

namespace kivo::e2e {
namespace {

using namespace std::chrono_literals;

// Long enough for a frame of a sanitizer build on a busy machine to see a key down.
constexpr auto kHold = 400ms;

class NewImageE2e : public KivoTest {
protected:
    // The selected size row is the only large patch of the accent colour in
    // the middle of the window.
    bool modal_shown() {
        const RgbaImage middle = x11().grab(window_.x + window_.width / 2 - 160, window_.y + window_.height / 2 - 300,
                                            320, 600);
        int accent = 0;
        for (std::size_t i = 0; i + 3 < middle.pixels.size(); i += 4)
            accent += middle.pixels[i] == 124 && middle.pixels[i + 1] == 92 && middle.pixels[i + 2] == 255;
        return accent > 2000;
    }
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

}  // namespace
}  // namespace kivo::e2e
