// The capture road end to end: the real kivo, its global shortcuts pressed
// through XTest, the overlay driven by the pointer and keys, and the file
// that lands in the capture folder compared pixel by pixel.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <thread>

#include "capture_desk.hpp"
#include "core/image.hpp"
#include "kivo_fixture.hpp"
#include "test_support/files.hpp"
#include "test_support/process.hpp"

namespace kivo::e2e {
namespace {

namespace fs = std::filesystem;
using test_support::wait_until;

const std::vector<std::string> kCtrlAlt = {"Control_L", "Alt_L"};

class CaptureTest : public KivoTest {
protected:
    void SetUp() override {
        KivoTest::SetUp();
        desk_ = std::make_unique<CaptureDesk>(display());
    }
    void TearDown() override {
        desk_.reset();  // before its server goes
        KivoTest::TearDown();
    }

    // The one capture, of this size; none (with a failure) otherwise.
    std::optional<RgbaImage> capture_of_size(std::uint32_t width, std::uint32_t height) {
        auto picture = wait_for_capture();
        if (!picture) {
            ADD_FAILURE() << "no capture in " << save_dir();
            return std::nullopt;
        }
        EXPECT_EQ(picture->width, width);
        EXPECT_EQ(picture->height, height);
        if (picture->width != width || picture->height != height) return std::nullopt;
        return picture;
    }

    // Starts kivo with its main window up and a pattern window above it.
    void start_with_pattern(int x, int y, int width, int height) {
        ASSERT_TRUE(start_kivo());
        ASSERT_TRUE(x11().wait_for_window("Kivo", kWindowTimeout)) << "no main window";
        desk_->show_pattern_window(x, y, width, height, "Pattern");
    }

    // Presses a global shortcut (with Ctrl+Alt) and waits for the overlay of
    // monitor `number`.
    // The time from the key press to the overlay on screen is kept as the
    // test's property "shortcut_to_overlay_ms" (a figure to read, not a limit).
    std::optional<TopLevel> open_overlay(const std::string& key, int number = 1) {
        const auto pressed = std::chrono::steady_clock::now();
        desk_->press(key, kCtrlAlt);
        const std::string title = "Kivo overlay " + std::to_string(number);
        std::optional<TopLevel> overlay;
        wait_until(
            [&] {
                for (const auto& w : x11().top_levels())
                    if (w.viewable && w.title == title) overlay = w;
                return overlay.has_value();
            },
            20s);
        const auto shown = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pressed);
        RecordProperty("shortcut_to_overlay_ms", int(shown.count()));
        std::this_thread::sleep_for(300ms);  // its first frames
        return overlay;
    }

    bool overlays_gone() {
        return wait_until([&] {
            for (const auto& w : x11().top_levels())
                if (w.viewable && w.title.starts_with("Kivo overlay")) return false;
            return true;
        });
    }

    bool main_window_back() { return x11().wait_for_window("Kivo", 20s).has_value(); }

    // A drag from (x0, y0) to (x1, y1) on the open overlay; expects the one
    // capture to be `width` x `height` pixels of the pattern from (px, py) on.
    void expect_drag_captures(int x0, int y0, int x1, int y1, std::uint32_t width, std::uint32_t height,
                              std::uint32_t px, std::uint32_t py) {
        desk_->drag(x0, y0, x1, y1);
        auto picture = capture_of_size(width, height);
        ASSERT_TRUE(picture);
        expect_pattern(*picture, px, py);
    }

    // Expects `picture` to be the pattern window's pixels from (px, py) on.
    static void expect_pattern(const RgbaImage& picture, std::uint32_t px, std::uint32_t py) {
        std::size_t wrong = 0;
        for (std::uint32_t y = 0; y < picture.height; ++y)
            for (std::uint32_t x = 0; x < picture.width; ++x) {
                const std::uint32_t want = pattern_rgba(px + x, py + y);
                const std::uint8_t* p = picture.at(x, y);
                const std::uint32_t got = p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
                if (got != want && wrong++ < 3) ADD_FAILURE() << "pixel " << x << "," << y << " differs";
            }
        EXPECT_EQ(wrong, 0u);
    }

