/*
 * Checks what a folder listing contains, how it is ordered and how it treats odd names, using real
 * files in a temporary folder. Each test creates files with chosen modification times, lists the
 * folder and compares the items. Guide pages also need a companion copy below the hidden folder,
 * so that test builds both sides.
 */
#include "library/listing.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "test_support/temp_dir.hpp"

namespace kivo::library {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

// Writes a file whose last write is `seconds` after the epoch.
void touch(const fs::path& path, std::int64_t seconds) {
    std::ofstream(path) << "x";
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    // The stream above is a temporary, closed at the end of its statement. The time has to be set
    // after that, since a later write would replace it with the current time.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

std::vector<std::string> names(const std::vector<LibraryItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.name);
    return out;
}

TEST(Listing, KindsByExtensionAndWhatIsLeftOut) {
    TempDir dir;
    for (const char* name : {"Shot.PNG", "clip.MOV", "a.JpEg", "page.htm", "archive.tar.gz", "notes", "x.", ".png",
                             ".x.png", ".a.png.part"})
        touch(dir / name, 100);
    fs::create_directory(dir / "b.png");
    fs::create_directory(dir / ".kivo");
    fs::create_symlink(dir / "Shot.PNG", dir / "link.png");
    // The folder, the link and the pipe all end in ".png", so a check of the extension alone would
    // let them in.
    ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);

    auto items = list_library(dir.path());
    std::vector<std::string> listed = names(items);
    // The files share one modification time, so they come back in directory order, which differs
    // between file systems. Sorting by bytes puts '.' before capitals and capitals before small
    // letters.
    std::ranges::sort(listed);
    EXPECT_EQ(listed, (std::vector<std::string>{".x.png", "Shot.PNG", "a.JpEg", "clip.MOV"}));
    for (const auto& item : items) {
        EXPECT_EQ(item.path, dir / item.name);
        EXPECT_EQ(item.kind, item.name == "clip.MOV" ? ItemKind::Video : ItemKind::Image) << item.name;
    }
}

TEST(Listing, GuidePageOnlyWithItsEditableCopy) {
    TempDir dir;
    touch(dir / "Guide.html", 100);
    touch(dir / "Lost.html", 100);
    touch(dir / "Folder.html", 100);
    fs::create_directories(dir / ".kivo" / "Guide.html.guide");
    touch(dir / ".kivo" / "Guide.html.guide" / "guide.json", 100);
    fs::create_directories(dir / ".kivo" / "Folder.html.guide" / "guide.json");

    auto items = list_library(dir.path());
    // Lost.html has no copy at all, and for Folder.html "guide.json" is a directory rather than a
    // file, so neither counts as a guide.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, "Guide.html");
    EXPECT_EQ(items[0].kind, ItemKind::Guide);
}

// Many tied files: a sort that is not stable keeps only a handful of equal
// items in order, so a few would prove nothing.
TEST(Listing, NewestFirstAndTiesKeepListingOrder) {
    constexpr int kTied = 40;
    TempDir dir;
    for (int i = 0; i < kTied; ++i) touch(dir / fmt::format("t{}.png", i), 1000);
    touch(dir / "old.png", 10);
    touch(dir / "new.png", 2000);

    // The order the system lists the tied files in is the one to keep.
    std::vector<std::string> tied;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        const std::string n = entry.path().filename().string();
        if (n[0] == 't') tied.push_back(n);
    }
    const auto items = list_library(dir.path());
    ASSERT_EQ(items.size(), kTied + 2u);
    EXPECT_EQ(items.front().name, "new.png");
    EXPECT_EQ(items.back().name, "old.png");
    const std::vector<LibraryItem> middle(items.begin() + 1, items.end() - 1);
    EXPECT_EQ(names(middle), tied);
    EXPECT_EQ(items.front().modified, file_time_ticks(2000, 0));
}

TEST(Listing, FileTimesInTicksSince1601) {
    EXPECT_EQ(file_time_ticks(0, 0), 116444736000000000);
    // A tick is 100 ns: one second adds 10,000,000 ticks, and 250 ns adds 2 because the remainder
    // is cut off.
    EXPECT_EQ(file_time_ticks(1, 250), 116444736000000000 + 10'000'000 + 2);
}

TEST(Listing, MissingFolderIsEmpty) { EXPECT_TRUE(list_library("/nonexistent/kivo-folder").empty()); }

TEST(Listing, IllFormedNameShownWithReplacementPathKeptExact) {
    TempDir dir;
    const fs::path path = dir / "bad\xff.png";
    touch(path, 5);
    const auto items = list_library(dir.path());
    ASSERT_EQ(items.size(), 1u);
    // The single bad byte is shown as U+FFFD, three bytes in UTF-8. The path has to keep the
    // original byte, or the file could no longer be opened.
    EXPECT_EQ(items[0].name, "bad\xEF\xBF\xBD.png");
    EXPECT_EQ(items[0].path, path);
}

}  // namespace
}  // namespace kivo::library
