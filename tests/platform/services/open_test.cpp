/*
 * Tests opening files, folders and web addresses with real handlers, kept apart from the user's
 * desktop by a private bus, private XDG folders and a private display. in_child forks, runs the
 * action under that environment and waits for the output file, which is written by the handler
 * script, by the fake file manager or by an error callback, depending on the test. Since the
 * action runs in another process, its results come back only through files: the arguments and the
 * log. The OpenUrl tests need none of this and check which addresses are let through.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "core/image.hpp"
#include "core/log.hpp"
#include "fake_file_manager.hpp"
#include "platform/desktop.hpp"
#include "platform/services.hpp"
#include "test_support/files.hpp"
#include "test_support/log_capture.hpp"
#include "test_support/private_display.hpp"
#include "test_support/process.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::platform {
namespace {

namespace fs = std::filesystem;

using test_support::read_text;

// A session bus of our own, so that tests running side by side never meet
// on one (a fake file manager of one test would answer another's call).
class PrivateBus {
public:
    // Blocks until the daemon has printed its address, so the bus can be used once the constructor
    // returns. If the pipe or the start fails, the address stays empty.
    PrivateBus() {
        int fds[2];
        // Close-on-exec keeps both pipe ends out of the daemon; only the copy that dup2 makes on
        // descriptor 1 survives the exec.
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        // With --nofork the spawned process is the daemon itself, so pid_ is the right one to
        // signal and to wait for.
        const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr};
        // posix_spawnp returns an error number and may leave pid_ undefined on failure, hence the
        // reset.
        if (::posix_spawnp(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // The parent's write end is closed by now, so a daemon that dies early ends the loop with
        // end of file instead of blocking it.
        char c;
        while (pid_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') address_ += c;
        ::close(fds[0]);
    }
    ~PrivateBus() {
        // kill with -1 would signal every process the user may signal, so a daemon that never
        // started has to stop here.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    const std::string& address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

// A default application for pictures, folders and web addresses, registered
// in private XDG folders: a script that writes its arguments, one a line.
class DefaultAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(data / "applications");
        fs::create_directories(config);
        // Prints to a side file and moves it into place, because in_child takes the mere existence
        // of the output as the sign that the handler is done.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << out.string() << ".tmp'\nmv '"
                              << out.string() << ".tmp' '" << out.string() << "'\n";
        fs::permissions(script, fs::perms::owner_all);
        // "%f" hands the script a local path and "%u" an address, which is why the tests expect
        // plain paths for files and folders.
        write_entry("kivo-test-files.desktop", "%f", "image/png;inode/directory;");
        write_entry("kivo-test-web.desktop", "%u", "x-scheme-handler/https;");
        std::ofstream(config / "mimeapps.list") << "[Default Applications]\n"
                                                   "image/png=kivo-test-files.desktop\n"
                                                   "inode/directory=kivo-test-files.desktop\n"
                                                   "x-scheme-handler/https=kivo-test-web.desktop\n";
    }

    // The script's path goes into Exec unquoted, so the temporary folder's path must hold no
    // spaces or other reserved characters.
    void write_entry(const std::string& name, const std::string& code, const std::string& types) {
        std::ofstream(data / "applications" / name) << "[Desktop Entry]\nType=Application\nName=" << name
                                                    << "\nExec=" << script.string() << " " << code
                                                    << "\nMimeType=" << types << "\nNoDisplay=true\n";
    }

    // Runs `action` in a child whose GTK starts with these folders, and waits
    // for the handler's arguments (empty when it never ran). The child's
    // warnings land in `child_log`.
    std::string in_child(const std::function<void()>& action) {
        // The child works on a copy of the test's memory: variables an action changes by reference
        // stay unchanged in the parent.
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
            ::setenv("XDG_DATA_HOME", data.c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
            log::init_with_filter("kivo=info");
            {
                // The inner block ends the capture before the child exits; the text has to be
                // saved while the capture still exists.
                test_support::LogCapture log("kivo::platform");
                if (test_support::start_private_display()) {
                    action();
                    // Keeps the child alive while the launch is under way. An action that leads to
                    // no output costs the full 15 seconds.
                    test_support::wait_until([&] { return fs::exists(out); }, std::chrono::seconds(15));
                }
                std::ofstream(child_log) << log.text();
            }
            // _exit does not flush stdio, so that is done first. Returning into gtest instead
            // would destroy the child's copy of the fixture, which would stop the parent's bus
            // daemon.
            std::fflush(nullptr);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        return fs::exists(out) ? read_text(out) : std::string();
    }

    // Order matters: the paths below are built from dir, and the bus is stopped before the folder
    // goes, as members are destroyed in reverse.
    test_support::TempDir dir;
    PrivateBus bus;
    fs::path data = dir.path() / "data";
    fs::path config = dir.path() / "config";
    fs::path script = dir.path() / "handler";
    fs::path out = dir.path() / "arguments";
    fs::path child_log = dir.path() / "log";
};

TEST_F(DefaultAppTest, OpensAFileWithItsExactPath) {
    const fs::path pictures = dir.path() / "my pictures";
    fs::create_directories(pictures);
    // A shell would run the "$(...)" part or split the name at its spaces, and treating the path
    // as a URI would turn the literal "%20" into a space.
    const fs::path picture = pictures / "a b $(touch pwned); 'q' & \"x\" %20.png";
    const auto png = encode_png(RgbaImage::filled(2, 2, 0xFF0000FFu));
    // Real PNG bytes make the content agree with the name, so the type is image/png however it is
    // detected, and that type selects the handler.
    std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), png->size());

    // The script prints one argument a line, so a path split in two would show up as extra lines.
    EXPECT_EQ(in_child([&] { open_with_default_app(picture.string()); }), picture.string() + "\n");
    // A command run from the name would leave its file in its working directory, which may be the
    // picture's folder or the test's own.
    EXPECT_FALSE(fs::exists(pictures / "pwned"));
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_EQ(read_text(child_log), "");
}

TEST_F(DefaultAppTest, OpensAnAcceptedAddress) {
    const std::string url = "https://example.com/caf\xC3\xA9?q=1#top";
    EXPECT_EQ(in_child([&] { open_url(url); }), url + "\n");
}

TEST_F(DefaultAppTest, ShowInFolderOpensTheFolderWithoutAFileManager) {
    const fs::path folder = dir.path() / "saved shots";
    fs::create_directories(folder);
    const fs::path file = folder / "Kivo 2025-03-07 at 14.05.09.png";
    std::ofstream(file) << "x";
    EXPECT_EQ(in_child([&] { show_in_folder(file); }), folder.string() + "\n");
    EXPECT_EQ(read_text(child_log), "");
}

TEST_F(DefaultAppTest, ShowInFolderAsksTheFileManagerFirst) {
    ASSERT_FALSE(bus.address().empty()) << "no private session bus";
    const fs::path file = dir.path() / "saved shots" / "a b.png";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
    const std::string uris = in_child([&] {
        // Served from the desktop's thread, as the fake needs the running main loop. If it cannot
        // be set up, the action ends early and the empty result fails the comparison below.
        if (!desktop().call([&] { return test_support::serve_fake_file_manager(out); })) return;
        show_in_folder(file);
    });
    EXPECT_EQ(uris, "file://" + dir.path().string() + "/saved%20shots/a%20b.png\n");
}

// A desktop that knows no application at all (no system folders, none of
// ours registered): the caller hears the cause, and the log says it too.
TEST_F(DefaultAppTest, WhenNoApplicationTakesTheFileTheCallerHearsWhy) {
    const fs::path file = dir.path() / "saved shots" / "a b.png";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
    const fs::path nowhere = dir.path() / "nowhere";
    fs::create_directories(nowhere);
    // Called inside the child, after in_child has set its own folders, so these values win and the
    // parent's environment stays as it was.
    const auto without_applications = [&] {
        for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
            ::setenv(name, nowhere.c_str(), 1);
    };
    // Written aside and renamed: the child ends as soon as the file is there.
    const auto write_cause = [this](std::string cause) {
        std::ofstream(out.string() + ".tmp") << cause;
        fs::rename(out.string() + ".tmp", out);
    };
    const struct {
        const char* what;
        std::function<void()> action;
    } cases[] = {
        {"open", [&] { open_with_default_app(file.string(), write_cause); }},
        {"show in folder", [&] { show_in_folder(file, write_cause); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A file left by the previous case would end the child's wait at once and pass for this
        // case's cause.
        fs::remove(out);
        // No handler can run here, so what in_child returns is the cause that write_cause stored.
        const std::string cause = in_child([&] {
            without_applications();
            c.action();
        });
        // Also gives the next check its meaning, since an empty string is found in any log.
        EXPECT_NE(cause, "") << "the caller was not told";
        EXPECT_NE(read_text(child_log).find(cause), std::string::npos) << read_text(child_log);
    }
}

TEST(OpenUrl, AcceptsOnlySecureAddressesWithoutSpecialCharacters) {
    struct Case {
        std::string url;
        bool accepted;
    };
    std::vector<Case> cases = {
        {"https://example.com/", true},
        {"https://exampl\xC3\xA9.com/caf\xC3\xA9", true},
        {"https://example.com/path?q=1#frag", true},
        {"https://", true},
        {"https://example.com/a b", false},
        {"HTTPS://example.com/", false},
        {"http://example.com/", false},
        {"file:///etc/passwd", false},
        {"https:/", false},
        {"", false},
        {"https://example.com/a\tb", false},
        {"https://example.com/\x7f", false},
        {"https://example.com/\xC2\x85", false},  // U+0085, a C1 control
        {"https://example.com/\xC2\xA0", true},   // U+00A0 is no control
        {"https://example.com/\xff", false},      // not UTF-8
    };
    // Each character is added to an address that is accepted without it, so a refusal is down to
    // that character alone.
    for (char c : std::string(" !\"%&<>^|")) cases.push_back({std::string("https://example.com/") + c, false});
    for (const Case& c : cases) EXPECT_EQ(url_is_acceptable(c.url), c.accepted) << c.url;
}

TEST(OpenUrl, ARefusedAddressStartsNothingAndIsLogged) {
    log::init_with_filter("kivo=info");
    test_support::LogCapture log("kivo::platform");
    open_url("https://example.com/a b");
    // Comparing the whole log also rules out a second message from an attempted launch.
    EXPECT_EQ(log.text(), "warning kivo::platform: not opening unexpected URL https://example.com/a b\n");
}

}  // namespace
}  // namespace kivo::platform