    // Choosing a region, the pointer is the cross-hair: the desktop's cursor
    // of that name, or, on a desktop without cursor themes, the X cursor
    // font's cross-hair, whose hot spot is its middle.
    void expect_cross_hair_pointer() {
        start_with_pattern(50, 50, 400, 300);
        desk_->move(250, 200);
        x11().sync();
        const std::optional<CursorImage> before = x11().cursor_image();
        ASSERT_TRUE(before) << "the server has no XFixes";
        ASSERT_TRUE(open_overlay("c"));
        desk_->move(600, 500);
        std::optional<CursorImage> shown;
        const auto cross_hair = [&](const CursorImage& c) {
            if (!c.name.empty()) return c.name == "crosshair" || c.name == "cross";
            return c != *before && std::abs(2 * c.xhot - c.width) <= 3 && std::abs(2 * c.yhot - c.height) <= 3;
        };
        const bool crossed = wait_until([&] {
            shown = x11().cursor_image();
            return shown && cross_hair(*shown);
        });
        save_screenshot("overlay");
        if (shown) save_png(shown->picture, artifacts_dir() / "overlay-pointer.png");
        EXPECT_TRUE(crossed) << "the pointer is "
                             << (shown ? "\"" + shown->name + "\", hot spot " + std::to_string(shown->xhot) + "," +
                                             std::to_string(shown->yhot) + " of " + std::to_string(shown->width) +
                                             " x " + std::to_string(shown->height)
                                       : "unknown");
        desk_->press("Escape");
        EXPECT_TRUE(overlays_gone());
        EXPECT_EQ(stop_kivo(), 0);
    }

    std::unique_ptr<CaptureDesk> desk_;
};

TEST_F(CaptureTest, ADraggedRegionLandsAsThePixelsThatWereOnScreen) {
    start_with_pattern(50, 50, 400, 300);
    ASSERT_TRUE(open_overlay("c")) << "the capture shortcut showed no overlay";
    desk_->move(600, 400);
    save_screenshot("overlay-over-a-window");
    desk_->move(100, 100);
    desk_->button(true);
    desk_->move(200, 170);
    desk_->move(300, 250);
    save_screenshot("overlay-dragging");
    desk_->button(false);

    auto picture = capture_of_size(200, 150);
    ASSERT_TRUE(picture);
    expect_pattern(*picture, 50, 50);
    EXPECT_TRUE(overlays_gone());
    EXPECT_TRUE(main_window_back());
    EXPECT_EQ(stop_kivo(), 0);
}

// A drag from the screen's very first pixel starts there, not where the
// pointer stopped before it.
TEST_F(CaptureTest, ADragFromTheTopLeftPixelStartsThere) {
    start_with_pattern(0, 0, 500, 400);
    ASSERT_TRUE(open_overlay("c")) << "the capture shortcut showed no overlay";
    desk_->move(3, 3);
    desk_->move(0, 0);
    desk_->button(true);
    desk_->move(200, 150);
    desk_->move(400, 300);
    desk_->button(false);

    auto picture = capture_of_size(400, 300);
    ASSERT_TRUE(picture);
    expect_pattern(*picture, 0, 0);
    EXPECT_TRUE(overlays_gone());
    EXPECT_EQ(stop_kivo(), 0);
}

// The pointer goes no further than the screen's last pixel: a drag that ends
// there, or starts there, takes that pixel in.
TEST_F(CaptureTest, ADragToTheScreensLastPixelTakesItInFromEitherSide) {
    ASSERT_TRUE(start_kivo());
    ASSERT_TRUE(x11().wait_for_window("Kivo", kWindowTimeout)) << "no main window";
    const struct {
        int x0, y0, x1, y1;
    } drags[] = {{1500, 800, 1919, 1079}, {1919, 1079, 1500, 800}};
    for (std::size_t i = 0; i < std::size(drags); ++i) {
        // Raised above the main window that the last capture brought back.
        desk_->show_pattern_window(1400, 700, 520, 380, "Pattern");
        ASSERT_TRUE(open_overlay("c")) << "the capture shortcut showed no overlay";
        const auto& d = drags[i];
        desk_->move(d.x0, d.y0);
        desk_->button(true);
        desk_->move((d.x0 + d.x1) / 2, (d.y0 + d.y1) / 2);
        desk_->move(d.x1, d.y1);
        save_screenshot("dragging-" + std::to_string(i + 1));  // the outline and its size label
        desk_->button(false);
        ASSERT_TRUE(wait_for_capture(i + 1)) << "no capture in " << save_dir();
        ASSERT_TRUE(main_window_back());
    }
    // Both drags cover the same pixels, whichever file is whose.
    for (const fs::path& file : captures()) {
        SCOPED_TRACE(file.filename().string());
        auto picture = decode_png(test_support::read_bytes(file));
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->width, 420u);
        EXPECT_EQ(picture->height, 280u);
        if (picture->width == 420 && picture->height == 280) expect_pattern(*picture, 100, 100);
    }
    EXPECT_EQ(stop_kivo(), 0);
}

