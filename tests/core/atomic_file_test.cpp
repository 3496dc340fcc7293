/*
 * Exercises write_file_atomic and read_file on real files in temporary folders. Writes that need
 * watching get an AtomicWriteCalls object through the options: RecordingCalls notes the steps or
 * makes one fail, and ProbeLock looks at the file lock just before the rename. Afterwards the
 * tests compare the target's contents, the error text and the folder's listing, where a leftover
 * temporary shows up as an extra name. The read tests cover a missing path, things that are not
 * regular files, and files over the size limit.
 */
#include "core/atomic_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/unique_fd.hpp"
#include "test_support/files.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using test_support::read_text;

// Sorted because directory_iterator gives entries in no fixed order while ElementsAre compares
// them by position. Dotfiles are listed too, so a forgotten ".keep.txt.part" would be seen.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t mode_of(const fs::path& path) {
    // Zeroed first, so a path that lstat cannot read gives mode 0, which matches none of the
    // expected modes.
    struct stat st {};
    ::lstat(path.c_str(), &st);
    // Drops the file type bits and keeps the permissions: 0100644 becomes 0644.
    return st.st_mode & 07777;
}

// Records every step and can make one of them fail.
struct RecordingCalls : AtomicWriteCalls {
    std::vector<std::string> steps;
    // With the default the limit is never reached in practice, and write() passes the size on
    // unchanged.
    std::size_t fail_write_after = SIZE_MAX;  // bytes accepted before the disk is "full"
    bool fail_fsync = false;
    bool fail_rename = false;
    std::size_t written = 0;

    // The step is noted before the outcome is decided, so a refused call is in the list as well.
    ssize_t write(int fd, const void* data, std::size_t size) override {
        steps.push_back("write");
        // A write that crosses the limit is cut short, and the one after it is refused. With a
        // limit of 5 and 25 bytes offered, the first call takes 5 and returns 5; the next finds
        // written at 5 and returns -1. With a limit of 0 the very first call is refused.
        if (written >= fail_write_after) {
            errno = ENOSPC;
            return -1;
        }
        // Cannot wrap below zero: the check above has returned unless written is under the limit.
        size = std::min(size, fail_write_after - written);
        ssize_t n = AtomicWriteCalls::write(fd, data, size);
        // Only successful writes count; a -1 cast to size_t would become a huge number.
        if (n > 0) written += static_cast<std::size_t>(n);
        return n;
    }
    int fsync(int fd, const fs::path& what) override {
        // Only the last part of the path is noted, so the expected steps do not depend on where
        // the temporary folder lies.
        steps.push_back("fsync " + what.filename().string());
        if (fail_fsync) {
            // The caller's message ends with the system text for errno, so each simulated failure
            // must set it before returning -1.
            errno = EIO;
            return -1;
        }
        return AtomicWriteCalls::fsync(fd, what);
    }
    int rename(const fs::path& from, const fs::path& to) override {
        steps.push_back("rename " + from.filename().string() + " " + to.filename().string());
        // Returns without renaming anything, so the temporary is still there for write_file_atomic
        // to remove.
        if (fail_rename) {
            errno = EXDEV;
            return -1;
        }
        return AtomicWriteCalls::rename(from, to);
    }
};

TEST(AtomicFile, ReplacesTheOldFileAndLeavesNoTemporary) {
    test_support::TempDir dir;
    fs::path file = dir / "settings.json";
    // The first text is the longer one: writing "new" over it in place without truncating would
    // leave the old tail behind.
    ASSERT_TRUE(write_file_atomic(file, std::string_view("old contents that are longer")));
    ASSERT_TRUE(write_file_atomic(file, std::string_view("new")));
    EXPECT_EQ(read_file(file).value(), "new");
    EXPECT_THAT(names_in(dir.path()), testing::ElementsAre("settings.json"));
}

TEST(AtomicFile, FlushesTheTemporaryBeforeTheRenameAndTheFolderAfter) {
    test_support::TempDir dir;
    fs::path file = dir / "settings.json";
    RecordingCalls calls;
    const std::byte bytes[] = {std::byte{0}, std::byte{0xff}, std::byte{'\n'}};
    ASSERT_TRUE(write_file_atomic(file, std::span<const std::byte>(bytes),
                                  {.temporary = dir / "settings.json.tmp", .calls = &calls}));
    // The length is given because a string built from the literal alone would stop at the leading
    // zero byte.
    EXPECT_EQ(read_file(file).value(), std::string("\0\xff\n", 3));
    // Asserted, not just expected, since the lines below index the steps up to 3.
    ASSERT_EQ(calls.steps.size(), 4u);
    // The temporary's name keeps the given one as its prefix, made unique.
    EXPECT_THAT(calls.steps[1], testing::MatchesRegex("fsync settings\\.json\\.tmp\\.[0-9a-f]{8}"));
    EXPECT_THAT(calls.steps[2], testing::MatchesRegex("rename settings\\.json\\.tmp\\.[0-9a-f]{8} settings\\.json"));
    EXPECT_EQ(calls.steps[0], "write");
    // The rename changes the folder, not the file, so the folder needs its own fsync for the new
    // name to survive a power cut.
    EXPECT_EQ(calls.steps[3], "fsync " + dir.path().filename().string());
    EXPECT_THAT(names_in(dir.path()), testing::ElementsAre("settings.json"));
}

