// Guide recording end to end: the real kivo records a region over a window
// of coloured targets while XTest clicks, types and presses shortcuts; the
// saved guide is then read back, picture by picture.

#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "capture_desk.hpp"
#include "core/image_codecs.hpp"
#include "guide/editable_copy.hpp"
#include "guide/guide_file.hpp"
#include "kivo_fixture.hpp"
#include "test_support/process.hpp"

namespace kivo::e2e {
namespace {

namespace fs = std::filesystem;
using test_support::wait_until;

const std::vector<std::string> kCtrlAlt = {"Control_L", "Alt_L"};
const std::vector<std::string> kCtrl = {"Control_L"};

// The targets' window: grey, with three squares side by side, 20 points apart.
constexpr int kWindowX = 200, kWindowY = 150, kWindowW = 400, kWindowH = 240;
constexpr int kTargetSide = 60, kTargetGap = 20, kTargetX = 40, kTargetY = 90;
constexpr std::uint32_t kGreyRgba = 0xff808080u;
const std::array<std::array<std::uint8_t, 3>, 3> kTargetColours = {{{230, 40, 40}, {40, 200, 60}, {50, 80, 230}}};

// The centre of target `i` on the screen.
std::pair<int, int> target_centre(int i) {
    return {kWindowX + kTargetX + i * (kTargetSide + kTargetGap) + kTargetSide / 2, kWindowY + kTargetY + kTargetSide / 2};
}

RgbaImage targets_picture() {
    RgbaImage picture = RgbaImage::filled(kWindowW, kWindowH, kGreyRgba);
    for (int i = 0; i < 3; ++i) {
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

class GuideRecordingTest : public KivoTest {
protected:
    void SetUp() override {
        KivoTest::SetUp();
        desk_ = std::make_unique<CaptureDesk>(display());
    }
    void TearDown() override {
        desk_.reset();
        KivoTest::TearDown();
    }

    void start(const std::vector<std::string>& environment = {}) {
        seed_settings(R"({"focus_after_capture": true})");
        ASSERT_TRUE(start_kivo({}, environment));
        ASSERT_TRUE(x11().wait_for_window("Kivo", kWindowTimeout)) << "no main window";
        desk_->show_picture_window(kWindowX, kWindowY, targets_picture(), "Targets");
        ASSERT_TRUE(wait_until([&] {
            const auto [x, y] = target_centre(2);
            const RgbaImage shot = x11().grab(x, y, 1, 1);
            return shot.at(0, 0)[2] == kTargetColours[2][2];
        })) << "the targets never showed";
    }

    // Ctrl+Alt+G, then a drag over the screen's full height from x 100 to
    // 900: the bar finds no room above or below and stands inside the region.
    void start_recording() {
        desk_->press("g", kCtrlAlt);
        ASSERT_TRUE(wait_until([&] {
            for (const auto& w : x11().top_levels())
                if (w.viewable && w.title == "Kivo overlay 1") return true;
            return false;
        })) << "no overlay";
        desk_->drag(100, 1, 900, 1079);
        ASSERT_TRUE(wait_until([&] { return bar().has_value(); }, 30s)) << "no recording bar";
        // The watch is on once the bar shows; its counter reads "Click to add steps".
        counter_at_start_ = counter_picture();
        save_screenshot("recording");
    }

    std::optional<TopLevel> bar() {
        for (const auto& w : x11().top_levels())
            if (w.viewable && w.title == "Kivo" && w.width == 340 && w.height == 52) return w;
        return std::nullopt;
    }
    // The bar's middle, where the counter is drawn.
    RgbaImage counter_picture() {
        const auto b = bar();
        if (!b) return {};
        return x11().grab(b->x + 120, b->y + 10, 120, 32);
    }
    // Waits until the bar's counter has changed since the start: a step is in.
    bool counter_moved() {
        return wait_until([&] { return counter_picture().pixels != counter_at_start_.pixels; }, 30s);
    }

    // A key pressed as a person types it. X takes a release and a press of
    // one key in the same server millisecond for auto-repeat, which XTest
    // events sent back to back would be: the next key waits a moment.
    void type_key(const std::string& keysym, const std::vector<std::string>& modifiers = {},
                  std::chrono::milliseconds hold = 150ms) {
        desk_->press(keysym, modifiers, hold);
        std::this_thread::sleep_for(20ms);
    }

    void click_target(int i) {
        const auto [x, y] = target_centre(i);
        desk_->click(x, y);
    }

    // Back to the main window: no bar, the Kivo window of the normal kind.
    bool main_window_back() {
        return wait_until(
            [&] {
                if (bar()) return false;
                for (const auto& w : x11().top_levels())
                    if (w.viewable && w.title == "Kivo" && w.width > 340) return true;
                return false;
            },
            60s);
    }

    // The guide pages written in full, with their editable copies.
    std::vector<fs::path> pages() const {
        std::vector<fs::path> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(save_dir(), ec))
            if (e.path().extension() == ".html" && e.is_regular_file() && e.file_size() > 0 &&
                fs::exists(guide::editable_copy_dir(e.path()) / "guide.json"))
                out.push_back(e.path());
        return out;
    }
    std::optional<guide::GuideFile> read_guide(const fs::path& page) {
        std::ifstream in(guide::editable_copy_dir(page) / "guide.json");
        std::stringstream text;
        text << in.rdbuf();
        auto file = guide::GuideFile::from_json(text.str());
        if (!file) return std::nullopt;
        return *file;
    }

    std::unique_ptr<CaptureDesk> desk_;
    RgbaImage counter_at_start_;
};

// How many pixels of the box of `radius` around (x, y) have the colour; the
// pointer drawn at the click covers a corner of it at most.
int pixels_of(const RgbaImage& picture, int x, int y, int radius, const std::array<std::uint8_t, 3>& rgb) {
    int count = 0;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const int px = x + dx, py = y + dy;
            if (px < 0 || py < 0 || px >= int(picture.width) || py >= int(picture.height)) continue;
            const std::uint8_t* p = picture.at(std::uint32_t(px), std::uint32_t(py));
            count += std::abs(p[0] - rgb[0]) < 8 && std::abs(p[1] - rgb[1]) < 8 && std::abs(p[2] - rgb[2]) < 8;
        }
    return count;
}

TEST_F(GuideRecordingTest, ClicksTypingAndKeysBecomeTheSavedGuidesSteps) {
    start({"KIVO_LOG=trace"});
    ASSERT_FALSE(HasFatalFailure());
    start_recording();
    ASSERT_FALSE(HasFatalFailure());
    for (int i = 0; i < 3; ++i) click_target(i);
    for (const char* letter : {"q", "u", "o", "k", "k", "a"}) type_key(letter);
    type_key("Return");
    type_key("Return");
    type_key("v", kCtrl);
    type_key("v", kCtrl);
    type_key("v", kCtrl, 1000ms);  // held: its repeats are no steps
    ASSERT_TRUE(counter_moved());
    save_screenshot("steps-recorded");
    const auto b = bar();
    ASSERT_TRUE(b);
    desk_->click(b->x + 60, b->y + 26);  // on the time
    desk_->press("g", kCtrlAlt);
    ASSERT_TRUE(main_window_back()) << "the main window never came back";
    ASSERT_TRUE(wait_until([&] { return pages().size() == 1; }, 60s)) << kivo_stderr();
    save_screenshot("guide-opened");

    const fs::path page = pages().front();
    const auto guide = read_guide(page);
    ASSERT_TRUE(guide);
    std::vector<std::string> titles;
    for (const auto& step : guide->steps) titles.push_back(step.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Click here", "Click here", "Click here",
                                                "Type \u201cquokka\u201d and press Enter", "Press Enter",
                                                "Press Ctrl+V", "Press Ctrl+V", "Press Ctrl+V"}));
    ASSERT_GE(guide->steps.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const guide::StepFile& step = guide->steps[std::size_t(i)];
        ASSERT_TRUE(step.marker);
        const auto picture = decode_image_file(guide::editable_copy_dir(page) / step.shot);
        ASSERT_TRUE(picture);
        save_png(*picture, artifacts_dir() / ("step-" + std::to_string(i + 1) + ".png"));
        const int x = int((*step.marker)[0] * float(picture->width));
        const int y = int((*step.marker)[1] * float(picture->height));
        // Most of the box around the marker is the clicked target's colour.
        EXPECT_GT(pixels_of(*picture, x, y, 16, kTargetColours[std::size_t(i)]), 33 * 33 / 2)
            << "marker at " << x << ", " << y;
    }
    EXPECT_EQ(kivo_stderr().find("quokka"), std::string::npos) << "typed text reached the log";
    EXPECT_NE(kivo_stderr().find(" debug "), std::string::npos) << "the log was not at its most detailed";
    EXPECT_EQ(stop_kivo(), 0);
}

