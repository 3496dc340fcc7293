#include "platform/folders.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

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

// Files and folders under a base folder, as a start finds them there.
void make_file(const fs::path& path, const std::string& text = "x") {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

fs::path make_private_folder(const fs::path& path) {
    fs::create_directories(path);
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace);
    return path;
}

// A folder as an instance of Kivo makes it: private, marked first, then
// filled. The instance lives while `mark` is held.
struct Instance {
    fs::path folder;
    UniqueFd mark;
};

Instance make_instance(const fs::path& folder, const std::vector<std::string>& contents) {
    Instance made{make_private_folder(folder), {}};
    auto mark = mark_temp_dir(folder);
    EXPECT_TRUE(mark) << folder;
    if (mark) made.mark = std::move(*mark);
    for (const std::string& name : contents) make_file(folder / name);
    return made;
}

std::size_t entries_in(const fs::path& folder) {
    std::size_t n = 0;
    for (auto it = fs::directory_iterator(folder); it != fs::directory_iterator(); ++it) ++n;
    return n;
}

// A user's folder named like ours survives whatever it holds; a gone
// instance's marked folder goes with what Kivo put in it, and only that.
TEST(Folders, OnlyTheMarkedFoldersOfGoneInstancesAreRemoved) {
    test_support::TempDir dir;
    const fs::path base = dir.path();
    // The user's own, named as mkdtemp could have named ours.
    make_file(base / "kivo-photos" / "holiday.txt");
    make_file(make_private_folder(base / "kivo-pics00") / "tray-0.png");
    make_file(base / "kivo-Ab12Cd" / "kivo-update-a1B2c3" / "Kivo.AppImage");
    // A folder holding a mark of its own but open to others is not one we made.
    Instance open_to_others = make_instance(base / "kivo-Open00", {"tray-0.png"});
    fs::permissions(open_to_others.folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::replace);
    // The instances of Kivo.
    Instance gone = make_instance(base / "kivo-aB3dE9",
                                  {"tray-0.png", "tray-12.png", "kivo-update-x1Y2z3/Kivo.AppImage"});
    Instance gone_empty = make_instance(base / "kivo-eMpty0", {});
    Instance gone_with_more = make_instance(base / "kivo-More00", {"tray-1.png", "notes.txt"});
    Instance gone_nested = make_instance(base / "kivo-Nest00", {"kivo-update-q1W2e3/inner/file"});
    Instance running = make_instance(base / "kivo-Zx81Qw", {"tray-0.png"});
    // A link to an instance's folder is not the folder.
    Instance target = make_instance(base / "elsewhere" / "kivo-Trgt00", {"tray-0.png"});
    fs::create_directory_symlink(target.folder, base / "kivo-link00");
    // A mark that is a link to a file leads nowhere.
    make_private_folder(base / "kivo-Lnk000");
    make_file(base / "kivo-Lnk000" / "tray-0.png");
    make_file(base / "lock-target");
    fs::create_symlink(base / "lock-target", base / "kivo-Lnk000" / "kivo.lock");
    for (Instance* instance : {&open_to_others, &gone, &gone_empty, &gone_with_more, &gone_nested, &target})
        instance->mark = UniqueFd();  // the instance ended

    EXPECT_EQ(remove_gone_temp_dirs(base), 2) << "only the folders that really went count";
    EXPECT_FALSE(fs::exists(gone.folder));
    EXPECT_FALSE(fs::exists(gone_empty.folder));
    for (const fs::path& kept :
         {base / "kivo-photos" / "holiday.txt", base / "kivo-pics00" / "tray-0.png",
          base / "kivo-Ab12Cd" / "kivo-update-a1B2c3" / "Kivo.AppImage", open_to_others.folder / "tray-0.png",
          gone_with_more.folder / "notes.txt", gone_nested.folder / "kivo-update-q1W2e3" / "inner" / "file",
          running.folder / "tray-0.png", target.folder / "tray-0.png", base / "kivo-Lnk000" / "tray-0.png",
          base / "lock-target"})
        EXPECT_TRUE(fs::exists(kept)) << kept;
    // Of a folder holding something Kivo does not make, only Kivo's files go;
    // it stays marked for the user to find.
    EXPECT_FALSE(fs::exists(gone_with_more.folder / "tray-1.png"));
    EXPECT_TRUE(fs::exists(gone_with_more.folder / "kivo.lock"));
    EXPECT_EQ(entries_in(gone_with_more.folder), 2u);
    EXPECT_TRUE(fs::is_symlink(base / "kivo-link00"));

    // Nothing that is left counts at the next start.
    EXPECT_EQ(remove_gone_temp_dirs(base), 0);
}

TEST(Folders, ThisProcessHoldsItsTempFolderSoNoOtherStartRemovesIt) {
    test_support::TempDir dir;
    ScopedEnv env;
    env.set("XDG_RUNTIME_DIR", dir.path().string());
    auto folder = temp_dir();
    ASSERT_TRUE(folder);
    const fs::path tray_picture = *folder / "tray-0.png";
    std::ofstream(tray_picture) << "x";
    const int mark = ::open((*folder / "kivo.lock").c_str(), O_RDONLY);
    ASSERT_GE(mark, 0) << "the folder is marked";
    EXPECT_NE(::flock(mark, LOCK_EX | LOCK_NB), 0) << "the mark's lock is held";
    ::close(mark);
    // As earlier versions look for it, the folder's own lock is held too.
    const int fd = ::open(folder->c_str(), O_RDONLY | O_DIRECTORY);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the folder's lock is held";
    ::close(fd);
    EXPECT_EQ(remove_gone_temp_dirs(dir.path()), 0);
    EXPECT_TRUE(fs::exists(tray_picture));
}

TEST(Folders, ProgramPathIsThisExecutable) {
    auto path = program_path();
    ASSERT_TRUE(path);
    EXPECT_EQ(path->filename(), "platform_tests");
}

}  // namespace
}  // namespace kivo::platform
