/*
 * Checks how captures get their names, how a name stays reserved until its file is written, and
 * what is removed with a capture. A name is reserved through a locked part file beside it; a
 * writer then takes over that open file, or the reservation is released. Companion files live in a
 * ".kivo" folder next to the capture and are found from its complete file name. The tests work on
 * real files in temporary folders and drive the time with a fake clock, so the expected names can
 * be written out in full.
 */
#include "library/naming.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/unique_fd.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::library {
namespace {

namespace fs = std::filesystem;

// 2025-03-07 14:05:09 UTC.
const Clock::WallTime kWhen = Clock::WallTime{} + std::chrono::seconds(1741356309);

// Expected names spell out a local time, so the fixture pins both the time zone and the clock. The
// clock stands still unless a test advances it, which is what makes several requests fall in the
// same second.
class NamingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    void touch(const fs::path& p) { std::ofstream(p) << "x"; }

    test_support::TempDir dir;
    FakeClock clock{kWhen};
};

TEST_F(NamingTest, NamesInTheSameSecondCountUpFromTwo) {
    const fs::path a = unique_capture_path(dir.path(), "png", clock);
    const fs::path b = unique_capture_path(dir.path(), "png", clock);
    const fs::path c = unique_capture_path(dir.path(), "png", clock);
    EXPECT_EQ(a, dir.path() / "Kivo 2025-03-07 at 14.05.09.png");
    EXPECT_EQ(b, dir.path() / "Kivo 2025-03-07 at 14.05.09 (2).png");
    EXPECT_EQ(c, dir.path() / "Kivo 2025-03-07 at 14.05.09 (3).png");
    // Each name is held by its hidden part file: nothing stands under the
    // name itself until the finished file is moved there.
    for (const fs::path& p : {a, b, c}) {
        // symlink_status looks at the directory entry itself, so even a dangling link under the
        // name would be noticed here, where plain exists() on the path would miss it.
        EXPECT_FALSE(fs::exists(fs::symlink_status(p))) << p;
        EXPECT_TRUE(fs::is_regular_file(part_path(p))) << p;
        EXPECT_TRUE(holds_reservation(p)) << p;
    }

    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(unique_capture_path(dir.path(), "png", clock), dir.path() / "Kivo 2025-03-07 at 14.05.10.png");
}

TEST_F(NamingTest, WhatMakesANameTaken) {
    const std::string base = "Kivo 2025-03-07 at 14.05.09";
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::vector<std::string> folders;
        std::string expected;
    };
    // The first free number wins, not the one after the highest: with the plain name and (3)
    // taken, the answer is (2). Part files and folders block a name as much as finished files do.
    const std::vector<Case> cases = {
        {"a gap below is filled", {base + ".mp4", base + " (3).mp4"}, {}, base + " (2).mp4"},
        {"a leftover part file", {"." + base + ".mp4.part"}, {}, base + " (2).mp4"},
        {"a folder of that name", {}, {base + ".mp4"}, base + " (2).mp4"},
        {"another extension does not count", {base + ".png"}, {}, base + ".mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each case keeps the files and reservations of one case from pushing
        // up the numbers of the next.
        test_support::TempDir d;
        for (const auto& f : c.files) touch(d.path() / f);
        for (const auto& f : c.folders) fs::create_directory(d.path() / f);
        EXPECT_EQ(unique_capture_path(d.path(), "mp4", clock), d.path() / c.expected);
    }
}

TEST_F(NamingTest, ADanglingLinkIsNotWrittenThrough) {
    const std::string name = "Kivo 2025-03-07 at 14.05.09.png";
    // A check that follows links would call this name free, as the link's target does not exist,
    // and writing to it would then create elsewhere.png.
    fs::create_symlink(dir.path() / "elsewhere.png", dir.path() / name);
    EXPECT_EQ(unique_capture_path(dir.path(), "png", clock),
              dir.path() / "Kivo 2025-03-07 at 14.05.09 (2).png");
    EXPECT_FALSE(fs::exists(dir.path() / "elsewhere.png"));
}

TEST_F(NamingTest, CreatesTheFolderWithItsParents) {
    const fs::path folder = dir.path() / "a" / "b" / "Kivo";
    const fs::path p = unique_capture_path(folder, "html", clock);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(p.parent_path(), folder);
}

TEST_F(NamingTest, AFolderThatCannotBeMadeStillGivesAName) {
    // A regular file stands where a parent folder is needed, so the folder cannot be created. The
    // caller still gets the plain name, which means that a returned name alone does not prove a
    // reservation exists.
    touch(dir.path() / "file");
    const fs::path folder = dir.path() / "file" / "sub";
    EXPECT_EQ(unique_capture_path(folder, "png", clock), folder / "Kivo 2025-03-07 at 14.05.09.png");
}

