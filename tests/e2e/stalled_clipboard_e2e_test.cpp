// A program owning the clipboard that offers a picture and never sends it,
// changing a property of the asking window again and again meanwhile: the
// New menu and the New Image window open at once and the window keeps
// painting while the clipboard is read, and SIGTERM ends the program whether
// New or a paste is waiting for that owner, a paste without waiting it out.

#include <gtest/gtest.h>

#include "editor_fixture.hpp"
#include "editor_screen.hpp"
#include "kivo_fixture.hpp"
#include "test_support/clipboard_owner.hpp"
#include "test_support/process.hpp"

namespace kivo::e2e {
namespace {

using test_support::ClipboardOwner;
using test_support::OwnerScript;

// Never answers, and keeps the asker's window busy for longer than any test.
const OwnerScript kStalledOwner{.answer = OwnerScript::Answer::Never, .touch_instead = true, .touch_for = 10min};

class StalledClipboardE2e : public KivoTest {
protected:
    void start(const std::vector<std::string>& environment = {}) {
        ASSERT_TRUE(start_kivo({}, environment));
        auto window = x11().wait_for_window("Kivo", kWindowTimeout);
        ASSERT_TRUE(window.has_value()) << "no window titled Kivo appeared";
        window_ = *window;
        top_bar_ = {window_.x, window_.y, window_.width, 76};
        // The top bar is drawn once its New button can be read.
        ASSERT_TRUE(test_support::wait_until([&] { return (new_button_ = find_word(x11().grab(), "New", home(), top_bar_)); },
                                             kWindowTimeout))
            << "no New button on the top bar";
    }
    // The accent-coloured size row in the middle of the window: the New Image window shows.
    bool modal_shown() {
        const RgbaImage middle =
            x11().grab(window_.x + window_.width / 2 - 160, window_.y + window_.height / 2 - 300, 320, 600);
        int accent = 0;
        for (std::size_t i = 0; i + 3 < middle.pixels.size(); i += 4)
            accent += middle.pixels[i] == 124 && middle.pixels[i + 1] == 92 && middle.pixels[i + 2] == 255;
        return accent > 2000;
    }

    TopLevel window_;
    ScreenBox top_bar_;
    std::optional<ScreenBox> new_button_;
};

TEST_F(StalledClipboardE2e, NewOpensAtOnceAndTheWindowKeepsPaintingAndEnding) {
    start();
    ClipboardOwner owner(display(), kStalledOwner);
    ASSERT_TRUE(owner.owns());

    x11().move_pointer(window_.x + window_.width / 2, window_.y + window_.height / 2);
    x11().key("n", {"Control_L"}, kHold);
    EXPECT_TRUE(test_support::wait_until([&] { return modal_shown(); }, kWindowTimeout))
        << "Ctrl+N showed no New Image window while the clipboard's owner stalls";
    EXPECT_TRUE(test_support::wait_until([&] { return owner.requests() > 0; }))
        << "New did not ask the clipboard's owner for its picture";
    save_screenshot("new-image-window");
    x11().key("Escape", {}, kHold);
    EXPECT_TRUE(test_support::wait_until([&] { return !modal_shown(); }, kWindowTimeout))
        << "Escape did not close the New Image window while the clipboard's owner stalls";

    // The New menu opens under its button, and the window answers the pointer over it.
    const ScreenBox under_new{new_button_->x - 20, window_.y + 70, 260, 240};
    EXPECT_TRUE(act_and_see_change(x11(), under_new, [&] { click_at(x11(), new_button_->centre_x(), new_button_->centre_y()); }))
        << "the New menu did not open while the clipboard's owner stalls";
    save_screenshot("new-menu");
    EXPECT_TRUE(act_and_see_change(x11(), under_new, [&] { x11().move_pointer(new_button_->x + 20, window_.y + 150); }))
        << "the New menu did not follow the pointer";
    // Its words read once the fonts they need are built (the end waits for a build under way).
    EXPECT_TRUE(test_support::wait_until([&] { return find_word(x11().grab(), "Laptop", home(), under_new).has_value(); },
                                         kWindowTimeout))
        << "the New menu shows no sizes";
    EXPECT_EQ(stop_kivo(), 0) << "SIGTERM did not end kivo while the clipboard's owner stalls";
}

// The owner never answers and keeps the asking window busy, so only the
// program's own end can stop the wait; the old code waited out its patience
// first and ended as if the owner had gone silent.
TEST_F(StalledClipboardE2e, SigtermEndsAPasteWaitingForTheOwnerAtOnce) {
    start({"KIVO_LOG=kivo::app=debug"});
    ClipboardOwner owner(display(), kStalledOwner);
    ASSERT_TRUE(owner.owns());
    x11().move_pointer(window_.x + window_.width / 2, window_.y + window_.height / 2);
    x11().key("v", {"Control_L"}, kHold);
    ASSERT_TRUE(test_support::wait_until([&] { return owner.requests() > 0; }, kWindowTimeout))
        << "the paste did not ask the clipboard's owner for its picture";
    EXPECT_EQ(stop_kivo(), 0) << "SIGTERM did not end kivo while a paste waits for the clipboard's owner";
    EXPECT_NE(kivo_stderr().find("paste stopped before the clipboard's owner sent its picture"), std::string::npos)
        << "the paste was not stopped by the program's end but ran out its wait";
}

}  // namespace
}  // namespace kivo::e2e
