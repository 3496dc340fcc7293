/*
 * Drives a guide recording from outside the program, through synthetic input and screen grabs, and
 * reads the result from disk. A test calls start, then start_recording, which keeps a picture of
 * the untouched counter that counter_moved later compares against. Clicks and keys follow, then a
 * stop, and the page and its guide.json are read back. The helpers that assert return only from
 * themselves on failure, so callers check HasFatalFailure() after them.
 */
#include "guide_recording_fixture.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "guide/editable_copy.hpp"
#include "test_support/process.hpp"

namespace kivo::e2e {

namespace fs = std::filesystem;
using test_support::wait_until;

RgbaImage targets_picture() {
    RgbaImage picture = RgbaImage::filled(kWindowW, kWindowH, kGreyRgba);
    for (int i = 0; i < 3; ++i) {
        // The squares start at x 40, 120 and 200 for i = 0, 1, 2, and each covers rows 90 to 149.
        const int x0 = kTargetX + i * (kTargetSide + kTargetGap);
        for (int y = kTargetY; y < kTargetY + kTargetSide; ++y)
            for (int x = x0; x < x0 + kTargetSide; ++x) {
                std::uint8_t* p = picture.at(std::uint32_t(x), std::uint32_t(y));
                p[0] = kTargetColours[i][0];
                p[1] = kTargetColours[i][1];
                p[2] = kTargetColours[i][2];
                p[3] = 255;
            }
    }
    return picture;
}

// Radius 16 looks at a box of 33 by 33, 1089 pixels. A channel matches when it is less than 8
// away, so 230 accepts 223 to 237.
int pixels_of(const RgbaImage& picture, int x, int y, int radius, const std::array<std::uint8_t, 3>& rgb) {
    int count = 0;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const int px = x + dx, py = y + dy;
            // Points off the picture are skipped, so a box at the edge can count fewer pixels than
            // its full size.
            if (px < 0 || py < 0 || px >= int(picture.width) || py >= int(picture.height)) continue;
            const std::uint8_t* p = picture.at(std::uint32_t(px), std::uint32_t(py));
            count += std::abs(p[0] - rgb[0]) < 8 && std::abs(p[1] - rgb[1]) < 8 && std::abs(p[2] - rgb[2]) < 8;
        }
    return count;
}

void GuideRecordingTest::SetUp() {
    KivoTest::SetUp();
    desk_ = std::make_unique<CaptureDesk>(display());
}

void GuideRecordingTest::TearDown() {
    // The reverse of SetUp: the desk was made on the base fixture's display, so it goes first.
    desk_.reset();
    KivoTest::TearDown();
}

void GuideRecordingTest::start(const std::vector<std::string>& environment) {
    seed_settings(R"({"focus_after_capture": true})");
    ASSERT_TRUE(start_kivo({}, environment));
    ASSERT_TRUE(x11().wait_for_window("Kivo", kWindowTimeout)) << "no main window";
    targets_window_ = desk_->show_picture_window(kWindowX, kWindowY, targets_picture(), "Targets");
    // One pixel is enough: the third target's blue is 230 where the grey around it has 128. The
    // centre is worked out anew on each poll, so a window that is moved meanwhile is still found.
    ASSERT_TRUE(wait_until([&] {
        const auto [x, y] = target_centre(2);
        const RgbaImage shot = x11().grab(x, y, 1, 1);
        return shot.at(0, 0)[2] == kTargetColours[2][2];
    })) << "the targets never showed";
}

void GuideRecordingTest::start_recording() {
    desk_->press("g", kCtrlAlt);
    ASSERT_TRUE(wait_until([&] {
        for (const auto& w : x11().top_levels())
            if (w.viewable && w.title == "Kivo overlay 1") return true;
        return false;
    })) << "no overlay";
    // The region takes in the whole targets' window, which is asked for at x 200 to 600 and y 150
    // to 390.
    desk_->drag(100, 1, 900, 1079);
    ASSERT_TRUE(wait_until([&] { return bar().has_value(); }, 30s)) << "no recording bar";
    // The watch is on once the bar shows; its counter reads "Click to add steps".
    counter_at_start_ = counter_picture();
    save_screenshot("recording");
}

void GuideRecordingTest::stop_recording() {
    const auto b = bar();
    ASSERT_TRUE(b);
    desk_->click(b->x + 60, b->y + 26);  // on the time
    desk_->press("g", kCtrlAlt);
}

