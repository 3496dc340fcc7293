#include "core/atomic_file.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "test_support/temp_dir.hpp"

namespace kivo {
namespace {

namespace fs = std::filesystem;

TEST(AtomicFile, ReplacesTheOldFileAndLeavesNoTemporary) {
    test_support::TempDir dir;
    fs::path file = dir / "settings.json";
    ASSERT_TRUE(write_file_atomic(file, std::string_view("old contents that are longer")));
    ASSERT_TRUE(write_file_atomic(file, std::string_view("new")));
    EXPECT_EQ(read_file(file).value(), "new");
    EXPECT_FALSE(fs::exists(dir / "settings.json.tmp"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(AtomicFile, UsesTheGivenTemporaryNameAndKeepsBinaryBytes) {
    test_support::TempDir dir;
    fs::path file = dir / "settings.json";
    const std::byte bytes[] = {std::byte{0}, std::byte{0xff}, std::byte{'\n'}};
    ASSERT_TRUE(write_file_atomic(file, std::span<const std::byte>(bytes), dir / "settings.json.tmp"));
    EXPECT_EQ(read_file(file).value(), std::string("\0\xff\n", 3));
    EXPECT_FALSE(fs::exists(dir / "settings.json.tmp"));
}

TEST(AtomicFile, FailureKeepsTheOldFileAndSaysWhere) {
    test_support::TempDir dir;
    fs::path file = dir / "keep.txt";
    ASSERT_TRUE(write_file_atomic(file, std::string_view("precious")));
    auto missing = write_file_atomic(file, std::string_view("x"), dir / "no-such-folder" / "keep.tmp");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().full(),
              "creating " + (dir / "no-such-folder" / "keep.tmp").string() + ": No such file or directory");
    // Renaming onto a folder fails after the temporary was written: it goes again.
    fs::create_directory(dir / "a-folder");
    fs::create_directory(dir / "a-folder" / "inside");
    EXPECT_FALSE(write_file_atomic(dir / "a-folder", std::string_view("x")));
    EXPECT_FALSE(fs::exists(dir / "a-folder.tmp"));
    EXPECT_EQ(read_file(file).value(), "precious");
}

TEST(ReadFile, ReportsMissingFilesAndFolders) {
    test_support::TempDir dir;
    EXPECT_EQ(read_file(dir / "absent").error().full(),
              "opening " + (dir / "absent").string() + ": No such file or directory");
    EXPECT_EQ(read_file(dir.path()).error().full(), "reading " + dir.path().string() + ": Is a directory");
    EXPECT_EQ(read_file(dir / "absent").error().text(), "opening " + (dir / "absent").string());
}

}  // namespace
}  // namespace kivo