TEST_F(NamingTest, ThreadsAskingAtOnceGetDifferentNames) {
    constexpr int kThreads = 8, kEach = 25;
    std::vector<std::vector<fs::path>> names(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread appends only to its own list, and the outer vector has its full size
            // before the threads start, so the test needs no lock of its own.
            for (int i = 0; i < kEach; ++i) names[t].push_back(unique_capture_path(dir.path(), "png", clock));
        });
    }
    for (auto& t : threads) t.join();
    std::set<fs::path> all;
    for (const auto& list : names) all.insert(list.begin(), list.end());
    // 8 threads with 25 requests each make 200 names. A set of 200 that holds both the plain name
    // and (200) shows that none was handed out twice.
    EXPECT_EQ(all.size(), std::size_t(kThreads * kEach));
    EXPECT_TRUE(all.contains(dir.path() / "Kivo 2025-03-07 at 14.05.09.png"));
    EXPECT_TRUE(all.contains(dir.path() / "Kivo 2025-03-07 at 14.05.09 (200).png"));
}

// The reservation is locked for as long as this process holds it, and the
// writer that takes it over gets that very file, lock and all.
TEST_F(NamingTest, AReservationIsLockedUntilItsWriterTakesItOver) {
    const fs::path name = unique_capture_path(dir.path(), "mp4", clock);
    const fs::path part = part_path(name);
    // An flock lock belongs to the open file description, so opening the part file again conflicts
    // even within one process. The lambda tries without waiting, and its own descriptor closes on
    // return, which drops any lock it did get.
    const auto locked_elsewhere = [&] {
        const UniqueFd other(::open(part.c_str(), O_RDONLY | O_CLOEXEC));
        return other && ::flock(other.get(), LOCK_EX | LOCK_NB) != 0;
    };
    EXPECT_TRUE(locked_elsewhere());

    EXPECT_FALSE(take_reserved_part(dir.path() / ".other.mp4.part"));
    // Taking over moves the open descriptor to the caller and ends the reservation, so a second
    // request for the same part file comes back empty.
    UniqueFd taken = take_reserved_part(part);
    ASSERT_TRUE(taken);
    EXPECT_FALSE(holds_reservation(name));
    EXPECT_FALSE(take_reserved_part(part)) << "taken once";
    EXPECT_TRUE(locked_elsewhere()) << "the lock went with it";
    // Writing through the descriptor and then measuring the file by its path shows that both lead
    // to the same file.
    ASSERT_EQ(::write(taken.get(), "x", 1), 1);
    EXPECT_EQ(fs::file_size(part), 1u);
    // Assigning an empty UniqueFd closes the descriptor, and the lock ends with it.
    taken = UniqueFd();
    EXPECT_FALSE(locked_elsewhere());
}

// A part file replaced behind the reservation's back is not handed out.
TEST_F(NamingTest, AReplacedPartFileIsNotTheReservation) {
    const fs::path name = unique_capture_path(dir.path(), "gif", clock);
    // The path is the same afterwards but the file behind it is new. Comparing paths would not
    // notice, and a writer would be given a descriptor to a file that no longer has a name.
    fs::remove(part_path(name));
    touch(part_path(name));
    EXPECT_FALSE(take_reserved_part(part_path(name)));
}

TEST(PartPath, IsAHiddenSiblingOfTheWholeName) {
    EXPECT_EQ(part_path("/caps/clip.mp4"), fs::path("/caps/.clip.mp4.part"));
    EXPECT_EQ(part_path("clip.mp4"), fs::path(".clip.mp4.part"));
    // A path that ends in a slash has an empty file name, so only the leading dot and ".part"
    // remain.
    EXPECT_EQ(part_path("/caps/"), fs::path("/caps/..part"));
    EXPECT_EQ(part_path("/caps/bad\xff.gif"), fs::path("/caps/.bad\xff.gif.part"));
}

TEST(CompanionPaths, UseTheWholeFileNameInTheKivoFolder) {
    struct Case {
        fs::path capture, project, original, guide;
    };
    // The extension stays part of the companion's name, so a.b.png and a.b.jpg would not share a
    // project file. A bare name gives a relative companion path, and invalid bytes are carried
    // over as they are.
    const std::vector<Case> cases = {
        {"/c/a.b.png", "/c/.kivo/a.b.png.json", "/c/.kivo/a.b.png.orig.png", "/c/.kivo/a.b.png.guide"},
        {"/c/notes", "/c/.kivo/notes.json", "/c/.kivo/notes.orig.png", "/c/.kivo/notes.guide"},
        {"g.html", ".kivo/g.html.json", ".kivo/g.html.orig.png", ".kivo/g.html.guide"},
        {"/c/x\x80y.png", "/c/.kivo/x\x80y.png.json", "/c/.kivo/x\x80y.png.orig.png", "/c/.kivo/x\x80y.png.guide"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capture.native());
        const auto [project, original] = companion_paths(c.capture);
        EXPECT_EQ(project, c.project);
        EXPECT_EQ(original, c.original);
        EXPECT_EQ(guide_copy_dir(c.capture), c.guide);
    }
}

