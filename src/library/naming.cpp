#include "library/naming.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>

#include <fmt/format.h>

#include "core/dir_handle.hpp"

namespace kivo::library {

namespace fs = std::filesystem;

namespace {

std::string local_time_text(Clock::WallTime wall) {
    const std::time_t t = std::chrono::system_clock::to_time_t(wall);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d at %H.%M.%S", &tm);
    return std::string(buf, n);
}

bool exists_nofollow(const fs::path& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

// The part files this process reserved and no writer has taken yet, each
// open and locked, by path.
class Reservations {
public:
    void keep(const fs::path& part, UniqueFd fd) {
        std::lock_guard lock(mutex_);
        held_.insert_or_assign(key(part), std::move(fd));
    }
    UniqueFd take(const fs::path& part) {
        std::lock_guard lock(mutex_);
        const auto it = held_.find(key(part));
        if (it == held_.end()) return {};
        UniqueFd fd = std::move(it->second);
        held_.erase(it);
        return fd;
    }
    bool holds(const fs::path& part) {
        std::lock_guard lock(mutex_);
        return held_.contains(key(part));
    }

private:
    static std::string key(const fs::path& part) { return part.lexically_normal().native(); }

    std::mutex mutex_;
    std::map<std::string, UniqueFd> held_;
};

Reservations& reservations() {
    static Reservations* all = new Reservations;  // used by writers until the very end
    return *all;
}

enum class Claim { Reserved, Taken, Unknown };

// Takes the name by creating its part file; only an existing entry makes it
// taken. Any other failure (no folder, no access) leaves the name to the
// caller's write.
Claim claim(const fs::path& candidate) {
    if (exists_nofollow(candidate)) return Claim::Taken;
    const fs::path part = part_path(candidate);
    UniqueFd fd(::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!fd) return errno == EEXIST ? Claim::Taken : Claim::Unknown;
    ::flock(fd.get(), LOCK_EX | LOCK_NB);
    reservations().keep(part, std::move(fd));
    return Claim::Reserved;
}

bool same_file(int fd, const fs::path& path) {
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

fs::path companion_dir(const fs::path& capture) {
    // A bare file name lies in the current folder: ".kivo" is then relative too.
    return capture.parent_path() / ".kivo";
}

// Every name built from a capture's name keeps its exact bytes: two names
// that read alike once their invalid bytes are shown as U+FFFD are still two
// files, and must never share a part file or a companion. A name too long to
// take a suffix is not shortened; its writes fail with the system's "File name
// too long" instead of landing on a name some other file could own.
std::string name_bytes(const fs::path& path) { return path.filename().native(); }

}  // namespace

bool inside_companion_folder(const fs::path& folder) {
    const auto named = [](const fs::path& path) { return std::ranges::find(path, fs::path(".kivo")) != path.end(); };
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(folder, error);
    return named(folder.lexically_normal()) || (!error && named(resolved));
}

UniqueFd take_reserved_part(const fs::path& part) {
    UniqueFd fd = reservations().take(part);
    if (!fd || !same_file(fd.get(), part)) return {};
    return fd;
}

bool holds_reservation(const fs::path& capture) { return reservations().holds(part_path(capture)); }

void release_reservation(const fs::path& path) {
    const fs::path part = part_path(path);
    if (const UniqueFd held = take_reserved_part(part)) {
        struct stat st {};
        if (::fstat(held.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) ::unlink(part.c_str());
    }
    // A file under the name owns its companions.
    if (exists_nofollow(path)) return;
    // Whatever a failed first save already made under the name (a guide's
    // copy folder, say) has no file left to belong to.
    remove_companions(path);
}

fs::path unique_capture_path(const fs::path& folder, std::string_view ext, const Clock& clock) {
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    const std::string time = local_time_text(clock.wall_now());
    fs::path candidate = folder / fmt::format("Kivo {}.{}", time, ext);
    for (unsigned n = 2; claim(candidate) == Claim::Taken; ++n) {
        candidate = folder / fmt::format("Kivo {} ({}).{}", time, n, ext);
    }
    return candidate;
}

fs::path part_path(const fs::path& path) {
    fs::path result = path;
    std::string name = ".";
    name += name_bytes(path);
    name += ".part";
    result.replace_filename(name);
    return result;
}

CompanionPaths companion_paths(const fs::path& capture) {
    const fs::path dir = companion_dir(capture);
    const std::string name = name_bytes(capture);
    return {dir / (name + ".json"), dir / (name + ".orig.png")};
}

fs::path guide_copy_dir(const fs::path& capture) {
    return companion_dir(capture) / (name_bytes(capture) + ".guide");
}

Result<void> delete_capture_files(const fs::path& capture) {
    if (::unlink(capture.c_str()) != 0) return fail("{}", std::strerror(errno));
    remove_companions(capture);
    return {};
}

void remove_companions(const fs::path& capture) {
    // Everything goes through the companion folder opened without following
    // a link, so a ".kivo" that is a link leads nowhere.
    const fs::path dir = companion_dir(capture);
    const UniqueFd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir_fd) return;
    const std::string name = name_bytes(capture);
    ::unlinkat(dir_fd.get(), (name + ".json").c_str(), 0);
    ::unlinkat(dir_fd.get(), (name + ".orig.png").c_str(), 0);
    remove_tree_at(dir_fd.get(), (name + ".guide").c_str());
}

}  // namespace kivo::library