// Up to the rename a failure is one to write the temporary; the rename
// itself fails to save the file.
TEST(AtomicFile, AFailureAnywhereLeavesTheOldFileWholeAndNoTemporary) {
    struct Case {
        const char* name;
        // Lambdas without captures convert to this plain function pointer.
        void (*arrange)(RecordingCalls&);
        const char* error;  // {tmp} and {target} stand for the paths
    };
    const Case cases[] = {
        {"disk full part-way", [](RecordingCalls& c) { c.fail_write_after = 5; },
         "writing {tmp}: No space left on device"},
        {"disk full at once", [](RecordingCalls& c) { c.fail_write_after = 0; },
         "writing {tmp}: No space left on device"},
        {"flush fails", [](RecordingCalls& c) { c.fail_fsync = true; },
         "writing {tmp}: flushing it to disk: Input/output error"},
        {"rename fails", [](RecordingCalls& c) { c.fail_rename = true; },
         "saving {target}: Invalid cross-device link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::TempDir dir;
        fs::path file = dir / "keep.txt";
        // Used with exact_temporary below, so the name gets no random suffix and the expected
        // error can spell it out.
        const fs::path part = dir / ".keep.txt.part";
        // Saved with the ordinary calls, so the arranged failure strikes only the second write.
        ASSERT_TRUE(write_file_atomic(file, std::string_view("precious")));
        RecordingCalls calls;
        c.arrange(calls);
        auto written = write_file_atomic(file, std::string_view("a much longer replacement"),
                                         {.temporary = part, .exact_temporary = true, .calls = &calls});
        ASSERT_FALSE(written);
        // The pattern comes from the table, not from a constant expression, hence fmt::runtime.
        // Both paths are always passed; fmt ignores a named argument the pattern does not use.
        EXPECT_EQ(written.error().full(),
                  fmt::format(fmt::runtime(c.error), fmt::arg("tmp", part.string()), fmt::arg("target", file.string())));
        EXPECT_EQ(read_text(file), "precious");
        EXPECT_THAT(names_in(dir.path()), testing::ElementsAre("keep.txt"));
    }
}

TEST(AtomicFile, RefusesToUseTheFileItselfAsItsTemporary) {
    test_support::TempDir dir;
    fs::path file = dir / "keep.txt";
    ASSERT_TRUE(write_file_atomic(file, std::string_view("precious")));
    // Were this accepted, the new bytes would go straight into the only copy, with no old file
    // left to fall back on.
    auto written = write_file_atomic(file, std::string_view("x"), {.temporary = file, .exact_temporary = true});
    ASSERT_FALSE(written);
    EXPECT_EQ(read_text(file), "precious");
}

TEST(AtomicFile, ReportsWhereItFailed) {
    test_support::TempDir dir;
    // The target's folder exists and only the temporary's is missing, so the error has to name the
    // temporary.
    auto missing = write_file_atomic(dir / "keep.txt", std::string_view("x"),
                                     {.temporary = dir / "no-such-folder" / "keep.tmp", .exact_temporary = true});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().full(),
              "writing " + (dir / "no-such-folder" / "keep.tmp").string() + ": No such file or directory");
    // Renaming onto a folder fails after the temporary was written: it goes again.
    fs::create_directories(dir / "a-folder" / "inside");
    // A regular file cannot be renamed onto a directory; the system's EISDIR supplies the text
    // after the colon.
    auto onto_folder = write_file_atomic(dir / "a-folder", std::string_view("x"));
    ASSERT_FALSE(onto_folder);
    EXPECT_EQ(onto_folder.error().full(), "saving " + (dir / "a-folder").string() + ": Is a directory");
    EXPECT_THAT(names_in(dir.path()), testing::ElementsAre("a-folder"));
}