TEST_F(CaptureTest, ADragEndingShortOfTheScreensLastPixelKeepsItsSize) {
    start_with_pattern(1400, 700, 520, 380);
    ASSERT_TRUE(open_overlay("c")) << "the capture shortcut showed no overlay";
    expect_drag_captures(1500, 800, 1918, 1078, 418, 278, 100, 100);
    EXPECT_EQ(stop_kivo(), 0);
}

// With two monitors side by side, the first one's last column is not the
// screen's, and a drag that ends on it takes it in all the same.
TEST_F(CaptureTest, ADragToAMonitorsLastColumnTakesItIn) {
    desk_->split_screen(1920, 1080);
    start_with_pattern(600, 700, 400, 380);
    desk_->move(700, 800);  // the pointer on the first monitor
    ASSERT_TRUE(open_overlay("c", 1));
    // The drag once both overlays are up: the second one's showing is not a
    // step of the drag.
    ASSERT_TRUE(x11().wait_for_window("Kivo overlay 2", 20s)) << "no overlay on the second monitor";
    expect_drag_captures(700, 800, 959, 1079, 260, 280, 100, 100);
    EXPECT_EQ(stop_kivo(), 0);
}

TEST_F(CaptureTest, EscapeCancelsWithNoFileAndGivesTheKeyboardBack) {
    start_with_pattern(50, 50, 400, 300);
    ASSERT_TRUE(open_overlay("c"));
    desk_->press("Escape");
    EXPECT_TRUE(overlays_gone());
    EXPECT_TRUE(main_window_back());
    EXPECT_TRUE(desk_->keyboard_free()) << "the overlay's keyboard grab outlived it";
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(captures().empty());
    EXPECT_EQ(stop_kivo(), 0);
}

TEST_F(CaptureTest, EnterTakesTheWholeScreen) {
    start_with_pattern(50, 50, 400, 300);
    ASSERT_TRUE(open_overlay("c"));
    desk_->move(700, 500);
    desk_->press("Return");
    auto picture = capture_of_size(1920, 1080);
    ASSERT_TRUE(picture);
    RgbaImage inner;
    inner.width = 400, inner.height = 300;
    for (std::uint32_t y = 0; y < 300; ++y) {
        const std::uint8_t* row = picture->at(50, 50 + y);
        inner.pixels.insert(inner.pixels.end(), row, row + 400 * 4);
    }
    expect_pattern(inner, 0, 0);
    EXPECT_EQ(stop_kivo(), 0);
}

TEST_F(CaptureTest, FullScreenOnOneMonitorTakesItWithoutAnOverlay) {
    start_with_pattern(50, 50, 400, 300);
    desk_->press("f", kCtrlAlt);
    EXPECT_TRUE(capture_of_size(1920, 1080));
    EXPECT_FALSE(x11().wait_for_window("Kivo overlay 1", 500ms));
    EXPECT_EQ(stop_kivo(), 0);
}

TEST_F(CaptureTest, AClickOnAWindowTakesExactlyItsFrame) {
    start_with_pattern(130, 90, 360, 240);
    ASSERT_TRUE(open_overlay("c"));
    desk_->move(250, 200);
    save_screenshot("overlay-window-hovered");
    desk_->click(250, 200);
    auto picture = capture_of_size(360, 240);
    ASSERT_TRUE(picture);
    expect_pattern(*picture, 0, 0);
    EXPECT_EQ(stop_kivo(), 0);
}