void GuideRecordingTest::stop_and_wait_for_page() {
    stop_recording();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(main_window_back()) << "the main window never came back";
    ASSERT_TRUE(wait_until([&] { return pages().size() == 1; }, 60s)) << kivo_stderr();
}

std::pair<int, int> GuideRecordingTest::target_centre(int i) {
    // With the window at (200, 150), target 2 has its centre at x = 200 + 40 + 2 * 80 + 30 = 430
    // and y = 150 + 90 + 30 = 270.
    const auto [x, y] = x11().position_on_screen(targets_window_);
    return {x + kTargetX + i * (kTargetSide + kTargetGap) + kTargetSide / 2, y + kTargetY + kTargetSide / 2};
}

std::optional<TopLevel> GuideRecordingTest::bar() {
    // The main window has the same title, so only the exact size of 340 by 52 tells the bar from
    // it. A change to the bar's size must be made here and in main_window_back.
    for (const auto& w : x11().top_levels())
        if (w.viewable && w.title == "Kivo" && w.width == 340 && w.height == 52) return w;
    return std::nullopt;
}

RgbaImage GuideRecordingTest::counter_picture() {
    const auto b = bar();
    if (!b) return {};
    return x11().grab(b->x + 120, b->y + 10, 120, 32);
}

bool GuideRecordingTest::counter_moved() {
    // The picture from the start is not renewed after a step, so this shows that some step is in,
    // not that the latest one is.
    return wait_until([&] { return counter_picture().pixels != counter_at_start_.pixels; }, 30s);
}

void GuideRecordingTest::type_key(const std::string& keysym, const std::vector<std::string>& modifiers,
                                  std::chrono::milliseconds hold) {
    desk_->press(keysym, modifiers, hold);
    std::this_thread::sleep_for(20ms);
}

void GuideRecordingTest::type_text(const std::string& text) {
    // Each character is passed as a keysym name, which fits letters and digits; a space, for one,
    // has the name "space" instead.
    for (char c : text) type_key(std::string(1, c));
}

void GuideRecordingTest::click_target(int i) {
    const auto [x, y] = target_centre(i);
    // What a window manager does on a click: the clicked window takes the keys.
    x11().focus(targets_window_);
    desk_->click(x, y);
}

std::optional<TopLevel> GuideRecordingTest::main_window_back() {
    std::optional<TopLevel> main;
    wait_until(
        [&] {
            // While the bar is up the recording is not over, whatever other windows show.
            if (bar()) return false;
            for (const auto& w : x11().top_levels())
                if (w.viewable && w.title == "Kivo" && w.width > 340) return (main = w).has_value();
            return false;
        },
        60s);
    return main;
}

std::vector<fs::path> GuideRecordingTest::pages() const {
    std::vector<fs::path> out;
    std::error_code ec;
    // A page counts only once its guide.json exists too, so a caller that waits on this list can
    // go on to read_guide.
    for (const auto& e : fs::directory_iterator(save_dir(), ec))
        if (e.path().extension() == ".html" && e.is_regular_file() && e.file_size() > 0 &&
            fs::exists(guide::editable_copy_dir(e.path()) / "guide.json"))
            out.push_back(e.path());
    return out;
}

std::optional<guide::GuideFile> GuideRecordingTest::read_guide(const fs::path& page) {
    std::ifstream in(guide::editable_copy_dir(page) / "guide.json");
    std::stringstream text;
    text << in.rdbuf();
    auto file = guide::GuideFile::from_json(text.str());
    // A guide that does not parse gives nullopt, not a failure, so a test can poll until the file
    // reads.
    if (!file) return std::nullopt;
    return *file;
}

std::vector<std::string> GuideRecordingTest::step_titles(const guide::GuideFile& guide) {
    std::vector<std::string> titles;
    for (const auto& step : guide.steps) titles.push_back(step.title);
    return titles;
}

void GuideRecordingTest::expect_guide(const std::vector<std::string>& titles, const std::vector<std::string>& hidden) {
    // Needs a page to be there already: call it after stop_and_wait_for_page.
    const fs::path page = pages().front();
    const auto guide = read_guide(page);
    ASSERT_TRUE(guide);
    EXPECT_EQ(step_titles(*guide), titles);
    for (const fs::path& written : {page, guide::editable_copy_dir(page) / "guide.json"}) {
        const std::string text = read_text(written);
        for (const std::string& typed : hidden)
            EXPECT_EQ(text.find(typed), std::string::npos) << typed << " is in " << written;
    }
}

}  // namespace kivo::e2e