// Names that read alike once their invalid bytes are shown as U+FFFD.
const std::vector<std::string> kHostileNames = {
    "caf\xe9.png", "caf\xEF\xBF\xBD.png", "caf\xff.png", "x\x80y.png", "x\xEF\xBF\xBDy.png",
    std::string(251, 'n') + ".png", std::string(250, 'n') + "\xe9.png",  // 255 bytes
    std::string(242, 'n') + ".png", std::string(241, 'n') + "\xe9.png",  // the longest with room for ".orig.png"
};

// These functions only compute paths, so even the 255-byte names can be tried, although
// ".orig.png" would make 264 bytes of them. One set collects the results for all names: nine names
// with four paths each must give 36 different entries.
TEST(CompanionPaths, EveryByteOfTheNameCounts) {
    std::set<fs::path> seen;
    for (const std::string& name : kHostileNames) {
        SCOPED_TRACE(name);
        const fs::path capture = fs::path("/c") / name;
        const auto [project, original] = companion_paths(capture);
        EXPECT_EQ(project, fs::path("/c/.kivo") / (name + ".json"));
        EXPECT_EQ(original, fs::path("/c/.kivo") / (name + ".orig.png"));
        EXPECT_EQ(guide_copy_dir(capture), fs::path("/c/.kivo") / (name + ".guide"));
        EXPECT_EQ(part_path(capture), fs::path("/c") / ("." + name + ".part"));
        for (const fs::path& p : {project, original, guide_copy_dir(capture), part_path(capture)})
            EXPECT_TRUE(seen.insert(p).second) << "shared: " << p;
    }
}

class DeleteTest : public NamingTest {
protected:
    fs::path capture() const { return dir.path() / "shot.png"; }
    fs::path kivo() const { return dir.path() / ".kivo"; }
    void make_companions() {
        // The folders come first because opening a file stream does not create missing parents;
        // touch would fail without a word.
        fs::create_directories(kivo() / "shot.png.guide" / "steps");
        touch(kivo() / "shot.png.json");
        touch(kivo() / "shot.png.orig.png");
        touch(kivo() / "shot.png.guide" / "guide.json");
        touch(kivo() / "shot.png.guide" / "steps" / "1.png");
        touch(kivo() / "other.png.json");
    }
};

TEST_F(DeleteTest, RemovesTheCaptureAndEverythingOfItsName) {
    touch(capture());
    make_companions();
    ASSERT_TRUE(delete_capture_files(capture()).has_value());
    EXPECT_FALSE(fs::exists(capture()));
    EXPECT_FALSE(fs::exists(kivo() / "shot.png.json"));
    EXPECT_FALSE(fs::exists(kivo() / "shot.png.orig.png"));
    EXPECT_FALSE(fs::exists(kivo() / "shot.png.guide"));
    EXPECT_TRUE(fs::exists(kivo() / "other.png.json"));
}

// Deletion fails when the capture itself is absent, and the companions must survive that: they may
// be the last copy of the user's edits.
TEST_F(DeleteTest, AMissingCaptureKeepsItsCompanions) {
    make_companions();
    const auto r = delete_capture_files(capture());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text(), "No such file or directory");
    EXPECT_TRUE(fs::exists(kivo() / "shot.png.json"));
    EXPECT_TRUE(fs::exists(kivo() / "shot.png.guide" / "guide.json"));
}

TEST_F(DeleteTest, APictureWithoutCompanionsIsDeleted) {
    touch(capture());
    EXPECT_TRUE(delete_capture_files(capture()).has_value());
    EXPECT_FALSE(fs::exists(capture()));
}