TEST(AtomicFile, LinksPlantedAtTheTemporaryNameAreNeverWrittenThrough) {
    for (bool symbolic : {true, false}) {
        SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
        test_support::TempDir dir;
        fs::path victim = dir / "victim";
        ASSERT_TRUE(write_file_atomic(victim, std::string_view("not yours")));
        if (symbolic) fs::create_symlink(victim, dir / "out.png.tmp");
        else fs::create_hard_link(victim, dir / "out.png.tmp");

        // Default options: the temporary gets some other name, and the planted "out.png.tmp" stays
        // out of it.
        ASSERT_TRUE(write_file_atomic(dir / "out.png", std::string_view("picture")));
        EXPECT_EQ(read_text(dir / "out.png"), "picture");
        EXPECT_EQ(read_text(victim), "not yours");
        // The symbolic link must still be there after the save. A hard link never counts as a
        // symlink, so the same comparison fits both rounds.
        EXPECT_EQ(fs::is_symlink(dir / "out.png.tmp"), symbolic);

        // The exact name a part file uses is not followed either.
        auto exact = write_file_atomic(dir / "out.png", std::string_view("again"),
                                       {.temporary = dir / "out.png.tmp", .exact_temporary = true});
        EXPECT_EQ(read_text(victim), "not yours");
        if (symbolic) {
            EXPECT_FALSE(exact);
            // The refused write has not reached the rename, so the first picture is still in
            // place.
            EXPECT_EQ(read_text(dir / "out.png"), "picture");
        } else {
            // A hard link is only a name: removing it leaves the victim whole.
            EXPECT_TRUE(exact);
            EXPECT_EQ(read_text(dir / "out.png"), "again");
        }
    }
}

TEST(AtomicFile, AnExactTemporaryTakesOverALeftoverButNotALiveWrite) {
    test_support::TempDir dir;
    const fs::path part = dir / ".clip.mp4.part";
    const AtomicWriteOptions options{.temporary = part, .exact_temporary = true};
    { std::ofstream(part) << "left by a crash"; }
    // The stream above has closed and nobody holds a lock on the leftover, so the write may take
    // the name over.
    ASSERT_TRUE(write_file_atomic(dir / "clip.mp4", std::string_view("first"), options));
    EXPECT_THAT(names_in(dir.path()), testing::ElementsAre("clip.mp4"));

    { std::ofstream(part) << "still being written"; }
    // Stands in for another saver. A flock belongs to the open file description, so a second open
    // conflicts with it even inside one process. The lock lasts until this descriptor is closed,
    // so it must stay in scope past the write below.
    UniqueFd writer(::open(part.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(writer.get(), LOCK_EX), 0);
    auto busy = write_file_atomic(dir / "clip.mp4", std::string_view("second"), options);
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error().full(), "writing " + part.string() + ": another save is writing it");
    // The lock has to be tried before the part file is truncated or removed; otherwise the other
    // saver's bytes would be gone by the time the write is refused.
    EXPECT_EQ(read_text(part), "still being written");
    EXPECT_EQ(read_text(dir / "clip.mp4"), "first");
}