TEST_F(GuideRecordingTest, DiscardSavesNothing) {
    start();
    ASSERT_FALSE(HasFatalFailure());
    start_recording();
    ASSERT_FALSE(HasFatalFailure());
    click_target(0);
    ASSERT_TRUE(counter_moved());
    const auto b = bar();
    ASSERT_TRUE(b);
    // Discard stands left of Stop at the bar's right end.
    desk_->click(b->x + 340 - 14 - 34 - 8 - 17, b->y + 26);
    ASSERT_TRUE(main_window_back());
    save_screenshot("discarded");
    EXPECT_TRUE(pages().empty());
    EXPECT_FALSE(fs::exists(save_dir() / ".kivo") && !fs::is_empty(save_dir() / ".kivo"));
    EXPECT_EQ(stop_kivo(), 0);
    EXPECT_TRUE(pages().empty());
}

TEST_F(GuideRecordingTest, QuittingWhileRecordingWritesTheGuide) {
    start();
    ASSERT_FALSE(HasFatalFailure());
    start_recording();
    ASSERT_FALSE(HasFatalFailure());
    click_target(1);
    ASSERT_TRUE(counter_moved());
    EXPECT_EQ(stop_kivo(), 0);
    const auto found = pages();
    ASSERT_EQ(found.size(), 1u);
    const auto guide = read_guide(found.front());
    ASSERT_TRUE(guide);
    ASSERT_EQ(guide->steps.size(), 1u);
    EXPECT_EQ(guide->steps[0].title, "Click here");
}

}  // namespace
}  // namespace kivo::e2e
