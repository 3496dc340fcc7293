// The picture editor's side panel in the real program at the window's first
// size on a large screen and at its smallest: an arrow drawn and selected,
// then the panel wheeled to its end, where the rotation row and the delete
// button show whole. The screenshots are kept for a person to look at.

#include <gtest/gtest.h>

#include "editor_fixture.hpp"
#include "test_support/process.hpp"

namespace kivo::e2e {
namespace {

struct Size {
    const char* name;
    const char* screen;  // the private server's screen
    int width, height;   // the window it gives kivo
};

class EditorPanelSizes : public EditorE2eTest, public ::testing::WithParamInterface<Size> {
protected:
    std::string screen() const override { return GetParam().screen; }

    // The whole side panel: between the top bar and the library strip.
    ScreenBox side_panel() const {
        return {window_.x + window_.width - 256, window_.y + 76, 256, window_.height - 76 - 168};
    }
    std::optional<ScreenBox> word(const std::string& text, const ScreenBox& within) {
        return find_word(x11().grab(), text, home(), within);
    }
};

TEST_P(EditorPanelSizes, ASelectedArrowsRowsScrollIntoViewWhole) {
    const PictureView view = open_fixture();
    ASSERT_GT(view.zoom, 0.1);
    EXPECT_EQ(window_.width, GetParam().width);
    EXPECT_EQ(window_.height, GetParam().height);

    // A new editor draws arrows; the one drawn stays selected, as it does under Select.
    drag(x11(), view.screen_x(60), view.screen_y(60), view.screen_x(300), view.screen_y(200));
    save();
    ASSERT_TRUE(saved_marks(1)) << kivo_stderr();
    choose_tool("v");
    const ScreenBox panel = side_panel();
    save_screenshot("selected-arrow");

    // At both sizes the selected arrow's rows reach below the panel. The
    // pointer rests over it; then ten notches of the wheel, more than its
    // length needs, and the panel, once it has moved, holding still. A busy
    // program may take a while to move it: stillness before that proves nothing.
    x11().move_pointer(panel.centre_x(), panel.centre_y());
    const auto settled = [&](const RgbaImage* other_than) {
        RgbaImage last;
        auto since = std::chrono::steady_clock::now();
        test_support::wait_until(
            [&] {
                RgbaImage now = x11().grab(panel.x, panel.y, panel.width, panel.height);
                if (now != last) last = std::move(now), since = std::chrono::steady_clock::now();
                return (!other_than || last != *other_than) && std::chrono::steady_clock::now() - since > kSettle;
            },
            kWindowTimeout);
        return last;
    };
    const RgbaImage unscrolled = settled(nullptr);
    for (int notch = 0; notch < 10; ++notch) x11().click(panel.centre_x(), panel.centre_y(), 5);
    EXPECT_TRUE(settled(&unscrolled) != unscrolled) << "the panel did not scroll";
    save_screenshot("selected-arrow-scrolled");
    const auto rotation = word("Rotation", panel);
    ASSERT_TRUE(rotation) << "the rotation row does not show";
    EXPECT_GE(rotation->y, panel.y);
    EXPECT_LE(rotation->x + rotation->width, panel.x + 256 - 18);
    // The delete button, the last row, by its icon and word in the danger
    // colour: the 34-point button around them ends above the bottom margin.
    const auto del = find_colour(x11().grab(), 255, 84, 104, panel);
    ASSERT_TRUE(del) << "the delete button does not show";
    EXPECT_GT(del->y, rotation->y);
    EXPECT_LE(del->y + del->height + 8, panel.y + panel.height - 18 + 1);
    EXPECT_EQ(stop_kivo(), 0);
}

INSTANTIATE_TEST_SUITE_P(Windows, EditorPanelSizes,
                         ::testing::Values(Size{"first", "1920x1080x24", 1360, 840},
                                           Size{"smallest", "1300x720x24", 1300, 640}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kivo::e2e
