/*
 * Checks the autostart entry both as a file that set_launch_at_login writes, keeps, replaces or
 * removes, and as text that a desktop has to parse. The fixture points XDG_CONFIG_HOME into a
 * temporary folder and captures the log, so a test can switch the setting and compare the file on
 * disk with what autostart_entry returns. The AutostartEntry tests skip the fixture and feed
 * autostart_entry awkward paths, once through a real launch and once byte for byte.
 */
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "core/log.hpp"
#include "platform/folders.hpp"
#include "platform/services.hpp"
#include "test_support/files.hpp"
#include "test_support/log_capture.hpp"
#include "test_support/process.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::platform {
namespace {

namespace fs = std::filesystem;

using test_support::read_text;

// XDG_CONFIG_HOME belongs to the whole process, so SetUp sets it anew for each test; that also
// undoes the broken value AFailureIsLogged leaves behind.
class LaunchAtLoginTest : public ::testing::Test {
protected:
    void SetUp() override {
        log::init_with_filter("kivo=debug");
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
    }
    fs::path entry() const { return dir.path() / "config" / "autostart" / "kivo.desktop"; }

    test_support::TempDir dir;
    test_support::LogCapture log{"kivo::platform"};
};

TEST_F(LaunchAtLoginTest, WritesTheEntryAndRemovesIt) {
    EXPECT_EQ(autostart_entry_path(), entry());
    set_launch_at_login(true);
    const auto& program = program_file();
    ASSERT_TRUE(program);
    EXPECT_EQ(read_text(entry()), autostart_entry(*program));
    // The newlines on both sides make this the whole line: a quoted program and no arguments. It
    // compares the plain path, so it relies on the test program's path needing no escapes.
    EXPECT_NE(read_text(entry()).find("\nExec=\"" + program->string() + "\"\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(entry().string() + ".tmp"));

    set_launch_at_login(false);
    EXPECT_FALSE(fs::exists(entry()));
    set_launch_at_login(false);  // nothing to remove: not a failure
    EXPECT_EQ(log.text(), "");
}

TEST_F(LaunchAtLoginTest, AnEntryThatAlreadySaysSoIsLeftAloneAndAnOtherOneIsReplaced) {
    set_launch_at_login(true);
    struct stat first {};
    ASSERT_EQ(::stat(entry().c_str(), &first), 0);
    set_launch_at_login(true);
    struct stat again {};
    ASSERT_EQ(::stat(entry().c_str(), &again), 0);
    // Equal text could not show a needless write, but a file written aside and renamed into place
    // would have another inode number.
    EXPECT_EQ(again.st_ino, first.st_ino) << "the same text was written again";

    // The temporary stream closes at the end of the statement, so the foreign text is on disk
    // before the next call reads it.
    std::ofstream(entry()) << "[Desktop Entry]\nExec=/elsewhere/kivo\n";
    set_launch_at_login(true);
    EXPECT_EQ(read_text(entry()), autostart_entry(*program_file()));
}

// Switched off (as every start with the setting off does), only an entry
// Kivo wrote goes: one in its own words that starts this program or a "kivo".
// A user's own entry of that name stays, and the log says so.
TEST_F(LaunchAtLoginTest, SwitchedOffItRemovesOnlyAnEntryKivoWrote) {
    const auto& program = program_file();
    ASSERT_TRUE(program);
    const std::string user_kivo = "[Desktop Entry]\nType=Application\nName=Kivo\nExec=kivo --hidden\n";
    struct Case {
        const char* what;
        std::string text;
        bool removed;
    };
    // Removal takes both the exact wording and a fitting program: the same words for syncthing
    // stay, and so does this program's entry with one line added. The second path is full of
    // characters that get escaped, so recognising a "kivo" has to work on an escaped Exec line
    // too.
    const Case cases[] = {
        {"this program's", autostart_entry(*program), true},
        {"another installed kivo's", autostart_entry("/opt/100% \"k\"/$x`y`\\z\t/kivo"), true},
        {"the user's, starting kivo their way", user_kivo, false},
        {"the user's, starting another program", "[Desktop Entry]\nType=Application\nExec=/usr/bin/syncthing\n", false},
        {"Kivo's words for another program", autostart_entry("/usr/bin/syncthing"), false},
        {"Kivo's with a key the user added", autostart_entry(*program) + "X-GNOME-Autostart-Delay=10\n", false},
        {"not an entry at all", "kivo", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No earlier call has enabled anything here, and a stream does not create missing folders.
        fs::create_directories(entry().parent_path());
        std::ofstream(entry()) << c.text;
        // Cleared for each case, or the message of an earlier one would spoil the exact comparison
        // below.
        log.clear();
        set_launch_at_login(false);
        EXPECT_EQ(fs::exists(entry()), !c.removed);
        if (c.removed) {
            EXPECT_EQ(log.text(), "");
        } else {
            EXPECT_EQ(read_text(entry()), c.text);
            EXPECT_EQ(log.text(), "info kivo::platform: launch at login is off; left " + entry().string() +
                                      " in place: Kivo did not write it\n");
        }
    }
}

TEST_F(LaunchAtLoginTest, NamesTheAppImageRatherThanTheCopyItMounts) {
    // The program file is read once per process: a fresh one, started with
    // APPIMAGE set, writes the entry and says whether it names the AppImage.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path appimage = dir.path() / "Kivo-0.4.15.AppImage";
    // The threadsafe style starts the test binary again and runs this test from the top, so the
    // child has been through SetUp itself. _Exit runs no destructors, which is why the child
    // removes its folder by hand. The entry goes to stderr because that is the text the pattern is
    // matched against.
    EXPECT_EXIT(
        {
            ::setenv("APPIMAGE", appimage.c_str(), 1);
            set_launch_at_login(true);
            const std::string written = read_text(entry());
            std::fprintf(stderr, "%s", written.c_str());
            const bool named = written == autostart_entry(appimage);
            fs::remove_all(dir.path());
            std::_Exit(named ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "Exec=\"[^\n]*/Kivo-0\\.4\\.15\\.AppImage\"\n");
}

TEST_F(LaunchAtLoginTest, AFailureIsLogged) {
    // A regular file stands where the configuration folder should be, so nothing can be created
    // beneath it, not even by root.
    std::ofstream(dir.path() / "file") << "x";
    ::setenv("XDG_CONFIG_HOME", (dir.path() / "file").c_str(), 1);
    set_launch_at_login(true);
    EXPECT_TRUE(log.text().starts_with("warning kivo::platform: failed to enable launch at login: ")) << log.text();
}

TEST(AutostartEntry, TheDesktopStartsExactlyThatProgram) {
    // A program whose path holds the characters the Exec rules care about
    // (but "%": GLib looks for the program before it undoes "%%").
    test_support::TempDir dir;
    const fs::path folder = dir.path() / "we ird $HOME `id` \"q\" back\\slash 'x' \t;&|";
    fs::create_directories(folder);
    const fs::path program = folder / "start.sh";
    const fs::path out = dir.path() / "started";
    // "$0" is the path the script was really started by, after all unquoting. The output file lies
    // outside the odd folder, so the single quotes around its name hold.
    std::ofstream(program) << "#!/bin/sh\nprintf '%s' \"$0\" > '" << out.string() << "'\n";
    fs::permissions(program, fs::perms::owner_all);

    const fs::path desktop_file = dir.path() / "kivo.desktop";
    std::ofstream(desktop_file) << autostart_entry(program);
    const auto launched = test_support::run_process({"gio", "launch", desktop_file.string()});
    ASSERT_EQ(launched.status, 0);
    // gio may return before the script has run, and the shell creates the file before printf fills
    // it, so existence alone is not enough.
    ASSERT_TRUE(test_support::wait_until([&] { return fs::exists(out) && !read_text(out).empty(); }));
    EXPECT_EQ(read_text(out), program.string());
}

TEST(AutostartEntry, QuotesEveryArgumentByTheDesktopEntryRules) {
    // Two layers of escaping add up. Quoting puts a backslash before a double quote, "$", a
    // backtick and a backslash; the string rules then double every backslash. So "$x" gets two
    // backslashes in front, and the single backslash before "z" becomes four. "%" is doubled on
    // its own account, as it would otherwise start a field code.
    EXPECT_EQ(autostart_entry("/opt/100% \"k\"/$x`y`\\z/kivo"),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Kivo\n"
              "Exec=\"/opt/100%% \\\\\"k\\\\\"/\\\\$x\\\\`y\\\\`\\\\\\\\z/kivo\"\n"
              "Terminal=false\n");
}

}  // namespace
}  // namespace kivo::platform
