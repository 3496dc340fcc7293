#include <gtest/gtest.h>

#include <fstream>

#include "fake_shell.hpp"
#include "test_support/private_display.hpp"

namespace kivo::app {
namespace {

namespace fs = std::filesystem;

std::string listed(const std::vector<std::pair<std::string, float>>& pairs) {
    std::string text;
    for (const auto& [family, size] : pairs) text += family + " " + std::to_string(size) + "; ";
    return text;
}

struct LibraryCase {
    const char* name;
    std::vector<const char*> files;
};

class StartupFontsTest : public ::testing::TestWithParam<LibraryCase>, public testing::AppFixture {};

// The fonts built before the first frame are the ones that frame draws with:
// one it lacked would be drawn with a stand-in first and cost the start-up
// another atlas build before the window could show.
TEST_P(StartupFontsTest, TheIdleMainWindowsFramesFindTheirFontsBuilt) {
    for (const char* file : GetParam().files) std::ofstream(folder / "Kivo" / file) << "x";
    app->refresh_library();
    shell::Fonts& fonts = headless.gui().fonts();
    prepare_fonts(fonts);
    ASSERT_TRUE(fonts.build_if_needed().has_value());
    for (int i = 0; i < 3; ++i) {
        frame();
        EXPECT_FALSE(fonts.pending()) << "frame " << i << " asked for " << listed(fonts.waiting());
    }
}

INSTANTIATE_TEST_SUITE_P(Libraries, StartupFontsTest,
                         ::testing::Values(LibraryCase{"Empty", {}},
                                           LibraryCase{"OneOfEachKind", {"a.png", "b.mp4", "c.html"}}),
                         [](const auto& info) { return std::string(info.param.name); });

class StartupFontsCaptureTest : public ::testing::Test, public testing::AppFixture {};

// The first capture's overlay draws with fonts built at start-up: a font it
// lacked would rebuild the whole atlas on the UI thread between the shortcut
// and the overlay on screen (a quarter of a second on a software renderer).
TEST_F(StartupFontsCaptureTest, TheFirstCapturesOverlayCostsNoAtlasRebuild) {
    ASSERT_TRUE(test_support::start_private_display("1920x1080x24")) << "Xvfb did not start";
    shell::Fonts& fonts = headless.gui().fonts();
    prepare_fonts(fonts);
    ASSERT_TRUE(fonts.build_if_needed().has_value());
    frame();
    ASSERT_FALSE(fonts.pending()) << "the idle window asked for " << listed(fonts.waiting());

    for (CaptureKind kind : {CaptureKind::Image, CaptureKind::Color}) {
        SCOPED_TRACE(int(kind));
        host.main->focused = true;
        app->start_capture_after_delay(headless.gui(), kind, false);
        clock->advance(std::get<mode::Pending>(app->mode).deadline - clock->now() + std::chrono::milliseconds(1));
        int rebuilds = 0;
        for (int i = 0; i < 3; ++i) {
            frame();
            ASSERT_TRUE(std::holds_alternative<mode::Selecting>(app->mode))
                << (app->toast ? app->toast->text : "no overlay");
            EXPECT_FALSE(fonts.pending()) << "overlay frame " << i << " asked for " << listed(fonts.waiting());
            auto built = fonts.build_if_needed();
            ASSERT_TRUE(built.has_value());
            rebuilds += *built ? 1 : 0;
        }
        EXPECT_EQ(rebuilds, 0);
        headless.set_key(shell::Key::Escape, true);
        frame();
        headless.set_key(shell::Key::Escape, false);
        ASSERT_TRUE(is_idle(app->mode));
    }
}

}  // namespace
}  // namespace kivo::app
