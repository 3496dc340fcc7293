#include "app/sweep.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "core/log.hpp"
#include "test_support/log_capture.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::app {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

const Clock::WallTime kNow = Clock::WallTime{} + seconds(1'800'000'000);

class SweepTest : public ::testing::Test {
protected:
    // A file last written `age` before kNow (negative: in the future).
    fs::path file(const std::string& name, seconds age) {
        const fs::path p = dir.path() / name;
        std::ofstream(p) << "partial";
        set_age(p, age);
        return p;
    }
    static void set_age(const fs::path& p, seconds age) {
        const auto t = std::chrono::duration_cast<seconds>((kNow - age).time_since_epoch()).count();
        const timespec times[2] = {{t, 0}, {t, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }

    test_support::TempDir dir;
};

TEST_F(SweepTest, RemovesOnlyOldUnlockedPartFilesOfLibraryKinds) {
    struct Case {
        std::string name;
        seconds age;
        bool removed;
    };
    const std::vector<Case> cases = {
        {".shot.png.part", seconds(601), true},
        {".exact.png.part", seconds(600), false},
        {".recent.png.part", seconds(300), false},
        {".future.png.part", seconds(-3600), false},
        {".CLIP.MP4.part", seconds(7200), true},
        {".page.html.part", seconds(7200), true},
        {".clip.mp4.PART", seconds(7200), false},
        {".notes.txt.part", seconds(7200), false},
        {".noext.part", seconds(7200), false},
        {"..png.part", seconds(7200), false},
        {"shot.png.part", seconds(7200), false},
        {".shot.png", seconds(7200), false},
        {".bad\xff.png.part", seconds(7200), false},
    };
    for (const Case& c : cases) file(c.name, c.age);

    EXPECT_EQ(remove_stale_part_files(dir.path(), kNow), 3u);
    for (const Case& c : cases) {
        EXPECT_EQ(fs::exists(dir.path() / c.name), !c.removed) << c.name;
    }
}

TEST_F(SweepTest, AFileAWriterStillHoldsStays) {
    const fs::path p = file(".movie.mp4.part", seconds(3600));
    const int fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(remove_stale_part_files(dir.path(), kNow), 0u);
    EXPECT_TRUE(fs::exists(p));

    ::close(fd);  // the writer is gone
    EXPECT_EQ(remove_stale_part_files(dir.path(), kNow), 1u);
    EXPECT_FALSE(fs::exists(p));
}

TEST_F(SweepTest, FoldersLinksAndSubfoldersAreLeftAlone) {
    fs::create_directory(dir.path() / ".x.png.part");
    set_age(dir.path() / ".x.png.part", seconds(3600));
    const fs::path target = file("target.png", seconds(3600));
    fs::create_symlink(target, dir.path() / ".link.png.part");
    set_age(dir.path() / ".link.png.part", seconds(3600));
    fs::create_directory(dir.path() / "sub");
    file("sub/.deep.png.part", seconds(3600));

    EXPECT_EQ(remove_stale_part_files(dir.path(), kNow), 0u);
    EXPECT_TRUE(fs::is_directory(dir.path() / ".x.png.part"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / ".link.png.part"));
    EXPECT_TRUE(fs::exists(target));
    EXPECT_TRUE(fs::exists(dir.path() / "sub/.deep.png.part"));
}

TEST_F(SweepTest, AMissingFolderEndsQuietly) {
    log::init_with_filter("kivo=info");
    test_support::LogCapture log("kivo::app");
    EXPECT_EQ(remove_stale_part_files(dir.path() / "missing", kNow), 0u);
    sweep_part_files(dir.path() / "missing");
    EXPECT_EQ(log.text(), "");
}

TEST_F(SweepTest, LogsHowManyWentOnlyWhenSomeDid) {
    log::init_with_filter("kivo=info");
    test_support::LogCapture log("kivo::app");
    file(".a.png.part", seconds(100'000'000));  // long before the real now
    file(".b.gif.part", seconds(100'000'000));
    sweep_part_files(dir.path());
    EXPECT_EQ(log.text(), "info kivo::app: removed 2 unfinished copies from " + dir.path().string() + "\n");

    sweep_part_files(dir.path());
    EXPECT_EQ(log.text(), "info kivo::app: removed 2 unfinished copies from " + dir.path().string() + "\n");
}

}  // namespace
}  // namespace kivo::app
