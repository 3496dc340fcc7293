/*
 * Checks which command line yields a file to open at startup, and the size, title and icon the
 * main window starts with. The file tests share a fixture that fills a fresh temporary folder with
 * files, a subfolder and links, then passes argument lists to file_argument through one helper.
 * The window and icon tests need no fixture and compare fixed values.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "main/startup.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::startup {
namespace {

namespace fs = std::filesystem;

class FileArgument : public ::testing::Test {
protected:
    void SetUp() override {
        root = dir.path();
        fs::create_directories(root / "sub");
        std::ofstream(root / "a.png") << "a";
        std::ofstream(root / "b.png") << "b";
        fs::create_symlink(root / "a.png", root / "link.png");
        // The target is never created; making a symlink does not require one.
        fs::create_symlink(root / "gone.png", root / "dangling.png");
    }
    // Puts a program name at index 0, as in argv, so an empty list still reaches file_argument
    // with one element.
    std::optional<fs::path> first(std::vector<std::string> rest) {
        rest.insert(rest.begin(), "kivo");
        return file_argument(rest);
    }
    test_support::TempDir dir;
    fs::path root;
};

TEST_F(FileArgument, OnlyAnExistingRegularFileGivenFirstCounts) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::optional<fs::path> expected;
    };
    const std::string r = root.string();
    // A link is expected back under its own name, link.png rather than a.png, while sub/../a.png
    // must come back as a.png.
    const Case cases[] = {
        {"no arguments", {}, std::nullopt},
        {"an existing file", {r + "/a.png"}, root / "a.png"},
        {"two files: only the first", {r + "/a.png", r + "/b.png"}, root / "a.png"},
        {"missing first, existing second", {r + "/none.png", r + "/b.png"}, std::nullopt},
        {"a folder", {r + "/sub"}, std::nullopt},
        {"a link to a file is followed", {r + "/link.png"}, root / "link.png"},
        {"a dangling link", {r + "/dangling.png"}, std::nullopt},
        {"dot segments are resolved", {r + "/sub/../a.png"}, root / "a.png"},
        {"a switch word", {"--write-icon", r + "/a.png"}, std::nullopt},
        {"an empty argument", {""}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(first(c.args), c.expected) << c.what;
}

TEST_F(FileArgument, ARelativePathBecomesAbsolute) {
    const fs::path before = fs::current_path();
    fs::current_path(root / "sub");
    auto got = first({"../b.png"});
    // The working directory belongs to the whole process, so it is restored before ASSERT_TRUE can
    // return early.
    fs::current_path(before);
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(got->is_absolute());
    EXPECT_EQ(*got, root / "b.png");
}

TEST(MainWindowOptions, KivoAt1360By840WithItsMinimum) {
    const auto options = main_window_options();
    EXPECT_EQ(options.title, "Kivo");
    // Both sizes are optional; this stops the test before an empty one is dereferenced below.
    ASSERT_TRUE(options.inner_size && options.min_inner_size);
    EXPECT_EQ(options.inner_size->x, 1360);
    EXPECT_EQ(options.inner_size->y, 840);
    EXPECT_EQ(options.min_inner_size->x, 1300);
    EXPECT_EQ(options.min_inner_size->y, 640);
}

TEST(MainWindowIcon, TheProgramIconAt256Pixels) {
    const RgbaImage icon = main_window_icon();
    EXPECT_EQ(icon.width, 256u);
    EXPECT_EQ(icon.height, 256u);
    // Four elements per pixel: 262144 in all.
    EXPECT_EQ(icon.pixels.size(), 256u * 256u * 4u);
}

}  // namespace
}  // namespace kivo::startup
