// A guide's whole road in the real program: recorded over the targets'
// window, captioned and its marker moved in the editor, undone and redone
// from the keyboard, saved, exported as a web page that chromium shows and as
// an editable guide that opens again with the same steps.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "core/image_codecs.hpp"
#include "editor_fixture.hpp"
#include "editor_screen.hpp"
#include "guide/editable_copy.hpp"
#include "guide/export/chromium.hpp"
#include "guide/packed_file.hpp"
#include "guide_recording_fixture.hpp"
#include "test_support/process.hpp"

namespace kivo::e2e {
namespace {

namespace fs = std::filesystem;
using test_support::wait_until;

// The main window's fixed bands: the top bar, the library strip under the
// editor, the steps list on the left and the side panel on the right.
constexpr int kTopBar = 76, kLibraryStrip = 168, kStepsList = 250, kSidePanel = 280;
const std::string kCaption = "Now pick the blue one";
// The ring's own colour: the default marker colour.
constexpr std::array<std::uint8_t, 3> kCoral = {255, 94, 98};
// The targets' window.
constexpr std::array<std::uint8_t, 3> kGrey = {128, 128, 128};

bool near_colour(const std::uint8_t* p, const std::array<std::uint8_t, 3>& rgb, int tolerance) {
    return std::abs(p[0] - rgb[0]) <= tolerance && std::abs(p[1] - rgb[1]) <= tolerance &&
           std::abs(p[2] - rgb[2]) <= tolerance;
}

// The box of the pixels near `rgb` inside `area` (all of the picture when
// none), counting only those in a row's run of at least `run` such pixels:
// text edged in that colour does not count.
std::optional<ScreenBox> colour_box(const RgbaImage& picture, const std::array<std::uint8_t, 3>& rgb, int tolerance,
                                    std::optional<ScreenBox> area = std::nullopt, int run = 1) {
    const ScreenBox a = area.value_or(ScreenBox{0, 0, int(picture.width), int(picture.height)});
    const int x0 = std::max(a.x, 0), x1 = std::min(a.x + a.width, int(picture.width));
    int min_x = INT32_MAX, min_y = INT32_MAX, max_x = -1, max_y = -1;
    for (int y = std::max(a.y, 0); y < std::min(a.y + a.height, int(picture.height)); ++y)
        for (int x = x0; x < x1;) {
            int end = x;
            while (end < x1 && near_colour(picture.at(std::uint32_t(end), std::uint32_t(y)), rgb, tolerance)) ++end;
            if (end - x >= run && end > x) {
                min_x = std::min(min_x, x), max_x = std::max(max_x, end - 1);
                min_y = std::min(min_y, y), max_y = std::max(max_y, y);
            }
            x = end + 1;
        }
    if (max_x < 0) return std::nullopt;
    return ScreenBox{min_x, min_y, max_x + 1 - min_x, max_y + 1 - min_y};
}

// The centre of the pixels near `rgb` inside `area`, and how many there are.
std::optional<std::pair<double, double>> colour_centre(const RgbaImage& picture, const std::array<std::uint8_t, 3>& rgb,
                                                       int tolerance, ScreenBox area, int at_least) {
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = std::max(area.y, 0); y < std::min(area.y + area.height, int(picture.height)); ++y)
        for (int x = std::max(area.x, 0); x < std::min(area.x + area.width, int(picture.width)); ++x)
            if (near_colour(picture.at(std::uint32_t(x), std::uint32_t(y)), rgb, tolerance)) sx += x, sy += y, ++n;
    if (n < at_least) return std::nullopt;
    return std::pair{sx / n, sy / n};
}

// Where a step picture shows on some screen: its scale and its top-left corner.
struct Fit {
    double scale = 1, left = 0, top = 0;
    double screen_x(double picture_x) const { return left + picture_x * scale; }
    double screen_y(double picture_y) const { return top + picture_y * scale; }
    double picture_x(double x) const { return (x - left) / scale; }
    double picture_y(double y) const { return (y - top) / scale; }
};

// The fit that shows the part `in_picture` of the picture as `shown`.
Fit fit_of(const ScreenBox& in_picture, const ScreenBox& shown) {
    Fit fit;
    fit.scale = double(shown.width) / in_picture.width;
    fit.left = shown.x - in_picture.x * fit.scale;
    fit.top = shown.y - in_picture.y * fit.scale;
    return fit;
}

std::pair<double, double> centre_of(const ScreenBox& b) { return {b.x + b.width / 2.0, b.y + b.height / 2.0}; }

// Text as tesseract gives it, which may leave out a space between words.
std::string without_spaces(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class GuideRoadE2e : public GuideRecordingTest {
protected:
    void SetUp() override {
        GuideRecordingTest::SetUp();
        ::setenv("OMP_THREAD_LIMIT", "1", 1);
    }

    ScreenBox top_bar() const { return {window_.x, window_.y, window_.width, kTopBar}; }
    ScreenBox steps_list() const {
        return {window_.x, window_.y + kTopBar, kStepsList, window_.height - kTopBar - kLibraryStrip};
    }
    ScreenBox side_panel() const {
        return {window_.x + window_.width - kSidePanel, window_.y + kTopBar, kSidePanel,
                window_.height - kTopBar - kLibraryStrip};
    }
    // The step view and the status line under it.
    ScreenBox middle() const {
        return {window_.x + kStepsList, window_.y + kTopBar, window_.width - kStepsList - kSidePanel,
                window_.height - kTopBar - kLibraryStrip};
    }
    ScreenBox status_line() const {
        const ScreenBox m = middle();
        return {m.x, m.y + m.height - 34, m.width, 34};
    }
    // The step counter under a picture as tall as the view: tesseract reads
    // it more surely than the side panel's small capitals.
    ScreenBox step_counter() const {
        const ScreenBox s = status_line();
        return {s.x, s.y - 56, s.width, 40};
    }

    // The main window as it stands now: it takes its size back from the
    // recording bar's over a few frames.
    void find_window() {
        for (const TopLevel& w : x11().top_levels())
            if (w.viewable && w.title == "Kivo" && w.width > 340) window_ = w;
    }

    // Waits until tesseract reads `text`, spaces aside, in the area `where`
    // gives (the window found again each time); a failure tells what it read last.
    template <typename Where>
    ::testing::AssertionResult wait_for_text(const std::string& text, Where where) {
        std::string read;
        const bool found = wait_until(
            [&] {
                find_window();
                read = read_text(x11().grab(), where(), home());
                return without_spaces(read).find(without_spaces(text)) != std::string::npos;
            },
            kWindowTimeout);
        if (found) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "\"" << text << "\" not read; last read \"" << read << "\"";
    }
    ::testing::AssertionResult wait_for_text(const std::string& text, ScreenBox area) {
        return wait_for_text(text, [&] { return area; });
    }
    std::optional<ScreenBox> wait_for_word(const std::string& word, ScreenBox area) {
        std::optional<ScreenBox> box;
        wait_until([&] { return (box = find_word(x11().grab(), word, home(), area)).has_value(); }, kWindowTimeout);
        return box;
    }

    // Export → the entry whose first word is `entry`, then the dialog
    // answered by typing `target`; waits until the file is there.
    void export_to(const std::string& entry, const fs::path& target, const std::string& shot) {
        const auto export_button = wait_for_word("Export", top_bar());
        ASSERT_TRUE(export_button) << save_screenshot("no-export-button");
        click_at(x11(), export_button->centre_x(), export_button->centre_y());
        // The menu opens under the button, moved left as far as the window's edge asks.
        const ScreenBox menu{export_button->x - 340, export_button->y + export_button->height, 400, 200};
        const auto item = wait_for_word(entry, menu);
        ASSERT_TRUE(item) << save_screenshot("no-" + entry);
        save_screenshot(shot + "-menu");
        click_at(x11(), item->centre_x(), item->centre_y());
        std::optional<TopLevel> dialog;
        ASSERT_TRUE(wait_until(
            [&] {
                for (const TopLevel& w : x11().top_levels())
                    if (w.viewable && w.title == "Export guide") return (dialog = w).has_value();
                return false;
            },
            kWindowTimeout))
            << save_screenshot("no-dialog") << kivo_stderr();
        EXPECT_EQ(x11().transient_for(dialog->id), window_.id);
        // Drawn: its Cancel button reads.
        ASSERT_TRUE(wait_for_word("Cancel", {dialog->x, dialog->y, dialog->width, dialog->height}))
            << save_screenshot(shot + "-dialog-unread");
        // The window goes on painting behind the dialog: the menu closes and the
        // pointer's moves reach it.
        x11().move_pointer(export_button->centre_x() - 200, export_button->centre_y() + 60);
        EXPECT_TRUE(wait_until([&] { return !find_word(x11().grab(), entry, home(), menu); }, kWindowTimeout))
            << save_screenshot(shot + "-menu-frozen");
        save_screenshot(shot + "-dialog-open");
        x11().focus(dialog->id);
        save_screenshot(shot + "-dialog");
        x11().tap("a", kCtrl);
        x11().type(target.string());
        x11().tap("Return");
        ASSERT_TRUE(wait_until([&] { return fs::exists(target) && !x11().viewable(dialog->id); }, kWindowTimeout))
            << save_screenshot(shot + "-not-saved") << kivo_stderr();
    }

    TopLevel window_;
};

TEST_F(GuideRoadE2e, ARecordedGuideIsCaptionedMarkedSavedExportedAndOpenedAgain) {
    // Recorded: three clicks and a word.
    start();
    ASSERT_FALSE(HasFatalFailure());
    start_recording();
    ASSERT_FALSE(HasFatalFailure());
    for (int i = 0; i < 3; ++i) click_target(i);
    for (const char* letter : {"q", "u", "o", "k", "k", "a", "Return"}) type_key(letter);
    ASSERT_TRUE(counter_moved());
    stop_recording();
    ASSERT_FALSE(HasFatalFailure());
    const auto back = main_window_back();
    ASSERT_TRUE(back) << "the main window never came back";
    window_ = *back;
    ASSERT_TRUE(wait_until([&] { return pages().size() == 1; }, kWindowTimeout)) << kivo_stderr();
    const fs::path page = pages().front();
    const auto recorded = read_guide(page);
    ASSERT_TRUE(recorded);
    ASSERT_EQ(recorded->steps.size(), 4u);
    EXPECT_EQ(recorded->steps[3].title, "Type \u201cquokka\u201d and press Enter");

    // The editor shows four steps, the first selected.
    EXPECT_TRUE(wait_for_text("Step 1 of 4", [&] { return step_counter(); })) << save_screenshot("no-four-steps");
    save_screenshot("editor-four-steps");

    // Step 2 by a click on its row: the targets' grey window in the rows'
    // thumbnails, one run of screen rows each down the list.
    std::vector<std::pair<int, int>> runs;  // first and last screen row of each thumbnail's grey window
    {
        const RgbaImage screen = x11().grab();
        const ScreenBox list = steps_list();
        for (int y = list.y; y < list.y + list.height; ++y) {
            int grey = 0;
            for (int x = list.x + 12; x < list.x + list.width - 12; ++x)
                grey += near_colour(screen.at(std::uint32_t(x), std::uint32_t(y)), kGrey, 4);
            if (grey < 20) continue;
            if (runs.empty() || y > runs.back().second + 20) runs.push_back({y, y});
            runs.back().second = y;
        }
    }
    ASSERT_GE(runs.size(), 2u) << save_screenshot("no-rows");
    click_at(x11(), steps_list().x + kStepsList / 2, (runs[1].first + runs[1].second) / 2);
    EXPECT_TRUE(wait_for_text("Step 2 of 4", step_counter())) << save_screenshot("step-2-not-selected");
    save_screenshot("step-2-selected");

    // Its caption, typed into the Title field.
    const auto title_label = wait_for_word("Title", side_panel());
    ASSERT_TRUE(title_label) << save_screenshot("no-title-label");
    const ScreenBox title_field{side_panel().x + 12, title_label->y + title_label->height + 2, kSidePanel - 30, 48};
    click_at(x11(), title_field.centre_x(), title_field.centre_y());
    x11().tap("a", kCtrl);
    x11().type(kCaption);
    EXPECT_TRUE(wait_for_text("blue one", title_field)) << save_screenshot("caption-not-typed");
    save_screenshot("caption-typed");

    // Out of the field (a click beside the picture), then the guide's undo
    // and redo.
    click_at(x11(), middle().x + 10, middle().y + 10);
    x11().tap("z", kCtrl);
    EXPECT_TRUE(wait_for_text("Click here", title_field)) << save_screenshot("caption-not-undone");
    save_screenshot("caption-undone");
    x11().tap("z", {"Control_L", "Shift_L"});
    EXPECT_TRUE(wait_for_text("blue one", title_field)) << save_screenshot("caption-not-redone");
    save_screenshot("caption-redone");

    // A click on the picture's blue target, a little off its middle, moves
    // the marker there.
    const auto step_picture = decode_image_file(guide::editable_copy_dir(page) / recorded->steps[1].shot);
    ASSERT_TRUE(step_picture);
    // The picture is the black of the root window at its edges: its box on
    // the screen is the step view's fit.
    const auto shown_box = find_colour(x11().grab(), 0, 0, 0, middle());
    ASSERT_TRUE(shown_box) << save_screenshot("no-picture-in-view");
    const Fit fit = fit_of({0, 0, int(step_picture->width), int(step_picture->height)}, *shown_box);
    const auto blue = colour_box(*step_picture, kTargetColours[2], 2, std::nullopt, 20);
    ASSERT_TRUE(blue);
    const int click_x = int(fit.screen_x(centre_of(*blue).first)) + 6;
    const int click_y = int(fit.screen_y(centre_of(*blue).second)) - 5;
    const double expected_x = fit.picture_x(click_x) / step_picture->width;
    const double expected_y = fit.picture_y(click_y) / step_picture->height;
    click_at(x11(), click_x, click_y);
    // The ring stands round the clicked point.
    ASSERT_TRUE(wait_until([&] {
        const auto ring = colour_centre(x11().grab(), kCoral, 6, {click_x - 40, click_y - 40, 80, 80}, 40);
        return ring && std::abs(ring->first - click_x) < 3 && std::abs(ring->second - click_y) < 3;
    })) << save_screenshot("marker-not-moved");
    save_screenshot("marker-moved");

    // Ctrl+S: guide.json holds the caption and the marker.
    x11().tap("s", kCtrl);
    const double tolerance = 2.0 / fit.scale / step_picture->width;
    std::optional<guide::GuideFile> saved;
    ASSERT_TRUE(wait_until(
        [&] {
            saved = read_guide(page);
            return saved && saved->steps.size() == 4 && saved->steps[1].title == kCaption && saved->steps[1].marker &&
                   std::abs((*saved->steps[1].marker)[0] - expected_x) < tolerance;
        },
        kWindowTimeout))
        << "expected marker " << expected_x << ", " << expected_y;
    const auto marker = *saved->steps[1].marker;
    EXPECT_NEAR(marker[0], expected_x, tolerance);
    EXPECT_NEAR(marker[1], expected_y, tolerance * step_picture->width / step_picture->height);
    EXPECT_GT(pixels_of(*step_picture, int(marker[0] * float(step_picture->width)),
                        int(marker[1] * float(step_picture->height)), 8, kTargetColours[2]),
              17 * 17 * 3 / 4)
        << "the marker is not on the blue target";
    EXPECT_EQ(saved->steps[0], recorded->steps[0]);
    EXPECT_EQ(saved->steps[2], recorded->steps[2]);
    EXPECT_EQ(saved->steps[3], recorded->steps[3]);
    EXPECT_TRUE(wait_for_text("Saved", status_line()));
    save_screenshot("saved");

    // Export → Web page: the page copy, which chromium shows on step 2 with
    // the caption and the marker where it was clicked.
    const fs::path shared = home() / "Shared";
    fs::create_directories(shared);
    const fs::path web = shared / "road.html";
    export_to("Web", web, "web-page");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(read_file(web), read_file(page));
    guide::page_export::test::Chromium chromium;
    const std::string dom = chromium.dump_dom(web, "#2");
    EXPECT_NE(dom.find("id=\"count\">2 / 4<"), std::string::npos) << dom.substr(0, 400);
    EXPECT_NE(dom.find("id=\"caption\" dir=\"auto\">" + kCaption + "<"), std::string::npos);
    std::smatch place;
    ASSERT_TRUE(
        std::regex_search(dom, place, std::regex("id=\"marker\"[^>]*style=\"left: ([0-9.]+)%; top: ([0-9.]+)%;")))
        << dom.substr(dom.find("id=\"marker\"") == std::string::npos ? 0 : dom.find("id=\"marker\""), 200);
    EXPECT_NEAR(std::stod(place[1]) / 100, marker[0], 1e-5);
    EXPECT_NEAR(std::stod(place[2]) / 100, marker[1], 1e-5);
    // On its screenshot the ring stands on the blue target, where the click was.
    const fs::path page_shot = artifacts_dir() / "chromium-step-2.png";
    ASSERT_TRUE(chromium.screenshot(web, page_shot, 1280, 800, "#2"));
    const auto shown = decode_image_file(page_shot);
    ASSERT_TRUE(shown);
    // The targets' grey window, found on both, gives the page's fit.
    const auto grey_in_picture = colour_box(*step_picture, kGrey, 2, std::nullopt, 40);
    const auto grey_on_page = colour_box(*shown, kGrey, 8, std::nullopt, 40);
    ASSERT_TRUE(grey_in_picture && grey_on_page) << "no targets' window on the page";
    const Fit page_fit = fit_of(*grey_in_picture, *grey_on_page);
    const double ring_x = page_fit.screen_x(marker[0] * step_picture->width);
    const double ring_y = page_fit.screen_y(marker[1] * step_picture->height);
    const auto ring = colour_centre(*shown, kCoral, 30, {int(ring_x) - 40, int(ring_y) - 40, 80, 80}, 40);
    ASSERT_TRUE(ring) << "no ring near " << ring_x << ", " << ring_y;
    EXPECT_NEAR(ring->first, ring_x, 3);
    EXPECT_NEAR(ring->second, ring_y, 3);

    // Export → Editable guide, then that file opened in a new run: the same steps.
    const fs::path editable = shared / "road.kivoguide";
    export_to("Editable", editable, "editable-guide");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(read_file(editable).rfind(guide::kPackedFirstLine, 0), 0u);
    EXPECT_EQ(stop_kivo(), 0);
    ASSERT_TRUE(start_kivo({editable.string()}));
    const auto reopened_window = x11().wait_for_window("Kivo", kWindowTimeout);
    ASSERT_TRUE(reopened_window);
    window_ = *reopened_window;
    fs::path reopened_page;
    ASSERT_TRUE(wait_until(
        [&] {
            for (const fs::path& p : pages())
                if (p != page) reopened_page = p;
            return !reopened_page.empty();
        },
        kWindowTimeout))
        << kivo_stderr();
    std::optional<guide::GuideFile> reopened;
    ASSERT_TRUE(wait_until([&] { return (reopened = read_guide(reopened_page)).has_value(); }, kWindowTimeout));
    EXPECT_EQ(reopened->steps, saved->steps);
    EXPECT_EQ(reopened->title, saved->title);
    EXPECT_TRUE(wait_for_text("Step 1 of 4", [&] { return step_counter(); })) << save_screenshot("reopened-not-shown");
    save_screenshot("reopened");
    EXPECT_EQ(stop_kivo(), 0);
}

}  // namespace
}  // namespace kivo::e2e
