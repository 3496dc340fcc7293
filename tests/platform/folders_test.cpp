#include "platform/folders.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "test_support/temp_dir.hpp"

namespace kivo::platform {
namespace {

namespace fs = std::filesystem;

// Sets environment variables for one test and puts the old values back afterwards.
class ScopedEnv {
public:
    void set(const char* name, const std::optional<std::string>& value) {
        if (!saved_.contains(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

struct FolderCase {
    std::optional<std::string> home, config, state;
    std::optional<std::string> config_dir, state_dir, pictures_dir;
};

TEST(Folders, FollowXdgVariablesWithHomeFallbacks) {
    const FolderCase cases[] = {
        {"/home/ann", std::nullopt, std::nullopt, "/home/ann/.config/Kivo", "/home/ann/.local/state/Kivo",
         "/home/ann/Pictures"},
        {"/home/ann", "/cfg", "/st", "/cfg/Kivo", "/st/Kivo", "/home/ann/Pictures"},
        // Relative XDG values are ignored, as the base-directory rules ask.
        {"/home/ann", "relative/cfg", "", "/home/ann/.config/Kivo", "/home/ann/.local/state/Kivo",
         "/home/ann/Pictures"},
        {std::nullopt, "/cfg", std::nullopt, "/cfg/Kivo", std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        ScopedEnv env;
        env.set("HOME", c.home);
        env.set("XDG_CONFIG_HOME", c.config);
        env.set("XDG_STATE_HOME", c.state);
        auto text = [](const std::optional<fs::path>& p) { return p ? std::optional(p->string()) : std::nullopt; };
        const std::string where = "HOME=" + c.home.value_or("-") + " XDG_CONFIG_HOME=" + c.config.value_or("-");
        EXPECT_EQ(text(config_dir()), c.config_dir) << where;
        EXPECT_EQ(text(state_dir()), c.state_dir) << where;
        EXPECT_EQ(text(pictures_dir()), c.pictures_dir) << where;
        EXPECT_EQ(text(home_dir()), c.home) << where;
    }
}

TEST(Folders, PicturesComeFromUserDirsWhenSet) {
    test_support::TempDir dir;
    ScopedEnv env;
    env.set("HOME", "/home/bob");
    env.set("XDG_CONFIG_HOME", dir.path().string());
    const std::pair<const char*, const char*> cases[] = {
        {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/home/bob/Bilder"},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_PICTURES_DIR=\"/srv/pics\"\n", "/srv/pics"},
        {"XDG_PICTURES_DIR=\"$HOME/My \\\"Shots\\\"\"\n", "/home/bob/My \"Shots\""},
        {"XDG_PICTURES_DIR=\"$HOME/a\"\nXDG_PICTURES_DIR=\"$HOME/b\"\n", "/home/bob/b"},
        // Unusable values fall back to ~/Pictures.
        {"XDG_PICTURES_DIR=relative\n", "/home/bob/Pictures"},
        {"XDG_MUSIC_DIR=\"$HOME/Music\"\n", "/home/bob/Pictures"},
    };
    for (const auto& [file, expected] : cases) {
        std::ofstream(dir / "user-dirs.dirs") << file;
        EXPECT_EQ(pictures_dir().value(), fs::path(expected)) << file;
    }
}

// Whatever sits at user-dirs.dirs that is not a plain file is passed over
// without being read: a pipe with no writer used to hang start-up.
TEST(Folders, UserDirsThatIsNoPlainFileIsPassedOver) {
    using Plant = void (*)(const fs::path&);
    const std::pair<const char*, Plant> cases[] = {
        {"pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"folder", [](const fs::path& p) { fs::create_directory(p); }},
        {"oversized", [](const fs::path& p) {
             std::ofstream(p) << std::string(1 << 20, '#') << "\nXDG_PICTURES_DIR=\"/srv/pics\"\n";
         }},
    };
    for (const auto& [what, plant] : cases) {
        test_support::TempDir dir;
        ScopedEnv env;
        env.set("HOME", "/home/bob");
        env.set("XDG_CONFIG_HOME", dir.path().string());
        plant(dir / "user-dirs.dirs");
        EXPECT_EQ(pictures_dir().value(), fs::path("/home/bob/Pictures")) << what;
    }
}

TEST(Folders, RuntimeFolderIsPrivateAndFallsBackToConfig) {
    test_support::TempDir dir;
    ScopedEnv env;
    env.set("XDG_CONFIG_HOME", (dir / "cfg").string());
    env.set("XDG_RUNTIME_DIR", (dir / "run").string());
    fs::create_directory(dir / "run");
    fs::create_directory(dir / "run" / "Kivo");
    fs::permissions(dir / "run" / "Kivo", fs::perms::all);  // too open: narrowed
    EXPECT_EQ(runtime_dir().value(), dir / "run" / "Kivo");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "run" / "Kivo").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Without a runtime folder the config folder holds the socket: it is narrowed too.
    env.set("XDG_RUNTIME_DIR", std::nullopt);
    fs::create_directories(dir / "cfg" / "Kivo");
    fs::permissions(dir / "cfg" / "Kivo", fs::perms(0755));
    EXPECT_EQ(runtime_dir().value(), dir / "cfg" / "Kivo");
    ASSERT_EQ(::stat((dir / "cfg" / "Kivo").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Folders, APrivateFolderIsNeverReachedThroughALink) {
    test_support::TempDir dir;
    ScopedEnv env;
    fs::create_directory(dir / "elsewhere");
    fs::permissions(dir / "elsewhere", fs::perms(0755));
    fs::create_directory(dir / "cfg");
    fs::create_directory_symlink(dir / "elsewhere", dir / "cfg" / "Kivo");
    env.set("XDG_CONFIG_HOME", (dir / "cfg").string());
    env.set("XDG_RUNTIME_DIR", std::nullopt);
    auto made = ensure_private_folder(dir / "cfg" / "Kivo");
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().full(), "opening " + (dir / "cfg" / "Kivo").string() + ": Not a directory");
    EXPECT_EQ(runtime_dir(), std::nullopt);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "elsewhere").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);

    // A file in its place is refused too; a missing folder is made with its parents.
    std::ofstream(dir / "file") << "x";
    EXPECT_FALSE(ensure_private_folder(dir / "file"));
    ASSERT_TRUE(ensure_private_folder(dir / "a" / "b" / "Kivo"));
    ASSERT_EQ(::stat((dir / "a" / "b" / "Kivo").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST(Folders, TempFolderIsMadeOncePrivatelyUnderTheRuntimeFolder) {
    test_support::TempDir dir;
    ScopedEnv env;
    env.set("XDG_RUNTIME_DIR", dir.path().string());
    auto first = temp_dir();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parent_path(), dir.path());
    EXPECT_TRUE(first->filename().string().starts_with("kivo-"));
    struct stat st {};
    ASSERT_EQ(::stat(first->c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(temp_dir(), first);
}

// Another instance's hold on its folder, taken as that instance takes it:
// a lock on the folder itself through a descriptor of its own.
struct Holder {
    explicit Holder(const fs::path& folder) : fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY)) {
        EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    }
    ~Holder() { ::close(fd); }
    int fd;
};

TEST(Folders, OnlyTheFoldersOfGoneInstancesAreRemoved) {
    test_support::TempDir dir;
    const auto make = [&](const std::string& name, bool with_file) {
        fs::create_directory(dir.path() / name);
        if (with_file) std::ofstream(dir.path() / name / "tray-0.png") << "png";
        return dir.path() / name;
    };
    const fs::path gone = make("kivo-aB3dE9", true);          // crashed: something inside, no holder
    const fs::path running = make("kivo-Zx81Qw", true);       // a live instance holds its lock
    const fs::path being_made = make("kivo-new000", false);   // made a moment ago, nothing inside yet
    const fs::path not_ours = make("kivo-longer-name", true); // another program's name
    const fs::path other = make("other-folder", true);
    const fs::path target = make("target", true);
    fs::create_directory_symlink(target, dir.path() / "kivo-link00");
    Holder live(running);

    EXPECT_EQ(remove_gone_temp_dirs(dir.path()), 1);
    EXPECT_FALSE(fs::exists(gone));
    for (const fs::path& kept : {running, being_made, not_ours, other, target / "tray-0.png"})
        EXPECT_TRUE(fs::exists(kept)) << kept;
    EXPECT_TRUE(fs::is_symlink(dir.path() / "kivo-link00"));
}

TEST(Folders, ThisProcessHoldsItsTempFolderSoNoOtherStartRemovesIt) {
    test_support::TempDir dir;
    ScopedEnv env;
    env.set("XDG_RUNTIME_DIR", dir.path().string());
    auto folder = temp_dir();
    ASSERT_TRUE(folder);
    const fs::path marker = *folder / "held-test";
    std::ofstream(marker) << "x";
    const int fd = ::open(folder->c_str(), O_RDONLY | O_DIRECTORY);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the folder's lock is held";
    ::close(fd);
    EXPECT_EQ(remove_gone_temp_dirs(dir.path()), 0);
    EXPECT_TRUE(fs::exists(marker));
}

TEST(Folders, ProgramPathIsThisExecutable) {
    auto path = program_path();
    ASSERT_TRUE(path);
    EXPECT_EQ(path->filename(), "platform_tests");
}

}  // namespace
}  // namespace kivo::platform
