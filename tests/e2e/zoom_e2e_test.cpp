// The interface zoom end to end: Ctrl+= makes the whole main window's content
// larger, a capture started meanwhile is drawn at 100 % (its overlay's hint
// bar has the same pixels as without zoom), Escape brings the zoom back and
// Ctrl+0 ends it. The screenshots of the main window, Settings and the editor
// at 50 % and 300 % are kept for a person to look at.

#include <gtest/gtest.h>

#include <cmath>

#include "capture_desk.hpp"
#include "editor_fixture.hpp"
#include "editor_screen.hpp"
#include "kivo_fixture.hpp"
#include "test_support/process.hpp"

namespace kivo::e2e {
namespace {

using test_support::wait_until;

const std::vector<std::string> kCtrl = {"Control_L"};
const std::vector<std::string> kCtrlAlt = {"Control_L", "Alt_L"};

// The rows and columns of `image`'s light grey pixels (each channel at least
// 225 and within 12 of the others: the program's text colour and white)
// inside `area`.
struct Extent {
    int top = 0, bottom = 0, left = 0, right = 0;  // bottom and right one past
    int height() const { return bottom - top; }
    int width() const { return right - left; }
};
bool light_grey(const std::uint8_t* p) {
    const int lo = std::min({p[0], p[1], p[2]}), hi = std::max({p[0], p[1], p[2]});
    return lo >= 225 && hi - lo <= 12;
}

// The bands of consecutive rows of `area` holding light grey pixels, as row ranges.
std::vector<Extent> light_bands(const RgbaImage& image, ScreenBox area) {
    std::vector<Extent> bands;
    bool in_band = false;
    for (int y = area.y; y < area.y + area.height; ++y) {
        bool any = false;
        for (int x = area.x; x < area.x + area.width && !any; ++x)
            any = light_grey(image.at(std::uint32_t(x), std::uint32_t(y)));
        if (any && !in_band) bands.push_back({y, y + 1, area.x, area.x + area.width});
        if (any) bands.back().bottom = y + 1;
        in_band = any;
    }
    return bands;
}

// The home screen's heading ("Capture anything", 28-point bold, centred in
// the window): the tallest band of light text in the window's middle column.
std::optional<int> heading_height(const RgbaImage& screen, const TopLevel& window) {
    const ScreenBox middle{window.x + window.width / 2 - 90, window.y + 60, 180, window.height - 60};
    std::optional<int> tallest;
    for (const Extent& band : light_bands(screen, middle))
        if (!tallest || band.height() > *tallest) tallest = band.height();
    return tallest;
}

// The overlay's hint bar: the light text in the monitor's top 120 pixels, as
// an extent over both axes.
std::optional<Extent> hint_bar_text(const RgbaImage& screen) {
    std::optional<Extent> e;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < int(screen.width); ++x) {
            if (!light_grey(screen.at(std::uint32_t(x), std::uint32_t(y)))) continue;
            if (!e) e = Extent{y, y + 1, x, x + 1};
            e->top = std::min(e->top, y);
            e->bottom = std::max(e->bottom, y + 1);
            e->left = std::min(e->left, x);
            e->right = std::max(e->right, x + 1);
        }
    return e;
}

class ZoomTest : public KivoTest {
protected:
    void zoom_key(const std::string& keysym) { x11().tap(keysym, kCtrl); }

    // Waits until the heading is `want` pixels tall (to a pixel and a half) and
    // has held still; its last height.
    std::optional<int> wait_for_heading(const TopLevel& window, double want) {
        std::optional<int> last;
        int same = 0;
        wait_until([&] {
            const auto h = heading_height(x11().grab(), window);
            same = (h && h == last) ? same + 1 : 0;
            last = h;
            return h && std::abs(*h - want) <= 1.5 && same >= 2;
        });
        return last;
    }

