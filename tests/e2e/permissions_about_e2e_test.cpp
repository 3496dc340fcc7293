// What the desktop lacks, told on the real program: without a tray the strip
// shows and "Set up Kivo" opens by itself once, not after a restart, and
// follows a tray that appears; and the tray's "About Kivo" opens the About
// window.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "kivo_fixture.hpp"
#include "test_support/process.hpp"
#include "tray_menu.hpp"

namespace kivo::e2e {
namespace {

using test_support::wait_until;

// Pixels of exactly this colour in `image`.
std::size_t count_colour(const RgbaImage& image, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4)
        if (image.pixels[i] == r && image.pixels[i + 1] == g && image.pixels[i + 2] == b) ++n;
    return n;
}

bool prompt_recorded(const std::filesystem::path& settings) {
    const std::string text = test_support::read_text(settings);
    return text.find("\"permissions_prompt_shown\": true") != std::string::npos;
}

class WithoutTray : public KivoTest {
protected:
    bool tray_host() const override { return false; }
};

TEST_F(WithoutTray, TheStripShowsAndSetUpOpensOnceNotAfterARestart) {
    const auto settings = home() / ".config" / "Kivo" / "settings.json";
    ASSERT_TRUE(start_kivo());
    auto window = x11().wait_for_window("Kivo", kWindowTimeout);
    ASSERT_TRUE(window.has_value()) << "no window titled Kivo appeared";
    ASSERT_TRUE(wait_until([&] { return prompt_recorded(settings); }, kWindowTimeout))
        << "the prompt was not recorded:\n" << test_support::read_text(settings);
    // The strip's fill under the top bar, and the cards' fill in the window.
    const auto strip_shown = [&] {
        return count_colour(x11().grab(window->x, window->y + 80, window->width, 30), 52, 30, 38) > 1000;
    };
    const auto cards_shown = [&] {
        return count_colour(x11().grab(window->x, window->y, window->width, window->height), 28, 32, 40) > 20000;
    };
    EXPECT_TRUE(wait_until(strip_shown, kWindowTimeout)) << "no warning strip";
    EXPECT_TRUE(wait_until(cards_shown, kWindowTimeout)) << "no Set up Kivo window";
    save_screenshot("set-up-window");
    EXPECT_EQ(stop_kivo(), 0);

    const std::string stored = test_support::read_text(settings);
    ASSERT_TRUE(start_kivo());
    window = x11().wait_for_window("Kivo", kWindowTimeout);
    ASSERT_TRUE(window.has_value());
    EXPECT_TRUE(wait_until(strip_shown, kWindowTimeout)) << "no warning strip after the restart";
    save_screenshot("strip-after-restart");
    EXPECT_FALSE(cards_shown()) << "Set up Kivo opened by itself again";
    EXPECT_EQ(stop_kivo(), 0);
    EXPECT_EQ(test_support::read_text(settings), stored);
}

// A tray that appears while "Set up Kivo" is open turns its card to Enabled
// by itself, the pointer resting: the window follows the desktop every second.
TEST_F(WithoutTray, ATrayThatAppearsShowsAsEnabledWithoutInput) {
    ASSERT_TRUE(start_kivo());
    auto window = x11().wait_for_window("Kivo", kWindowTimeout);
    ASSERT_TRUE(window.has_value()) << "no window titled Kivo appeared";
    const auto count = [&](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return count_colour(x11().grab(window->x, window->y, window->width, window->height), r, g, b);
    };
    // The cards' fill, and a card's "Not enabled" in its red.
    ASSERT_TRUE(wait_until([&] { return count(28, 32, 40) > 20000 && count(255, 94, 122) > 0; }, kWindowTimeout))
        << "no Set up Kivo window with the tray missing";
    const std::size_t enabled = count(61, 214, 140);
    save_screenshot("tray-missing");
    ASSERT_NE(start_tray_panel(), 0u) << "trayer did not start";
    // A second's wait for the next frame and its drawing; the limit leaves
    // room for a busy machine.
    const bool shown = wait_until([&] { return count(255, 94, 122) == 0 && count(61, 214, 140) > enabled; }, 3s);
    save_screenshot("tray-enabled");
    EXPECT_TRUE(shown) << "the tray card still says Not enabled";
    EXPECT_EQ(stop_kivo(), 0);
}

TEST_F(KivoTest, AboutOpensFromTheTrayAndNoStripShowsOnAWholeDesktop) {
    const auto settings = home() / ".config" / "Kivo" / "settings.json";
    ASSERT_TRUE(start_kivo());
    auto window = x11().wait_for_window("Kivo", kWindowTimeout);
    ASSERT_TRUE(window.has_value()) << "no window titled Kivo appeared";
    const pid_t pid = kivo_pid();
    ASSERT_GT(pid, 0);
    auto menu = TrayMenu::find(pid);
    ASSERT_TRUE(menu.has_value()) << "kivo's tray menu is not on its session bus";
    const auto centre = [&] {
        return x11().grab(window->x + window->width / 2 - 150, window->y + window->height / 2 - 150, 300, 300);
    };
    const RgbaImage before = centre();
    ASSERT_TRUE(menu->click("About Kivo")) << menu->layout();
    // The window's own fill covers the middle of the main window.
    EXPECT_TRUE(wait_until([&] {
        const RgbaImage now = centre();
        std::size_t changed = 0;
        for (std::size_t i = 0; i < std::min(now.pixels.size(), before.pixels.size()); i += 4)
            changed += now.pixels[i] != before.pixels[i] || now.pixels[i + 1] != before.pixels[i + 1];
        return changed > 20000;
    }, kWindowTimeout)) << "no About window";
    save_screenshot("about");
    EXPECT_EQ(count_colour(x11().grab(window->x, window->y + 80, window->width, 30), 52, 30, 38), 0u)
        << "a warning strip on a desktop with everything";
    EXPECT_EQ(stop_kivo(), 0);
    EXPECT_FALSE(std::filesystem::exists(settings) && prompt_recorded(settings));
}

}  // namespace
}  // namespace kivo::e2e
