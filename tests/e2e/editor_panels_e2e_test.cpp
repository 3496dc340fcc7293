// The picture editor's panels and menus in the real program: a colour and a
// tool chosen with the pointer, an export through the desktop's save dialog,
// a resize, and new blank pictures, one of them sized by the clipboard.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <regex>
#include <thread>

#include "editor_fixture.hpp"
#include "test_support/files.hpp"
#include "test_support/process.hpp"

namespace kivo::e2e {
namespace {

namespace fs = std::filesystem;
using editor::model::Kind;

class EditorPanelsE2e : public EditorE2eTest {
protected:
    // The centre of a palette button: four to a row of 46 points with 8
    // between, under the panel's "Tools" label. The palette's top is where
    // the first button's outline starts.
    std::optional<ScreenBox> palette_button(int index) {
        const ScreenBox panel = tools_panel();
        const int left = panel.x + 18;
        const RgbaImage column = x11().grab(left + 23, panel.y, 1, panel.height);
        for (std::uint32_t y = 0; y < column.height; ++y) {
            const std::uint8_t* p = column.at(0, y);
            if (p[0] == 34 && p[1] == 39 && p[2] == 48)
                return ScreenBox{left + (index % 4) * 54, panel.y + int(y) + (index / 4) * 54, 46, 46};
        }
        return std::nullopt;
    }

    void SetUp() override {
        EditorE2eTest::SetUp();
        // Tesseract runs one thread: many at once would only crowd a busy machine.
        ::setenv("OMP_THREAD_LIMIT", "1", 1);
    }

    // The top bar, and where a menu hanging from `button` shows: under it,
    // starting up to `reach` points to its left. Tesseract reads a menu best
    // without the picture beside it.
    ScreenBox top_bar() const { return {window_.x, window_.y, window_.width, 76}; }
    static ScreenBox under(const ScreenBox& button, int reach) {
        return {button.x - reach, button.y + button.height, reach + 320, 400};
    }

    std::optional<ScreenBox> word_on_screen(const std::string& word, std::optional<ScreenBox> within = std::nullopt) {
        std::optional<ScreenBox> box;
        test_support::wait_until([&] { return (box = find_word(x11().grab(), word, home(), within)); },
                                 std::chrono::seconds(30));
        if (!box) save_screenshot("not-found-" + word);
        return box;
    }

    // Clicks the word where tesseract reads it on the screen.
    bool click_word(const std::string& word, std::optional<ScreenBox> within = std::nullopt) {
        const auto box = word_on_screen(word, within);
        if (box) click_at(x11(), box->centre_x(), box->centre_y());
        return box.has_value();
    }

