/*
 * Works out from the environment where the program keeps its settings, state, runtime files and
 * pictures, and which file it was started from. For the XDG base folders an absolute variable
 * wins, then a fixed place under the home folder, else there is none. The lookups leave the disk
 * unchanged except runtime_dir(), which creates its folder through ensure_private_folder() and
 * turns to the config folder when that fails. The environment is read afresh on each call, but
 * program_file() keeps its first answer.
 */
#include "platform/folders.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/atomic_file.hpp"
#include "core/unique_fd.hpp"

namespace kivo::platform {
namespace fs = std::filesystem;
namespace {

// An environment variable naming a folder; relative values are ignored, as
// the XDG base-directory rules ask.
std::optional<fs::path> env_folder(const char* name) {
    const char* value = std::getenv(name);
    if (!value || value[0] != '/') return std::nullopt;
    return fs::path(value);
}

std::optional<fs::path> xdg_folder(const char* variable, const char* home_relative) {
    if (auto folder = env_folder(variable)) return folder;
    if (auto home = home_dir()) return *home / home_relative;
    return std::nullopt;
}

// A value of user-dirs.dirs: "$HOME/Pictures" or "/abs/path", shell-quoted.
std::optional<fs::path> user_dirs_value(std::string_view quoted, const fs::path& home) {
    // At least two characters, so that a lone quote is not taken as both the opening and the
    // closing one.
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return std::nullopt;
    std::string value;
    for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
        // A backslash gives way to the character after it, so \" becomes a plain quote; right
        // before the closing quote it has nothing to escape and stays.
        if (quoted[i] == '\\' && i + 2 < quoted.size()) ++i;
        value += quoted[i];
    }
    if (value == "$HOME") return home;
    // Six characters are cut, slash included: "$HOME/Music" leaves "Music". With its slash the
    // rest would be absolute, and joining it would discard the home folder.
    if (value.starts_with("$HOME/")) return home / value.substr(6);
    if (value.starts_with("/")) return fs::path(value);
    return std::nullopt;
}

// The file holds a few lines; anything far larger is not one.
constexpr std::uint64_t kUserDirsLimit = 64 * 1024;

std::optional<fs::path> pictures_from_user_dirs(const fs::path& home) {
    auto config = xdg_folder("XDG_CONFIG_HOME", ".config");
    if (!config) return std::nullopt;
    // Read without blocking and only if it is a plain file: a pipe or device
    // put there must not hang start-up.
    const auto contents = read_file(*config / "user-dirs.dirs", kUserDirsLimit);
    if (!contents) return std::nullopt;
    constexpr std::string_view kKey = "XDG_PICTURES_DIR=";
    std::optional<fs::path> found;
    std::istringstream in(*contents);
    std::string line;
    while (std::getline(in, line)) {
        std::string_view text = line;
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
        if (!text.starts_with(kKey)) continue;
        text.remove_prefix(kKey.size());
        // The value must end in its quote to be accepted, so trailing blanks and the carriage
        // return of a CRLF file go first.
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
            text.remove_suffix(1);
        found = user_dirs_value(text, home);  // the last assignment wins, as in the shell
    }
    return found;
}

}  // namespace

std::optional<fs::path> home_dir() {
    const char* home = std::getenv("HOME");
    if (!home || home[0] == '\0') return std::nullopt;
    return fs::path(home);
}

std::optional<fs::path> config_dir() {
    auto base = xdg_folder("XDG_CONFIG_HOME", ".config");
    if (!base) return std::nullopt;
    return *base / "Kivo";
}

std::optional<fs::path> state_dir() {
    auto base = xdg_folder("XDG_STATE_HOME", ".local/state");
    if (!base) return std::nullopt;
    return *base / "Kivo";
}

std::optional<fs::path> pictures_dir() {
    auto home = home_dir();
    if (!home) return std::nullopt;
    if (auto from_user_dirs = pictures_from_user_dirs(*home)) return from_user_dirs;
    return *home / "Pictures";
}

std::optional<fs::path> runtime_dir() {
    if (auto runtime = env_folder("XDG_RUNTIME_DIR")) {
        fs::path folder = *runtime / "Kivo";
        if (ensure_private_folder(folder)) return folder;
    }
    auto config = config_dir();
    if (config && ensure_private_folder(*config)) return config;
    return std::nullopt;
}

Result<void> ensure_private_folder(const fs::path& folder) {
    std::error_code ignored;
    fs::create_directories(folder.parent_path(), ignored);
    // An existing entry passes for now, whatever it is: the open below refuses a link or anything
    // that is not a folder.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return fail(errno_error(fmt::format("creating {}", folder.string()), errno));
    // Checked and narrowed through one descriptor, so a link swapped in between cannot redirect the change.
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return fail(errno_error(fmt::format("opening {}", folder.string()), errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail(errno_error(fmt::format("checking {}", folder.string()), errno));
    // Must come before the change of mode: run as root, fchmod would succeed on another user's
    // folder.
    if (st.st_uid != ::geteuid()) return fail("{} belongs to another user", folder.string());
    // The mask takes in the set-id and sticky bits, so 02700 is reset to 0700 just as 0755 is.
    if ((st.st_mode & 07777) != 0700 && ::fchmod(fd.get(), 0700) != 0)
        return fail(errno_error(fmt::format("making {} private", folder.string()), errno));
    return {};
}

std::vector<fs::path> temp_bases() {
    std::vector<fs::path> bases;
    for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"})
        if (auto base = env_folder(variable)) bases.push_back(*base);
    // Last and unconditional, so the list is never empty.
    bases.push_back("/tmp");
    return bases;
}

std::optional<fs::path> program_path() {
    std::error_code ec;
    fs::path path = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return path;
}

Result<fs::path> find_program_file(const char* appimage, const fs::path& self_exe) {
    // Inside an AppImage the running binary sits in a mount that goes away with the program; the
    // variable names the image file itself.
    if (appimage && *appimage) return fs::path(appimage);
    std::error_code ec;
    fs::path target = fs::read_symlink(self_exe, ec);
    if (ec) return fail("reading {}: {}", self_exe.string(), ec.message());
    return target;
}

const Result<fs::path>& program_file() {
    // Settled at the first call, an error included; later changes to the environment have no
    // effect.
    static const Result<fs::path> file = find_program_file(std::getenv("APPIMAGE"), "/proc/self/exe");
    return file;
}

}  // namespace kivo::platform
