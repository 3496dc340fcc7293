#include "app/sweep.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "core/atomic_file.hpp"
#include "core/log.hpp"
#include "guide/editable_copy.hpp"
#include "guide/export/page.hpp"
#include "guide/guide_fixtures.hpp"
#include "library/listing.hpp"
#include "library/naming.hpp"
#include "test_support/log_capture.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::app {
namespace {

namespace fs = std::filesystem;
namespace page_export = guide::page_export;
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
        {".bad\xff.png.part", seconds(7200), true},  // part files are named by the bytes of their target
    };
    for (const Case& c : cases) file(c.name, c.age);

    EXPECT_EQ(remove_stale_part_files(dir.path(), kNow), 4u);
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

// At start-up everything a writer that is gone left goes at once, whatever
// its age; what a living writer holds, what was written since the start, and
// every file that is not a leftover stay.
TEST_F(SweepTest, TakesEveryLeftoverOfAGoneWriterAtOnce) {
    fs::create_directories(dir.path() / ".kivo");
    const std::string shot = "Kivo 2025-03-07 at 14.05.09";
    struct Case {
        std::string name;
        seconds age;
        bool empty;
        bool removed;
    };
    const std::vector<Case> cases = {
        // Part files of library items, reservations (empty) included.
        {"." + shot + ".mp4.part", seconds(1), false, true},
        {"." + shot + " (2).png.part", seconds(1), true, true},
        {"." + shot + " (3).png.part", seconds(7200), true, true},
        {"." + shot + " (4).png.part", seconds(-1), true, false},  // written since the start
        {".notes.txt.part", seconds(7200), false, false},
        // Temporaries of replacing writes in the companion folder.
        {".kivo/a.png.json.tmp.0123abcd", seconds(1), false, true},
        {".kivo/a.png.orig.png.tmp.ffffffff", seconds(7200), true, true},
        {".kivo/b.png.json.tmp.0123ABCD", seconds(7200), false, false},
        {".kivo/b.png.json.tmp", seconds(7200), false, false},
        {".kivo/b.png.json", seconds(7200), false, false},
        {"c.png.tmp.0123abcd", seconds(7200), false, false},  // only the companion folder's
        // Captures and companions are never leftovers, empty or not.
        {shot + ".png", seconds(7200), true, false},
        {shot + " (5).mp4", seconds(7200), true, false},
        {".kivo/" + shot + " (5).mp4.json", seconds(7200), false, false},
    };
    for (const Case& c : cases) {
        const fs::path p = dir.path() / c.name;
        std::ofstream(p) << (c.empty ? "" : "partial");
        set_age(p, c.age);
    }
    // A part file and a temporary living writers hold.
    const fs::path held_part = file("." + shot + " (6).mp4.part", seconds(7200));
    const fs::path held_tmp = file(".kivo/d.png.json.tmp.00000001", seconds(7200));
    std::vector<int> fds;
    for (const fs::path& held : {held_part, held_tmp}) {
        fds.push_back(::open(held.c_str(), O_RDWR | O_CLOEXEC));
        ASSERT_GE(fds.back(), 0);
        ASSERT_EQ(::flock(fds.back(), LOCK_EX | LOCK_NB), 0);
    }

    EXPECT_EQ(remove_abandoned_leftovers(dir.path(), kNow), 5u);
    for (const Case& c : cases) EXPECT_EQ(fs::exists(dir.path() / c.name), !c.removed) << c.name;
    EXPECT_TRUE(fs::exists(held_part));
    EXPECT_TRUE(fs::exists(held_tmp));
    for (const int fd : fds) ::close(fd);
}

// A companion folder that is a link leads out of the save folder: what lies
// there is not Kivo's, whatever its name.
TEST_F(SweepTest, ACompanionFolderThatIsALinkIsNotSwept) {
    test_support::TempDir elsewhere;
    const fs::path theirs = elsewhere.path() / "a.png.json.tmp.0123abcd";
    std::ofstream(theirs) << "another program's";
    set_age(theirs, seconds(7200));
    fs::create_directory_symlink(elsewhere.path(), dir.path() / ".kivo");

    EXPECT_EQ(remove_abandoned_leftovers(dir.path(), kNow), 0u);
    EXPECT_TRUE(fs::exists(theirs));
}

// A guide whose page was never written (a picture of it could not be
// encoded, say) keeps its edits only in its editable copy: no sweep, however
// late, removes the copy, nor the part file that keeps its page's name.
TEST_F(SweepTest, AGuideWithAnUnwrittenPageSurvives) {
    const std::string page = "Kivo 2025-03-07 at 14.05.09.html";
    const fs::path copy = dir.path() / ".kivo" / (page + ".guide");
    fs::create_directories(copy);
    std::ofstream(copy / "guide.json") << R"({"title":"Steps","steps":[]})";
    std::ofstream(copy / "0123456789abcdef.png") << "picture";
    const fs::path part = file("." + page + ".part", seconds(660));
    std::ofstream(part, std::ios::trunc).close();
    // As an older version left it: an empty page that reserved the name.
    const std::string old_page = "Kivo 2025-03-07 at 14.05.10.html";
    const fs::path old_copy = dir.path() / ".kivo" / (old_page + ".guide");
    fs::create_directories(old_copy);
    std::ofstream(old_copy / "guide.json") << "{}";
    std::ofstream(dir.path() / old_page).close();
    for (const fs::path& p : {part, copy / "guide.json", copy / "0123456789abcdef.png", dir.path() / old_page,
                              old_copy / "guide.json"})
        set_age(p, seconds(660));

    EXPECT_EQ(remove_abandoned_leftovers(dir.path(), kNow), 0u);
    EXPECT_TRUE(fs::exists(part));
    EXPECT_TRUE(fs::exists(copy / "guide.json"));
    EXPECT_TRUE(fs::exists(copy / "0123456789abcdef.png"));
    EXPECT_TRUE(fs::exists(dir.path() / old_page));
    EXPECT_TRUE(fs::exists(old_copy / "guide.json"));

    // Without a copy to keep, the part file is a leftover like any other.
    fs::remove_all(copy);
    EXPECT_EQ(remove_abandoned_leftovers(dir.path(), kNow), 1u);
    EXPECT_FALSE(fs::exists(part));
}