TEST_F(CaptureTest, TheOverlayShowsTheCrossHairPointer) { expect_cross_hair_pointer(); }

// A screen no larger than the smallest main window.
class CaptureTestSmallScreen : public CaptureTest {
protected:
    std::string screen() const override { return "1300x720x24"; }
};

TEST_F(CaptureTestSmallScreen, TheOverlayShowsTheCrossHairPointer) { expect_cross_hair_pointer(); }

// The overlay shows the screen as it was grabbed, in its own colours under
// the dim (black at 110 of 255): red stays red, blue stays blue.
// The pixels of the screen's (x0, y0)-(x1, y1) that are not `colour(x, y)`
// under the overlay's dimming.
std::size_t undimmed_pixels(const RgbaImage& screen, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                            std::uint32_t y1, const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& colour) {
    std::size_t wrong = 0;
    for (std::uint32_t y = y0; y < y1; ++y)
        for (std::uint32_t x = x0; x < x1; ++x) {
            const std::uint32_t want = colour(x, y);
            const std::uint8_t* got = screen.at(x, y);
            for (int c = 0; c < 3; ++c) {
                const double expected = double((want >> (8 * c)) & 0xff) * (255 - 110) / 255;
                if (std::abs(double(got[c]) - expected) > 2) {
                    ++wrong;
                    break;
                }
            }
        }
    return wrong;
}

std::uint32_t pattern_at_50(std::uint32_t x, std::uint32_t y) { return pattern_rgba(x - 50, y - 50); }

TEST_F(CaptureTest, TheOverlayShowsTheFrozenScreenInItsOwnColours) {
    start_with_pattern(50, 50, 400, 300);
    desk_->move(1800, 1000);  // the guide lines and the magnifier away from the window
    ASSERT_TRUE(open_overlay("c"));
    desk_->move(1800, 1000);
    std::size_t wrong = 0;
    const auto dimmed_pattern = [&] {
        wrong = undimmed_pixels(x11().grab(), 60, 60, 440, 340, pattern_at_50);
        return wrong == 0;
    };
    const bool shown = wait_until(dimmed_pattern);
    const auto shot = save_screenshot("overlay-frozen");
    EXPECT_TRUE(shown) << wrong << " pixels of the window are not its dimmed colours; see " << shot;
    desk_->press("Escape");
    EXPECT_TRUE(overlays_gone());
    EXPECT_EQ(stop_kivo(), 0);
}

// The overlay's window is made once and hidden between captures: the next
// capture shows the same window with the screen as it is now, never a frame
// of the last capture's picture.
TEST_F(CaptureTest, ASecondCaptureShowsTheSameOverlayWindowWithTheNewScreen) {
    start_with_pattern(50, 50, 400, 300);
    desk_->move(1800, 1000);
    const auto first = open_overlay("c");
    ASSERT_TRUE(first);
    std::size_t wrong = 0;
    EXPECT_TRUE(wait_until([&] { return (wrong = undimmed_pixels(x11().grab(), 60, 60, 440, 340, pattern_at_50)) == 0; }))
        << wrong << " pixels of the first capture's overlay are not the pattern's; see "
        << save_screenshot("first-overlay");
    desk_->press("Escape");
    ASSERT_TRUE(overlays_gone());
    ASSERT_TRUE(main_window_back());

    // The pattern covered by a plain window: the screen the next capture takes.
    constexpr std::uint32_t kPlain = 0xff3070d0;
    desk_->show_picture_window(50, 50, RgbaImage::filled(400, 300, kPlain), "Plain");
    const auto plain = [](std::uint32_t, std::uint32_t) { return kPlain; };
    desk_->press("c", kCtrlAlt);
    std::optional<TopLevel> second;
    std::size_t old_pixels_at_first_sight = 0;
    ASSERT_TRUE(wait_until(
        [&] {
            for (const auto& w : x11().top_levels())
                if (w.viewable && w.title == "Kivo overlay 1") second = w;
            if (!second) return false;
            // The moment it is on screen: none of the last capture's pattern.
            const std::size_t undimmed = undimmed_pixels(x11().grab(), 60, 60, 440, 340, pattern_at_50);
            old_pixels_at_first_sight = 380 * 280 - undimmed;
            return true;
        },
        20s))
        << "no second overlay";
    EXPECT_EQ(second->id, first->id) << "the overlay's window was made again";
    EXPECT_LT(old_pixels_at_first_sight, 100u) << "the second overlay showed the first capture's picture";
    EXPECT_TRUE(wait_until([&] { return (wrong = undimmed_pixels(x11().grab(), 60, 60, 440, 340, plain)) == 0; }))
        << wrong << " pixels of the second capture's overlay are not the plain window's; see "
        << save_screenshot("second-overlay");
    desk_->press("Escape");
    EXPECT_TRUE(overlays_gone());
    EXPECT_EQ(stop_kivo(), 0);
}

