#include "main/crash_report.hpp"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "core/atomic_file.hpp"
#include "core/thread.hpp"
#include "core/version.hpp"
#include "test_support/files.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::startup {
namespace {

namespace fs = std::filesystem;

const std::string kTime = R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})";
// The running version as it appears in an entry, and as a pattern.
const std::string kKivo = "Kivo " + std::string(kVersion);
const std::string kKivoPattern = std::regex_replace(kKivo, std::regex(R"(\.)"), R"(\.)");
const std::string kOlderEntry = "2025-01-02 03:04:05 Kivo 0.4.14 on thread main: panicked at a.rs:1:2:\nold\n";

// A private config folder for the test: XDG_CONFIG_HOME points into a temporary
// folder. Death tests re-run the test in a fresh process (so that the crash hook
// is installed anew); the child finds the parent's folder in KIVO_TEST_FOLDER.
class CrashLog : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        if (const char* inherited = std::getenv("KIVO_TEST_FOLDER")) {
            folder_ = inherited;
        } else {
            owned_.emplace();
            folder_ = owned_->path();
            setenv("KIVO_TEST_FOLDER", folder_.c_str(), 1);
        }
        const char* old = std::getenv("XDG_CONFIG_HOME");
        if (old) saved_ = old;
        setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
    }
    void TearDown() override {
        if (saved_) setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
        if (owned_) unsetenv("KIVO_TEST_FOLDER");
    }
    fs::path log_path() const { return folder_ / "config" / "Kivo" / "crash.log"; }
    std::string contents() const {
        auto text = read_file(log_path());
        return text ? *text : std::string("<no file>");
    }
    void write_older_entry() {
        fs::create_directories(log_path().parent_path());
        ASSERT_TRUE(write_file_atomic(log_path(), std::string_view(kOlderEntry)));
    }

    std::optional<test_support::TempDir> owned_;
    fs::path folder_;
    std::optional<std::string> saved_;
};

TEST(CrashEntry, LaysOutTimeVersionThreadAndReport) {
    std::tm when{};
    when.tm_year = 2026 - 1900, when.tm_mon = 0, when.tm_mday = 5;
    when.tm_hour = 7, when.tm_min = 8, when.tm_sec = 9;
    struct Case {
        FatalInfo info;
        std::string entry;
    };
    const Case cases[] = {
        {{"src/app/app.cpp", 120, 9, "index out of range", "main"},
         "2026-01-05 07:08:09 " + kKivo + " on thread main: panicked at src/app/app.cpp:120:9:\nindex out of range\n"},
        {{"src/capture/grab.cpp", 7, 13, "", "unnamed"},
         "2026-01-05 07:08:09 " + kKivo + " on thread unnamed: panicked at src/capture/grab.cpp:7:13\n"},
        {{"x.cpp", 1, 1, "two\nlines", "open-requests"},
         "2026-01-05 07:08:09 " + kKivo + " on thread open-requests: panicked at x.cpp:1:1:\ntwo\nlines\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(crash_entry(when, c.info), c.entry);
}

TEST_F(CrashLog, MainThreadFailureExitsWith101AndAppendsOneEntry) {
    write_older_entry();
    EXPECT_EXIT(
        {
            install_crash_hook();
            mark_main_thread();
            KIVO_CHECK(1 > 2, "the check failed");
        },
        ::testing::ExitedWithCode(101), "thread 'main' panicked at .*crash_report_test\\.cpp");
    const std::regex whole(std::regex_replace(kOlderEntry, std::regex(R"([.])"), R"(\.)") + kTime +
                           " " + kKivoPattern + R"( on thread main: panicked at \S*crash_report_test\.cpp:\d+:\d+:\n)"
                           R"(the check failed\n)");
    EXPECT_TRUE(std::regex_match(contents(), whole)) << contents();
}

TEST_F(CrashLog, NamedWorkerFailureComesBackFromJoinAndIsRecorded) {
    install_crash_hook();
    auto result = spawn("capture thread", [] { KIVO_CHECK(false, "grab failed"); }).join();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "capture thread panicked");
    EXPECT_TRUE(std::regex_match(result.error().full(),
                                 std::regex(R"(capture thread panicked: panicked at \S*crash_report_test\.cpp:\d+:\d+: grab failed)")))
        << result.error().full();
    // The config folder did not exist: it was made for the first entry.
    EXPECT_TRUE(std::regex_match(
        contents(), std::regex(kTime + " " + kKivoPattern + R"( on thread capture thread: panicked at \S*:\d+:\d+:\ngrab failed\n)")))
        << contents();
}

TEST_F(CrashLog, EntryWithoutMessageEndsAfterTheColumn) {
    install_crash_hook();
    auto result = spawn("", [] { fatal(""); }).join();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "thread panicked");
    EXPECT_TRUE(std::regex_match(contents(), std::regex(kTime + " " + kKivoPattern + R"( on thread unnamed: panicked at \S*crash_report_test\.cpp:\d+:\d+\n)")))
        << contents();
}