    test_support::ProcessResult run(const std::vector<std::string>& argv,
                                    test_support::Output output = test_support::Output::Collect) {
        ::setenv("DISPLAY", display().c_str(), 1);
        return test_support::run_process(argv, "/dev/null", output);
    }
};

TEST_F(EditorPanelsE2e, BlueShapeExportedAsPdfThenResizedByHalf) {
    const PictureView view = open_fixture();
    ASSERT_GT(view.zoom, 0.2);

    // Shape from the palette, blue from the swatches, then a drag.
    const auto shape = palette_button(4);
    ASSERT_TRUE(shape);
    ASSERT_TRUE(act_and_see_change(x11(), tools_panel(), [&] { click_at(x11(), shape->centre_x(), shape->centre_y()); }));
    const auto blue = find_colour(x11().grab(), 0x1E, 0x88, 0xE5, tools_panel());
    ASSERT_TRUE(blue);
    ASSERT_TRUE(act_and_see_change(x11(), tools_panel(), [&] { click_at(x11(), blue->centre_x(), blue->centre_y()); }));
    drag(x11(), view.screen_x(60), view.screen_y(50), view.screen_x(260), view.screen_y(200));
    save();
    ASSERT_TRUE(saved_marks(1)) << kivo_stderr();
    save_screenshot("blue-rectangle");
    const auto drawn = *project();
    const auto* rect = drawn.annotations[0].kind.get<Kind::Rect>();
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(drawn.annotations[0].color, (editor::model::Rgba{0x1E, 0x88, 0xE5, 255}));

    // Export as PDF, answering the desktop's save dialog from the keyboard.
    const auto export_button = word_on_screen("Export", top_bar());
    ASSERT_TRUE(export_button);
    click_at(x11(), export_button->centre_x(), export_button->centre_y());
    const auto export_menu = word_on_screen("PDF", under(*export_button, 200));
    ASSERT_TRUE(export_menu);
    const auto before = x11().top_levels();
    click_at(x11(), export_menu->centre_x(), export_menu->centre_y());
    std::optional<TopLevel> dialog;
    ASSERT_TRUE(test_support::wait_until(
        [&] {
            for (const TopLevel& w : x11().top_levels())
                if (w.viewable && w.title != "Kivo" && w.width > 200) return (dialog = w).has_value();
            return false;
        },
        kWindowTimeout));
    // It says what it does, stays above the main window and starts in the
    // capture folder: a bare name lands there.
    EXPECT_EQ(dialog->title, "Export picture");
    const auto main_window = x11().wait_for_window("Kivo", kWindowTimeout);
    ASSERT_TRUE(main_window);
    EXPECT_EQ(x11().transient_for(dialog->id), main_window->id);
    x11().focus(dialog->id);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    save_screenshot("save-dialog");
    const fs::path pdf = save_dir() / "exported.pdf";
    x11().tap("a", {"Control_L"});
    x11().type(pdf.filename().string());
    x11().tap("Return");
    ASSERT_TRUE(test_support::wait_until([&] { return fs::exists(pdf); }, kWindowTimeout)) << kivo_stderr();
    std::string info;
    ASSERT_TRUE(test_support::wait_until([&] { return (info = run({"pdfinfo", pdf.string()}).out).find("Pages:") != std::string::npos; }));
    EXPECT_TRUE(std::regex_search(info, std::regex("Pages:\\s+1\\n"))) << info;
    // A point is 1/72 inch and a pixel is taken at 96 per inch.
    EXPECT_TRUE(std::regex_search(info, std::regex("Page size:\\s+300 x 225 pts"))) << info;

    // Resize to half: the picture and its marks' positions halve.
    const auto resize_button = word_on_screen("Resize", top_bar());
    ASSERT_TRUE(resize_button);
    click_at(x11(), resize_button->centre_x(), resize_button->centre_y());
    ASSERT_TRUE(click_word("50%", under(*resize_button, 100)));
    save();
    ASSERT_TRUE(test_support::wait_until(
        [&] {
            const auto picture = saved_picture();
            return picture && picture->width == kWidth / 2;
        },
        kWindowTimeout))
        << kivo_stderr();
    save_screenshot("resized-half");
    EXPECT_EQ(saved_picture()->height, kHeight / 2);
    const auto halved = *project();
    const auto* small = halved.annotations.at(0).kind.get<Kind::Rect>();
    ASSERT_NE(small, nullptr);
    EXPECT_NEAR(small->a.x, rect->a.x / 2, 0.51);
    EXPECT_NEAR(small->a.y, rect->a.y / 2, 0.51);
    EXPECT_NEAR(small->b.x, rect->b.x / 2, 0.51);
    EXPECT_NEAR(small->b.y, rect->b.y / 2, 0.51);

    EXPECT_EQ(stop_kivo(), 0);
}

TEST_F(EditorPanelsE2e, NewMakesAWhiteCanvasOrOneTheClipboardsPictureFits) {
    ASSERT_TRUE(start_kivo());
    window_ = x11().wait_for_window("Kivo", kWindowTimeout).value_or(TopLevel{});
    ASSERT_GT(window_.width, 0);

    // New, then Create: the size it starts with, filled white.
    const auto new_button = word_on_screen("New", top_bar());
    ASSERT_TRUE(new_button);
    click_at(x11(), new_button->centre_x(), new_button->centre_y());
    ASSERT_TRUE(click_word("Create", under(*new_button, 40)));
    const auto blank = wait_for_capture(1);
    ASSERT_TRUE(blank) << kivo_stderr();
    save_screenshot("new-white");
    EXPECT_EQ(blank->width, 1280u);
    EXPECT_EQ(blank->height, 800u);
    EXPECT_TRUE(std::all_of(blank->pixels.begin(), blank->pixels.end(), [](std::uint8_t v) { return v == 255; }));

    // A 2560 × 1440 picture on the clipboard sets the size the menu shows.
    const fs::path copied = home() / "copied.png";
    save_png(RgbaImage::filled(2560, 1440, 0xFF336699), copied);
    run({"xclip", "-selection", "clipboard", "-t", "image/png", "-i", copied.string()}, test_support::Output::Discard);
    ASSERT_TRUE(test_support::wait_until([&] {
        return run({"xclip", "-selection", "clipboard", "-o", "-t", "TARGETS"}).out.find("image/png") !=
               std::string::npos;
    }));
    click_at(x11(), new_button->centre_x(), new_button->centre_y());
    // Only the menu: tesseract reads its fields worse beside the white canvas.
    const ScreenBox menu{new_button->x - 20, new_button->y + new_button->height, 280, 320};
    ASSERT_TRUE(word_on_screen("2560", menu));
    ASSERT_TRUE(word_on_screen("1440", menu));
    save_screenshot("new-from-clipboard");
    ASSERT_TRUE(click_word("Create", under(*new_button, 40)));
    const auto sized = wait_for_capture(2);
    ASSERT_TRUE(sized) << kivo_stderr();
    EXPECT_EQ(sized->width, 2560u);
    EXPECT_EQ(sized->height, 1440u);

    EXPECT_EQ(stop_kivo(), 0);
}

}  // namespace
}  // namespace kivo::e2e