// The program ended during a guide's first save, after its editable copy
// and before its page: the next start writes the page from the copy, so the
// guide is in the library again with every step; the copy stays as it was.
// A guide whose copy lacks a picture, and one whose part file a living writer
// holds, keep everything as it is and get no page.
TEST_F(SweepTest, AGuideWhosePageWasNeverWrittenGetsItFromItsCopy) {
    const guide::GuideDoc doc = guide::test::three_step_guide();
    struct Case {
        std::string page;
        bool whole;  // every picture of the copy there
        bool held;   // its part file locked by a writer still at work
        bool written;
    };
    const std::vector<Case> cases = {
        {"Kivo 2025-03-07 at 14.05.09.html", true, false, true},
        {"Kivo 2025-03-07 at 14.05.10.html", false, false, false},
        {"Kivo 2025-03-07 at 14.05.11.html", true, true, false},
    };
    std::vector<int> fds;
    for (const Case& c : cases) {
        const fs::path page = dir.path() / c.page;
        page_export::ExportCache cache;
        ASSERT_TRUE(page_export::save_guide(page, doc, cache));
        // The page as its interrupted write left it: half of it, under its part name.
        const std::string whole_page = *read_file(page);
        fs::remove(page);
        std::ofstream(library::part_path(page)) << whole_page.substr(0, whole_page.size() / 2);
        set_age(library::part_path(page), seconds(5));
        if (!c.whole) fs::remove(guide::editable_copy_dir(page) / guide::shot_file_name(doc.steps[2].shot->hash));
        if (c.held) {
            fds.push_back(::open(library::part_path(page).c_str(), O_RDWR | O_CLOEXEC));
            ASSERT_EQ(::flock(fds.back(), LOCK_EX | LOCK_NB), 0);
        }
    }
    const std::string copy_before = *read_file(guide::editable_copy_dir(dir.path() / cases[0].page) / "guide.json");

    const std::vector<fs::path> written = sweep_part_files(dir.path(), kNow);

    EXPECT_EQ(written, std::vector<fs::path>{dir.path() / cases[0].page});
    std::vector<std::string> listed;
    for (const library::LibraryItem& item : library::list_library(dir.path())) listed.push_back(item.name);
    EXPECT_EQ(listed, std::vector<std::string>{cases[0].page});
    for (const Case& c : cases) {
        const fs::path page = dir.path() / c.page;
        EXPECT_EQ(fs::exists(page), c.written) << c.page;
        EXPECT_EQ(fs::exists(library::part_path(page)), !c.written) << c.page << ": a part file kept while unwritten";
        EXPECT_TRUE(fs::exists(guide::editable_copy_dir(page) / "guide.json")) << c.page;
    }
    const fs::path restored = dir.path() / cases[0].page;
    auto reopened = guide::read_editable_copy(restored);
    ASSERT_TRUE(reopened) << reopened.error().full();
    ASSERT_EQ(reopened->steps.size(), doc.steps.size());
    for (std::size_t i = 0; i < doc.steps.size(); ++i) EXPECT_EQ(reopened->steps[i].title, doc.steps[i].title);
    EXPECT_EQ(*read_file(guide::editable_copy_dir(restored) / "guide.json"), copy_before) << "the copy is not rewritten";
    page_export::ExportCache cache;
    EXPECT_EQ(*read_file(restored), *page_export::build_page(doc, cache)) << "the page a save writes";
    for (const int fd : fds) ::close(fd);
}

TEST_F(SweepTest, AMissingFolderEndsQuietly) {
    log::init_with_filter("kivo=info");
    test_support::LogCapture log("kivo::app");
    EXPECT_EQ(remove_stale_part_files(dir.path() / "missing", kNow), 0u);
    sweep_part_files(dir.path() / "missing", kNow);
    EXPECT_EQ(log.text(), "");
}

TEST_F(SweepTest, LogsHowManyWentOnlyWhenSomeDid) {
    log::init_with_filter("kivo=info");
    test_support::LogCapture log("kivo::app");
    file(".a.png.part", seconds(1));
    file(".b.gif.part", seconds(1));
    sweep_part_files(dir.path(), kNow);
    EXPECT_EQ(log.text(), "info kivo::app: removed 2 unfinished copies from " + dir.path().string() + "\n");

    sweep_part_files(dir.path(), kNow);
    EXPECT_EQ(log.text(), "info kivo::app: removed 2 unfinished copies from " + dir.path().string() + "\n");
}

}  // namespace
}  // namespace kivo::app
