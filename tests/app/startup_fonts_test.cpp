#include <gtest/gtest.h>

#include <fstream>

#include "fake_shell.hpp"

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

}  // namespace
}  // namespace kivo::app