TEST_F(DeleteTest, NeverFollowsALink) {
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(outside / "inner");
    touch(outside / "keep.png");
    touch(outside / "inner" / "keep.png");
    touch(outside / "shot.png.json");

    // A copy folder that is a link, and a link inside a real copy folder.
    touch(capture());
    fs::create_directories(kivo());
    fs::create_directory_symlink(outside, kivo() / "shot.png.guide");
    ASSERT_TRUE(delete_capture_files(capture()).has_value());
    // exists() would follow the link and report on the target, so the test asks about the link
    // itself.
    EXPECT_FALSE(fs::is_symlink(kivo() / "shot.png.guide"));

    touch(capture());
    fs::create_directories(kivo() / "shot.png.guide");
    fs::create_directory_symlink(outside, kivo() / "shot.png.guide" / "link");
    ASSERT_TRUE(delete_capture_files(capture()).has_value());
    EXPECT_FALSE(fs::exists(kivo() / "shot.png.guide"));

    // A companion folder that is itself a link.
    fs::remove_all(kivo());
    touch(capture());
    // Now ".kivo" leads to the outside folder, which holds a shot.png.json. Deleting companions
    // through the link would remove that file, and the check at the end would catch it.
    fs::create_directory_symlink(outside, kivo());
    ASSERT_TRUE(delete_capture_files(capture()).has_value());

    EXPECT_TRUE(fs::exists(outside / "keep.png"));
    EXPECT_TRUE(fs::exists(outside / "inner" / "keep.png"));
    EXPECT_TRUE(fs::exists(outside / "shot.png.json"));
}

TEST_F(DeleteTest, EachNameKeepsItsOwnCompanions) {
    std::vector<std::string> names;
    // The longest suffix used here, ".orig.png", has 9 bytes, and a file name may have 255 on
    // common Linux file systems. Names up to 246 bytes can therefore have real companions; the two
    // 255-byte names are left out.
    std::ranges::copy_if(kHostileNames, std::back_inserter(names), [](const std::string& n) { return n.size() <= 246; });
    const fs::path kivo_dir = kivo();
    fs::create_directories(kivo_dir);
    for (const std::string& name : names) {
        touch(dir.path() / name);
        touch(kivo_dir / (name + ".json"));
        touch(kivo_dir / (name + ".orig.png"));
        fs::create_directories(kivo_dir / (name + ".guide"));
        touch(kivo_dir / (name + ".guide") / "guide.json");
    }
    // Captures are deleted one after another, and after each deletion every name is checked again:
    // those up to gone must have vanished with their companions, and the later ones must be
    // complete. Two names that shared a companion would show up as a file missing too early.
    for (std::size_t gone = 0; gone < names.size(); ++gone) {
        SCOPED_TRACE(names[gone]);
        ASSERT_TRUE(delete_capture_files(dir.path() / names[gone]).has_value());
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string& other = names[i];
            const bool kept = i > gone;
            EXPECT_EQ(fs::exists(dir.path() / other), kept) << other;
            EXPECT_EQ(fs::exists(kivo_dir / (other + ".json")), kept) << other;
            EXPECT_EQ(fs::exists(kivo_dir / (other + ".orig.png")), kept) << other;
            EXPECT_EQ(fs::exists(kivo_dir / (other + ".guide") / "guide.json"), kept) << other;
        }
    }
}

TEST_F(DeleteTest, AnUnwrittenReservationGoesWithWhatItsSaveMade) {
    // Unwritten: the reservation and the copy folder a failed first save made both go.
    const fs::path page = unique_capture_path(dir.path(), "html", clock);
    fs::create_directories(guide_copy_dir(page));
    touch(guide_copy_dir(page) / "guide.json");
    touch(kivo() / "other.html.json");
    // Nothing was written under the page's name, so the release removes the held part file and the
    // guide copy, while the companion of other.html stays.
    release_reservation(page);
    EXPECT_FALSE(fs::exists(page));
    EXPECT_FALSE(fs::exists(part_path(page)));
    EXPECT_FALSE(holds_reservation(page));
    EXPECT_FALSE(fs::exists(guide_copy_dir(page)));
    EXPECT_TRUE(fs::exists(kivo() / "other.html.json"));

    // A part file this process does not hold is somebody's write.
    touch(part_path(page));
    release_reservation(page);
    EXPECT_TRUE(fs::exists(part_path(page)));
    // The foreign part file is cleared away so that the next step starts with neither a page nor a
    // part file under this name.
    fs::remove(part_path(page));

    // Never reserved (the folder refused it): the copy folder still goes.
    fs::create_directories(guide_copy_dir(page));
    release_reservation(page);
    EXPECT_FALSE(fs::exists(guide_copy_dir(page)));

    // Written meanwhile: it is somebody's file now, and so is its copy.
    touch(page);
    fs::create_directories(guide_copy_dir(page));
    // The finished page is what tips the decision: the copy folder is the same as in the step
    // before, but now it has an owner and must stay.
    release_reservation(page);
    EXPECT_TRUE(fs::exists(page));
    EXPECT_TRUE(fs::exists(guide_copy_dir(page)));
}

}  // namespace
}  // namespace kivo::library