TEST(AtomicFile, TheTemporaryIsLockedUntilItIsRenamed) {
    test_support::TempDir dir;
    struct ProbeLock : AtomicWriteCalls {
        bool locked = false;
        int rename(const fs::path& from, const fs::path& to) override {
            // Opened anew on purpose: a duplicate of the writer's descriptor would share its lock
            // and see no conflict.
            UniqueFd other(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
            // LOCK_NB matters: the lock's holder is waiting for this very call to return, so a
            // blocking flock would never end. A failed open leaves locked false and fails the
            // test.
            locked = other && ::flock(other.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
            return AtomicWriteCalls::rename(from, to);
        }
    } calls;
    ASSERT_TRUE(write_file_atomic(dir / "a.png", std::string_view("x"),
                                  {.temporary = dir / ".a.png.part", .exact_temporary = true, .calls = &calls}));
    EXPECT_TRUE(calls.locked);
}

TEST(AtomicFile, KeepsTheModeOfWhatItReplacesAndPrivateFilesAre0600) {
    test_support::TempDir dir;
    // Fixes the process-wide umask so the result does not depend on the caller's shell: 0666
    // without 022 is 0644. The old value is put back at the end.
    const mode_t old_umask = ::umask(022);
    ASSERT_TRUE(write_file_atomic(dir / "new", std::string_view("x")));
    EXPECT_EQ(mode_of(dir / "new"), 0644u);

    ASSERT_TRUE(write_file_atomic(dir / "kept", std::string_view("x")));
    // Differs from the 0644 a new file gets here, so finding 0640 later shows that the mode was
    // carried over.
    fs::permissions(dir / "kept", fs::perms(0640));
    ASSERT_TRUE(write_file_atomic(dir / "kept", std::string_view("y")));
    EXPECT_EQ(mode_of(dir / "kept"), 0640u);

    ASSERT_TRUE(write_file_atomic(dir / "private", std::string_view("x"), {.private_file = true}));
    EXPECT_EQ(mode_of(dir / "private"), 0600u);
    // Here private_file wins over the mode of the file being replaced: "new" goes from 0644 to
    // 0600.
    ASSERT_TRUE(write_file_atomic(dir / "new", std::string_view("y"), {.private_file = true}));
    EXPECT_EQ(mode_of(dir / "new"), 0600u);
    ::umask(old_umask);
}

// Savers racing each other while a loader reads: every read sees one whole
// version, never an empty or cut file.
TEST(AtomicFile, ConcurrentSaversNeverShowALoaderATornFile) {
    test_support::TempDir dir;
    const fs::path file = dir / "settings.json";
    // Each version is one letter repeated, 4000, 5000 or 6000 times, so a cut file or a mix of two
    // versions equals none of them.
    auto version = [](int saver) { return std::string(4000 + saver * 1000, static_cast<char>('a' + saver)); };
    // Written before any thread starts, so the loader never finds the file missing.
    ASSERT_TRUE(write_file_atomic(file, std::string_view(version(0))));

    std::atomic<int> failures{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> savers;
    for (int saver = 0; saver < 3; ++saver)
        savers.emplace_back([&, saver] {
            // All three savers pass the same temporary name below; the suffix added to it keeps
            // their files apart. With exact_temporary they could refuse one another.
            const std::string text = version(saver);
            for (int round = 0; round < 300; ++round)
                if (!write_file_atomic(file, std::string_view(text), {.temporary = dir / "settings.json.tmp"}))
                    ++failures;
        });
    // Plain ints will do: only the loader changes them, and they are read after it is joined.
    int loads = 0, torn = 0;
    std::thread loader([&] {
        while (!done) {
            auto text = read_file(file, kRecordFileLimit);
            ++loads;
            if (!text || (*text != version(0) && *text != version(1) && *text != version(2))) ++torn;
        }
    });
    // The savers are joined before done is set, so the loader keeps reading until the last save is
    // over.
    for (auto& s : savers) s.join();
    done = true;
    loader.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(torn, 0) << "of " << loads << " loads";
    EXPECT_GT(loads, 0);
    EXPECT_THAT(names_in(dir.path()), testing::ElementsAre("settings.json"));
}

TEST(ReadFile, ReportsMissingFiles) {
    test_support::TempDir dir;
    EXPECT_EQ(read_file(dir / "absent").error().full(),
              "opening " + (dir / "absent").string() + ": No such file or directory");
}

TEST(ReadFile, RefusesWhatIsNotARegularFileWithoutWaiting) {
    test_support::TempDir dir;
    const fs::path fifo = dir / "settings.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A blocking open of a FIFO with no writer never returns: the alarm ends the test instead.
    ::alarm(30);
    // A directory can be opened read-only without an error, and /dev/zero never reaches an end, so
    // a successful open alone does not make a path readable as a file.
    for (const fs::path& path : {fifo, fs::path("/dev/zero"), dir.path()})
        EXPECT_EQ(read_file(path).error().full(), path.string() + " is not a regular file");
    ::alarm(0);
}

// The field is given with its colon. For "VmRSS:    1234 kB", stol skips the blanks, stops at the
// unit and returns 1234.
long status_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field)) return std::stol(line.substr(std::strlen(field)));
    // No such field: the memory test's "before > 0" then fails instead of comparing nonsense.
    return -1;
}

// The child exits with 0 only if the default limit refuses the file and its peak memory grew by
// less than 64 * 1024 KiB, or 64 MiB, far below the file's 3 GiB.
TEST(ReadFile, RefusesABigFileBeforeReadingIt) {
    test_support::TempDir dir;
    const fs::path big = dir / "big.png";
    {
        UniqueFd fd(::open(big.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        // The ll suffix is needed: 3 << 30 is 3221225472, more than a 32-bit int holds.
        ASSERT_EQ(::ftruncate(fd.get(), 3ll << 30), 0);  // sparse: takes no room on disk
    }
    EXPECT_EQ(read_file(big, 1000).error().full(), big.string() + " is too large: 3221225472 bytes, at most 1000");
    // In a child, so that a faulty read cannot take the test's memory: its peak stays near where it began.
    EXPECT_EXIT(
        {
            std::ofstream("/proc/self/clear_refs") << "5";  // restarts the peak count
            const long before = status_kib("VmRSS:");
            const bool refused = !read_file(big);
            const long grown = status_kib("VmHWM:") - before;
            std::_Exit(refused && before > 0 && grown < 64 * 1024 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    { std::ofstream(dir / "small") << "12345"; }
    // The limit is inclusive: five bytes pass a limit of 5 and are refused at 4.
    EXPECT_EQ(read_file(dir / "small", 5).value(), "12345");
    EXPECT_FALSE(read_file(dir / "small", 4));
}

}  // namespace
}  // namespace kivo
