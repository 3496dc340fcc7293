// Clearing away the temporary folders of instances that are gone.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "core/log.hpp"
#include "core/unique_fd.hpp"
#include "platform/folders.hpp"

namespace kivo::platform {
namespace fs = std::filesystem;
namespace {

bool is_temp_name(std::string_view name) { return name.size() == 11 && name.starts_with("kivo-"); }

bool is_empty_folder(int dir_fd) {
    const int copy = ::dup(dir_fd);
    if (copy < 0) return false;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return false;
    }
    bool empty = true;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    return empty;
}

// Ours, a real folder, with something inside and nobody holding its lock.
// The lock stays taken while the folder is removed, so an instance being
// made cannot have taken it meanwhile.
bool remove_if_gone(const fs::path& folder) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || st.st_uid != ::geteuid()) return false;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;
    if (is_empty_folder(fd.get())) return false;
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (ec) log::target("kivo")->warn("could not remove {}: {}", folder.string(), ec.message());
    return !ec;
}

}  // namespace

int remove_gone_temp_dirs(const fs::path& base) {
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        if (!is_temp_name(it->path().filename().string())) continue;
        if (it->is_symlink(ec) || !it->is_directory(ec)) continue;
        if (remove_if_gone(it->path())) ++removed;
    }
    return removed;
}

void remove_gone_temp_dirs() {
    int removed = 0;
    for (const fs::path& base : temp_bases()) removed += remove_gone_temp_dirs(base);
    if (removed > 0) log::target("kivo")->info("removed {} temporary folders of instances that are gone", removed);
}

}  // namespace kivo::platform
