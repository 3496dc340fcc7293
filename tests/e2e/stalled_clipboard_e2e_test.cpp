// A program owning the clipboard that offers a picture and never sends it,
// changing a property of the asking window again and again meanwhile: the
// New menu and the New Image window open at once and the window keeps
// painting while the clipboard is read, Ctrl+C of a mark whose picture is
// not made says so at once, and SIGTERM ends the program whether New or a
// paste is waiting for that owner, a paste without waiting it out.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "editor/model/project.hpp"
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
    // Stopped by the end itself, not only once the end gave up waiting for it.
    EXPECT_EQ(kivo_stderr().find("quit before the pasted pictures were read"), std::string::npos)
        << "the end waited out its time for the paste before stopping it";
}

// A library picture (the bordered fixture) whose marks have no picture to
// put on the clipboard: a blur wholly right of the picture, and a line across
// it longer than the largest picture.
class StalledClipboardCopyE2e : public EditorE2eTest {
protected:
    static constexpr editor::model::P kOnTheBlur{460, 80}, kOnTheLine{200, 150};

    void SetUp() override {
        EditorE2eTest::SetUp();
        namespace fs = std::filesystem;
        using editor::model::Kind;
        fs::create_directories(save_dir() / ".kivo");
        const RgbaImage picture = bordered_fixture(kWidth, kHeight);
        save_png(picture, save_dir() / "Kivo marks.png");
        save_png(picture, save_dir() / ".kivo" / "Kivo marks.png.orig.png");
        editor::model::Project project;
        project.annotations = {
            {Kind{Kind::Blur{{430, 40}, {490, 120}}}, {0, 0, 0, 255}, 4.0f, false, 0.0f},
            {Kind{Kind::Line{{-10000, 150}, {10000, 150}}}, {255, 0, 0, 255}, 6.0f, false, 0.0f},
        };
        std::string json;
        ASSERT_TRUE(project.serialize_compact(json));
        std::ofstream(save_dir() / ".kivo" / "Kivo marks.png.json") << json;
    }

    // Opens the picture from the library, selects the mark at `on` and
    // presses Ctrl+C: the copy's notice must show while the owner has been
    // asked nothing, or is still waited for. The old copy read the clipboard
    // in the frame, and the notice showed only once it gave up waiting.
    void copy_with_the_owner_stalled(editor::model::P on) {
        ASSERT_TRUE(start_kivo());
        auto window = x11().wait_for_window("Kivo", kWindowTimeout);
        ASSERT_TRUE(window);
        window_ = *window;
        // The library's first tile opens the picture with its marks.
        click_at(x11(), window_.x + 16 + 78, window_.y + window_.height - 168 + 10 + 34 + 8 + 50);
        std::optional<PictureView> view;
        ASSERT_TRUE(test_support::wait_until(
            [&] { return (view = find_bordered_picture(x11().grab(), kWidth, canvas_area(window_))).has_value(); },
            kWindowTimeout))
            << "the picture did not open; see " << save_screenshot("not-opened");
        choose_tool("v");
        click_at(x11(), view->screen_x(on.x), view->screen_y(on.y));

        ClipboardOwner owner(display(), kStalledOwner);
        ASSERT_TRUE(owner.owns());
        x11().key("c", {"Control_L"}, kHold);
        // The notice rests above the status row, centred.
        const ScreenBox band{window_.x + window_.width / 2 - 300, window_.y + window_.height - 300, 600, 150};
        const std::filesystem::path scratch = home() / "ocr";
        std::filesystem::create_directories(scratch);
        // The notice's card, found by its fill (reading its words takes longer than it shows on a busy machine).
        std::optional<RgbaImage> shown;
        ASSERT_TRUE(test_support::wait_until(
            [&] {
                shown = x11().grab();
                const auto card = find_colour(*shown, kCard[0], kCard[1], kCard[2], band);
                return card && card->width > 150;
            },
            kWindowTimeout))
            << "no notice of the copy; see " << save_screenshot("no-copy-notice");
        EXPECT_TRUE(owner.requests() == 0 || owner.waiting())
            << "the notice showed only once the clipboard's owner was no longer waited for";
        save_png(*shown, artifacts_dir() / "copied-with-the-owner-stalled.png");
        EXPECT_TRUE(find_word(*shown, "copied", scratch, band)) << "the notice says something else";
        EXPECT_EQ(stop_kivo(), 0) << "SIGTERM did not end kivo while the clipboard's owner stalls";
    }

    // The fill of a notice's card.
    static constexpr std::uint8_t kCard[] = {36, 41, 52};
};

TEST_F(StalledClipboardCopyE2e, CtrlCOfABlurOutsideThePictureSaysSoAtOnce) { copy_with_the_owner_stalled(kOnTheBlur); }

TEST_F(StalledClipboardCopyE2e, CtrlCOfALineLongerThanTheLargestPictureSaysSoAtOnce) {
    copy_with_the_owner_stalled(kOnTheLine);
}

}  // namespace
}  // namespace kivo::e2e
