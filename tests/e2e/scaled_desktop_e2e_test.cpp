// A scaled desktop end to end: the X resource database says Xft.dpi 144 or
// 192 before kivo starts. The overlay covers the whole monitor in physical
// pixels and a dragged region or a picked colour is exactly the pixels under
// the pointer; the main window keeps its size in points, so it and its text
// are 1.5 or 2 times as big in pixels as on a 96-dpi desktop.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "capture_desk.hpp"
#include "kivo_fixture.hpp"
#include "test_support/process.hpp"

namespace kivo::e2e {
namespace {

using test_support::run_process;
using test_support::wait_until;
using namespace std::chrono_literals;

const std::vector<std::string> kCtrlAlt = {"Control_L", "Alt_L"};

// Sets Xft.dpi in the private server's resource database, as a desktop's
// settings daemon does for a scaled screen.
bool set_dpi(const std::string& display, const std::filesystem::path& folder, int dpi) {
    const auto file = folder / "Xresources";
    std::ofstream(file) << "Xft.dpi: " << dpi << "\n";
    return run_process({"xrdb", "-display", display, "-nocpp", "-merge", file.string()}).status == 0;
}

// Rows holding light text pixels (each channel at least `light`, as the
// program's text colour and white are) inside an area of `image`: the first and one past the last; none when
// there are none.
std::optional<std::pair<int, int>> text_rows(const RgbaImage& image, int x0, int y0, int x1, int y1,
                                             std::uint8_t light = 200) {
    std::optional<std::pair<int, int>> rows;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t* p = image.at(std::uint32_t(x), std::uint32_t(y));
            if (p[0] < light || p[1] < light || p[2] < light) continue;
            if (!rows) rows = std::pair(y, y + 1);
            rows->second = y + 1;
            break;
        }
    return rows;
}

struct Dpi {
    int dpi;
    float scale;
};
void PrintTo(const Dpi& d, std::ostream* out) { *out << d.dpi << "dpi"; }

class ScaledCaptureTest : public KivoTest, public ::testing::WithParamInterface<Dpi> {
protected:
    void SetUp() override {
        KivoTest::SetUp();
        if (HasFatalFailure()) return;
        desk_ = std::make_unique<CaptureDesk>(display());
        ASSERT_TRUE(set_dpi(display(), home(), GetParam().dpi)) << "xrdb could not set Xft.dpi";
        ASSERT_TRUE(start_kivo());
        ASSERT_TRUE(x11().wait_for_window("Kivo", kWindowTimeout)) << "no main window";
        desk_->show_pattern_window(50, 50, 400, 300, "Pattern");
        ASSERT_TRUE(wait_until([&] { return x11().grab(60, 60, 1, 1).at(0, 0)[0] == (pattern_rgba(10, 10) & 0xff); }))
            << "the pattern window did not show";
    }
    void TearDown() override {
        desk_.reset();
        KivoTest::TearDown();
    }

    // Presses the shortcut and waits for the overlay to be on screen with its
    // hint bar drawn; the overlay's window as it was then.
    std::optional<TopLevel> open_overlay(const std::string& key) {
        desk_->press(key, kCtrlAlt);
        std::optional<TopLevel> overlay;
        const float k = GetParam().scale;
        wait_until([&] {
            for (const auto& w : x11().top_levels())
                if (w.viewable && w.title == "Kivo overlay 1") overlay = w;
            if (!overlay) return false;
            // The hint bar's white text, 40 points below the monitor's top.
            const RgbaImage bar = x11().grab(960 - 200, int(20 * k), 400, int(40 * k));
            return text_rows(bar, 0, 0, int(bar.width), int(bar.height)).has_value();
        });
        return overlay;
    }