    // Presses Ctrl+Alt+C and waits for the overlay's hint bar; its text's extent.
    std::optional<Extent> overlay_hint_bar() {
        x11().tap("c", kCtrlAlt);
        std::optional<Extent> bar;
        wait_until([&] {
            for (const auto& w : x11().top_levels())
                if (w.viewable && w.title == "Kivo overlay 1") return (bar = hint_bar_text(x11().grab())).has_value();
            return false;
        });
        return bar;
    }
};

TEST_F(ZoomTest, CtrlEqualsZoomsTheWindowAndACaptureIsDrawnAtOneToOne) {
    ASSERT_TRUE(start_kivo());
    const auto window = x11().wait_for_window("Kivo", kWindowTimeout);
    ASSERT_TRUE(window) << "no main window";
    const auto base = wait_for_heading(*window, heading_height(x11().grab(), *window).value_or(0));
    ASSERT_TRUE(base && *base > 12) << "no heading; see " << save_screenshot("no-heading");
    save_screenshot("main-window-zoom-1.0");

    // The overlay without zoom, as the reference.
    const auto plain_bar = overlay_hint_bar();
    ASSERT_TRUE(plain_bar) << "no overlay; see " << save_screenshot("no-overlay");
    x11().tap("Escape");
    ASSERT_TRUE(x11().wait_for_window("Kivo", kWindowTimeout));
    ASSERT_TRUE(wait_for_heading(*window, *base));

    zoom_key("equal");
    zoom_key("equal");
    const auto zoomed = wait_for_heading(*window, *base * 1.2);
    save_screenshot("main-window-zoom-1.2");
    ASSERT_TRUE(zoomed);
    EXPECT_NEAR(*zoomed, *base * 1.2, 1.5) << "the heading is " << *zoomed << " pixels tall, " << *base << " at 1.0";

    const auto zoomed_bar = overlay_hint_bar();
    save_screenshot("overlay-while-zoomed");
    ASSERT_TRUE(zoomed_bar) << "no overlay while zoomed";
    EXPECT_EQ(zoomed_bar->height(), plain_bar->height()) << "the overlay is not drawn at 1.0";
    EXPECT_EQ(zoomed_bar->width(), plain_bar->width()) << "the overlay is not drawn at 1.0";
    EXPECT_EQ(zoomed_bar->top, plain_bar->top);
    EXPECT_EQ(zoomed_bar->left, plain_bar->left);

    x11().tap("Escape");
    EXPECT_TRUE(wait_for_heading(*window, *base * 1.2)) << "the zoom did not come back after the capture";

    zoom_key("0");
    EXPECT_TRUE(wait_for_heading(*window, *base)) << "Ctrl+0 did not bring the zoom back to 1.0";
    EXPECT_EQ(stop_kivo(), 0);
}

// Under a German layout the zoom keys are the keys printing its symbols: "+"
// has a key of its own, "=" is Shift with the 0 key, "-" sits where a US
// keyboard has "/", and the 0 key alone brings the zoom back. The layout is
// set before the program starts and keys are pressed with xdotool, which
// adds Shift where the layout needs it.
TEST_F(ZoomTest, TheZoomKeysAreWhereAGermanLayoutPrintsThem) {
    ::setenv("DISPLAY", display().c_str(), 1);
    const auto run = [](std::vector<std::string> argv) {
        return test_support::run_process(argv, "/dev/null", test_support::Output::Discard).status;
    };
    ASSERT_EQ(run({"setxkbmap", "de"}), 0);
    ASSERT_TRUE(start_kivo());
    const auto window = x11().wait_for_window("Kivo", kWindowTimeout);
    ASSERT_TRUE(window) << "no main window";
    const auto base = wait_for_heading(*window, heading_height(x11().grab(), *window).value_or(0));
    ASSERT_TRUE(base && *base > 12) << "no heading; see " << save_screenshot("no-heading");
    // At xdotool's own pace: a key held longer would repeat on a busy machine.
    const auto chord = [&](const char* keys) { return run({"xdotool", "key", keys}); };
    // The heading settles at `zoom` times its height at 1.0.
    const auto shows = [&](double zoom) {
        const auto h = wait_for_heading(*window, *base * zoom);
        return h && std::abs(*h - *base * zoom) <= 1.5;
    };

    ASSERT_EQ(chord("ctrl+plus"), 0);
    ASSERT_EQ(chord("ctrl+plus"), 0);
    EXPECT_TRUE(shows(1.2)) << "Ctrl with the + key did not zoom in";
    ASSERT_EQ(chord("ctrl+equal"), 0);
    EXPECT_TRUE(shows(1.3)) << "Ctrl+= (Shift with the 0 key) did not zoom in";
    ASSERT_EQ(chord("ctrl+minus"), 0);
    EXPECT_TRUE(shows(1.2)) << "Ctrl with the - key did not zoom out";
    save_screenshot("main-window-zoom-1.2-de");
    ASSERT_EQ(chord("ctrl+0"), 0);
    EXPECT_TRUE(shows(1.0)) << "Ctrl+0 did not bring the zoom back to 1.0";
    EXPECT_EQ(stop_kivo(), 0);
}

class ZoomScreens : public EditorE2eTest {
protected:
    // Zooms from `from` to `to` and keeps the screen once it has held still
    // for a few seconds: the fonts at the new size come from a worker after
    // the first frames at it, which draw with the old ones.
    void keep_screen_at(double from, double to, const std::string& name) {
        const int steps = int(std::lround(std::abs(to - from) * 10));
        for (int i = 0; i < steps; ++i) x11().tap(to > from ? "equal" : "minus", kCtrl);
        RgbaImage last = x11().grab();
        auto since = std::chrono::steady_clock::now();
        wait_until(
            [&] {
                RgbaImage now = x11().grab();
                if (differing_share(now, last, 0) != 0) since = std::chrono::steady_clock::now();
                last = std::move(now);
                return std::chrono::steady_clock::now() - since > 4s;
            },
            kWindowTimeout);
        save_screenshot(name);
    }
};

TEST_F(ZoomScreens, TheEditorAndSettingsAtHalfAndThreeTimes) {
    open_fixture();
    keep_screen_at(1.0, 0.5, "editor-zoom-0.5");
    keep_screen_at(0.5, 3.0, "editor-zoom-3.0");
    keep_screen_at(3.0, 1.0, "editor-zoom-1.0");
    const auto window = x11().wait_for_window("Kivo", kWindowTimeout);
    ASSERT_TRUE(window);
    std::optional<ScreenBox> settings;
    wait_until([&] {
        return (settings = find_word(x11().grab(), "Settings", home(),
                                     ScreenBox{window->x + window->width / 2, window->y, window->width / 2, 76}))
            .has_value();
    });
    ASSERT_TRUE(settings) << "no Settings button";
    click_at(x11(), settings->centre_x(), settings->centre_y());
    keep_screen_at(1.0, 0.5, "settings-zoom-0.5");
    keep_screen_at(0.5, 3.0, "settings-zoom-3.0");
    EXPECT_EQ(stop_kivo(), 0);
}

}  // namespace
}  // namespace kivo::e2e