TEST_F(CrashLog, UnwritableLogGivesNoEntryButThePreviousHookRuns) {
    int previous_calls = 0;
    FatalHook previous = [&](const FatalInfo& info) {
        ++previous_calls;
        EXPECT_EQ(info.message, "boom");
    };
    const FatalInfo info{"f.cpp", 3, 4, "boom", "main"};

    // A folder where the file should be cannot be opened, not even by root.
    fs::create_directories(log_path());
    write_crash_report(previous, info);
    EXPECT_EQ(previous_calls, 1);
    EXPECT_TRUE(fs::is_directory(log_path()));
    fs::remove(log_path());

    // A link planted at the log's name is not followed, and a FIFO nobody reads
    // does not hold the failing process: neither stops root either.
    const fs::path victim = folder_ / "victim";
    std::ofstream(victim) << "not a log";
    fs::create_symlink(victim, log_path());
    write_crash_report(previous, info);
    EXPECT_EQ(previous_calls, 2);
    EXPECT_EQ(test_support::read_text(victim), "not a log");
    fs::remove(log_path());
    ASSERT_EQ(::mkfifo(log_path().c_str(), 0600), 0);
    ::alarm(30);  // a blocking open would never return
    write_crash_report(previous, info);
    ::alarm(0);
    EXPECT_EQ(previous_calls, 3);
    fs::remove(log_path());

    // No config folder at all: still the previous hook.
    unsetenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    std::string saved_home = home ? home : "";
    unsetenv("HOME");
    write_crash_report(previous, info);
    EXPECT_EQ(previous_calls, 4);
    if (home) setenv("HOME", saved_home.c_str(), 1);
}

int mode_of(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

TEST_F(CrashLog, TheLogAndItsFolderArePrivateWhateverTheUmask) {
    const mode_t old_umask = ::umask(022);
    write_crash_report({}, FatalInfo{"f.cpp", 1, 2, "first", "main"});
    EXPECT_EQ(mode_of(log_path().parent_path()), 0700);
    EXPECT_EQ(mode_of(log_path()), 0600);
    // A folder and log left open by an older version are narrowed.
    fs::permissions(log_path().parent_path(), fs::perms(0755));
    fs::permissions(log_path(), fs::perms(0644));
    write_crash_report({}, FatalInfo{"f.cpp", 1, 2, "second", "main"});
    EXPECT_EQ(mode_of(log_path().parent_path()), 0700);
    EXPECT_EQ(mode_of(log_path()), 0600);
    EXPECT_NE(contents().find("second"), std::string::npos);
    ::umask(old_umask);
}

// The seconds between the entry's local time and now.
double seconds_from_now(const std::string& entry) {
    std::tm when{};
    if (!strptime(entry.c_str(), "%Y-%m-%d %H:%M:%S", &when)) return 1e9;
    when.tm_isdst = -1;
    return std::difftime(std::time(nullptr), std::mktime(&when));
}

TEST_F(CrashLog, FatalSignalWritesAnEntryThenDiesOfTheSignal) {
    write_older_entry();
    EXPECT_EXIT(
        {
            install_crash_hook();
            mark_main_thread();
            ::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    const std::string text = contents();
    ASSERT_TRUE(text.starts_with(kOlderEntry)) << text;
    const std::string entry = text.substr(kOlderEntry.size());
    EXPECT_TRUE(std::regex_match(entry, std::regex(kTime + " " + kKivoPattern + R"( on thread main: panicked at <unknown>:0:0:\nfatal signal SIGSEGV\n)")))
        << entry;
    EXPECT_LT(std::abs(seconds_from_now(entry)), 120) << entry;
    EXPECT_EQ(mode_of(log_path()), 0600);  // written by the older version at 0644
}

TEST_F(CrashLog, AbortInANamedWorkerNamesThatThread) {
    EXPECT_EXIT(
        {
            install_crash_hook();
            (void)spawn("encoder", [] { std::abort(); }).join();
        },
        ::testing::KilledBySignal(SIGABRT), "");
    EXPECT_TRUE(std::regex_match(contents(), std::regex(kTime + " " + kKivoPattern + R"( on thread encoder: panicked at <unknown>:0:0:\nfatal signal SIGABRT\n)")))
        << contents();
}

// Writes past a file-size limit twice, printing each failure; exits 0 when
// both writes failed and the process lived on.
[[noreturn]] void write_past_the_size_limit(const fs::path& folder) {
    install_crash_hook();
    mark_main_thread();
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 4096;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(2);
    const std::string big(limit.rlim_cur * 2, 'x');
    for (const char* name : {"first", "second"}) {
        auto written = write_file_atomic(folder / name, std::string_view(big));
        if (written) std::_Exit(3);
        std::fprintf(stderr, "%s\n", written.error().full().c_str());
    }
    std::_Exit(0);
}

// A write past the file-size limit fails with its error instead of killing
// the process, and the log tells of it once however many writes fail.
TEST_F(CrashLog, FileSizeLimitFailsTheWriteAndLeavesOneEntry) {
    EXPECT_EXIT(write_past_the_size_limit(folder_), ::testing::ExitedWithCode(0), "File too large");
    EXPECT_TRUE(std::regex_match(contents(), std::regex(kTime + " " + kKivoPattern +
                                                        R"( on thread main: file size limit exceeded \(SIGXFSZ\); the write failed\n)")))
        << contents();
}

}  // namespace
}  // namespace kivo::startup