TEST_F(CaptureTest, ColourModeCopiesTheHexOfThePixelUnderThePointer) {
    start_with_pattern(50, 50, 400, 300);
    ASSERT_TRUE(open_overlay("p"));
    desk_->move(173, 121);
    // The loupe's cells around its centre show the pixels around the
    // pointer's, opaque and in their own colours.
    std::string differs;
    const auto loupe_shows_the_pixels = [&] {
        const RgbaImage screen = x11().grab();
        differs.clear();
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const std::uint32_t want = pattern_rgba(std::uint32_t(173 - 50 + dx), std::uint32_t(121 - 50 + dy));
                const std::uint8_t* got = screen.at(std::uint32_t(173 + 8 * dx), std::uint32_t(121 + 8 * dy));
                if (std::uint32_t(got[0] | got[1] << 8 | got[2] << 16) != (want & 0xffffffu))
                    differs += " (" + std::to_string(dx) + ", " + std::to_string(dy) + ")";
            }
        return differs.empty();
    };
    const bool loupe_right = wait_until(loupe_shows_the_pixels);
    const auto loupe_shot = save_screenshot("colour-loupe");
    EXPECT_TRUE(loupe_right) << "cells that differ:" << differs << "; see " << loupe_shot;
    desk_->click(173, 121);
    save_screenshot("colour-copied");
    EXPECT_TRUE(overlays_gone());
    const std::uint32_t c = pattern_rgba(173 - 50, 121 - 50);
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02X%02X%02X", c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff);
    EXPECT_EQ(clipboard_text(display()), std::string(hex));
    EXPECT_TRUE(captures().empty());
    EXPECT_EQ(stop_kivo(), 0);
}

TEST_F(CaptureTest, TwoMonitorsEachGetAnOverlayAndTheSecondCapturesFromItself) {
    desk_->split_screen(1920, 1080);
    start_with_pattern(1100, 200, 400, 300);
    desk_->move(300, 300);  // the pointer on the first monitor
    ASSERT_TRUE(open_overlay("c", 1));
    ASSERT_TRUE(x11().wait_for_window("Kivo overlay 2", 20s)) << "no overlay on the second monitor";
    desk_->move(1300, 600);
    std::this_thread::sleep_for(700ms);
    const auto shot = save_screenshot("two-overlays");
    // Each overlay shows its hint bar: white text on the dark bar near the top
    // of its monitor (a second window once drew its shapes and text black).
    const RgbaImage screen = x11().grab();
    for (std::uint32_t centre : {480u, 1440u}) {
        std::size_t bright = 0;
        for (std::uint32_t y = 30; y < 50; ++y)
            for (std::uint32_t x = centre - 150; x < centre + 150; ++x) bright += screen.at(x, y)[0] > 200;
        EXPECT_GT(bright, 20u) << "no hint bar on the monitor centred at " << centre << "; see " << shot;
    }
    desk_->drag(1150, 250, 1350, 400);
    auto picture = capture_of_size(200, 150);
    ASSERT_TRUE(picture);
    expect_pattern(*picture, 50, 50);
    EXPECT_EQ(stop_kivo(), 0);
}

}  // namespace
}  // namespace kivo::e2e