    // Expects the one capture to be `width` x `height` pixels of a pattern
    // window, from its pixel (px, py) on.
    void expect_capture(std::uint32_t width, std::uint32_t height, std::uint32_t px, std::uint32_t py) {
        auto picture = wait_for_capture();
        ASSERT_TRUE(picture) << "no capture in " << save_dir();
        EXPECT_EQ(picture->width, width);
        EXPECT_EQ(picture->height, height);
        std::size_t wrong = 0;
        for (std::uint32_t y = 0; y < std::min(picture->height, height); ++y)
            for (std::uint32_t x = 0; x < std::min(picture->width, width); ++x) {
                const std::uint8_t* p = picture->at(x, y);
                const std::uint32_t got = p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
                if (got != pattern_rgba(px + x, py + y) && wrong++ < 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is not the pattern's " << px + x << ","
                                  << py + y;
            }
        EXPECT_EQ(wrong, 0u);
    }

    std::unique_ptr<CaptureDesk> desk_;
};

TEST_P(ScaledCaptureTest, TheOverlayCoversTheMonitorAndADragGivesExactlyThePixelsUnderIt) {
    const auto overlay = open_overlay("c");
    ASSERT_TRUE(overlay) << "the capture shortcut showed no overlay";
    EXPECT_EQ(overlay->x, 0);
    EXPECT_EQ(overlay->y, 0);
    EXPECT_EQ(overlay->width, 1920) << "the overlay does not cover the monitor's pixels";
    EXPECT_EQ(overlay->height, 1080);
    desk_->move(600, 420);
    save_screenshot("overlay-" + std::to_string(GetParam().dpi) + "-dpi");
    // Odd pixels: at 1.5 and 2 neither corner is a whole number of points.
    desk_->move(101, 103);
    desk_->button(true);
    desk_->move(200, 170);
    desk_->move(301, 254);
    save_screenshot("overlay-" + std::to_string(GetParam().dpi) + "-dpi-dragging");
    desk_->button(false);

    expect_capture(200, 151, 51, 53);
    EXPECT_EQ(stop_kivo(), 0);
}

// The pointer stops on the screen's last pixel, in the middle of a point at
// 1.5 and at the second pixel of one at 2: a drag that ends there takes it in.
TEST_P(ScaledCaptureTest, ADragToTheScreensLastPixelTakesItIn) {
    desk_->show_pattern_window(1400, 700, 520, 380, "Corner");
    ASSERT_TRUE(open_overlay("c")) << "the capture shortcut showed no overlay";
    desk_->drag(1501, 801, 1919, 1079);
    expect_capture(419, 279, 101, 101);
    EXPECT_EQ(stop_kivo(), 0);
}

TEST_P(ScaledCaptureTest, APickedColourIsThePixelUnderThePointer) {
    ASSERT_TRUE(open_overlay("p")) << "the colour shortcut showed no overlay";
    desk_->move(173, 121);
    save_screenshot("loupe-" + std::to_string(GetParam().dpi) + "-dpi");
    desk_->click(173, 121);
    const std::uint32_t c = pattern_rgba(173 - 50, 121 - 50);
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02X%02X%02X", c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff);
    std::optional<std::string> copied;
    wait_until([&] {
        copied = clipboard_text(display());
        return copied.has_value();
    });
    EXPECT_EQ(copied, std::string(hex));
    EXPECT_EQ(stop_kivo(), 0);
}

INSTANTIATE_TEST_SUITE_P(Dpi, ScaledCaptureTest, ::testing::Values(Dpi{144, 1.5f}, Dpi{192, 2.0f}),
                         [](const auto& info) { return std::to_string(info.param.dpi); });

// A screen large enough for the main window's full 1360 x 840 points at
// scale 2, so that its size in pixels is the points times the scale.
class ScaledMainWindowTest : public KivoTest {
protected:
    std::string screen() const override { return "2800x1900x24"; }
};

TEST_F(ScaledMainWindowTest, TheMainWindowAndItsTextAreAsBigAsTheScaleMakesThem) {
    struct Seen {
        int dpi;
        float scale;
        int text_height = 0;
    };
    std::vector<Seen> seen = {{96, 1.0f}, {144, 1.5f}, {192, 2.0f}};
    for (Seen& s : seen) {
        SCOPED_TRACE(std::to_string(s.dpi) + " dpi");
        ASSERT_TRUE(set_dpi(display(), home(), s.dpi));
        ASSERT_TRUE(start_kivo());
        const int width = int(std::lround(1360 * s.scale)), height = int(std::lround(840 * s.scale));
        std::optional<TopLevel> window;
        // The first frame gives the window its size; it is then drawn.
        const bool sized = wait_until(
            [&] {
                window = x11().wait_for_window("Kivo", 200ms);
                return window && window->width == width && window->height == height;
            },
            kWindowTimeout);
        ASSERT_TRUE(window) << "no main window";
        EXPECT_TRUE(sized) << "the main window is " << window->width << " x " << window->height << " pixels, not "
                           << width << " x " << height;
        // The program's name in the top bar, bold 18 points, right of the logo.
        const float k = s.scale;
        std::optional<std::pair<int, int>> rows;
        wait_until([&] {
            const RgbaImage image = x11().grab(window->x, window->y, int(200 * k), int(80 * k));
            rows = text_rows(image, int(56 * k), 0, int(120 * k), int(80 * k));
            return rows.has_value();
        });
        // The right-aligned Settings button is placed once its width is
        // known, a frame later: the window is then settled.
        wait_until([&] {
            const RgbaImage corner = x11().grab(window->x + width - int(70 * k), window->y, int(60 * k), int(60 * k));
            return text_rows(corner, 0, 0, int(corner.width), int(corner.height), 120).has_value();
        });
        const auto shot = save_screenshot("main-window-" + std::to_string(s.dpi) + "-dpi");
        ASSERT_TRUE(rows) << "no name in the top bar; see " << shot;
        s.text_height = rows->second - rows->first;
        EXPECT_EQ(stop_kivo(), 0);
    }
    ASSERT_GT(seen[0].text_height, 8);
    for (const Seen& s : seen) {
        // Whole pixels: the height is only known to a pixel at each size.
        EXPECT_NEAR(float(s.text_height), float(seen[0].text_height) * s.scale, 1.5f)
            << s.dpi << " dpi: the name is " << s.text_height << " pixels tall, " << seen[0].text_height
            << " at 96 dpi";
    }
}

}  // namespace
}  // namespace kivo::e2e
