#include "library/part_files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "core/dir_handle.hpp"
#include "core/unique_fd.hpp"
#include "core/utf8.hpp"
#include "library/item_kind.hpp"

namespace kivo::library {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSuffix = ".part";

bool has_part_name(std::string_view name) {
    return name.size() >= 6 && name.front() == '.' && name.ends_with(kSuffix) && is_utf8(name);
}

std::string_view inner_name(std::string_view name) {
    return name.substr(1, name.size() - 1 - kSuffix.size());
}

Clock::WallTime modified(const struct stat& st) {
    const auto since_epoch = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    return Clock::WallTime{} + std::chrono::duration_cast<Clock::WallTime::duration>(since_epoch);
}

bool is_stale(const struct stat& st, Clock::WallTime now) {
    const Clock::WallTime written = modified(st);
    return written <= now && now - written > kStalePartAge;
}

// Removes the entry only while holding its lock: a writer that holds the lock
// (or opens the file meanwhile and waits for the lock) keeps it.
bool remove_if_unlocked(int dir_fd, const char* name) {
    const UniqueFd fd(::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return false;
    struct stat st;
    return ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 &&
           ::unlinkat(dir_fd, name, 0) == 0;
}

}  // namespace

std::size_t remove_stale_part_files(const fs::path& folder, Clock::WallTime now, PartFiles which) {
    DirHandle dir = DirHandle::open(folder.c_str());
    if (!dir) return 0;
    const int dir_fd = dir.fd();
    std::size_t count = 0;
    while (const dirent* entry = dir.next()) {
        const std::string_view name = entry->d_name;
        if (!has_part_name(name)) continue;
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
        struct stat st;
        if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (!is_stale(st, now)) continue;
        if (which == PartFiles::OfLibraryItems && !item_kind_from_path(fs::path(std::string(inner_name(name)))))
            continue;
        if (remove_if_unlocked(dir_fd, entry->d_name)) ++count;
    }
    return count;
}

}  // namespace kivo::library
