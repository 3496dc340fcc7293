#include "library/part_files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <string_view>

#include "core/dir_handle.hpp"
#include "core/unique_fd.hpp"
#include "library/item_kind.hpp"
#include "library/naming.hpp"

namespace kivo::library {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSuffix = ".part";

bool has_part_name(std::string_view name) {
    return name.size() >= 6 && name.front() == '.' && name.ends_with(kSuffix);
}

std::string_view inner_name(std::string_view name) {
    return name.substr(1, name.size() - 1 - kSuffix.size());
}

bool is_library_item_name(std::string_view name) {
    return item_kind_from_path(fs::path(std::string(name))).has_value();
}

bool is_part_file_of_item(std::string_view name) { return has_part_name(name) && is_library_item_name(inner_name(name)); }

// The temporary a replacing write makes beside its target: "{name}.tmp." and
// eight hexadecimal digits.
bool is_temporary_name(std::string_view name) {
    static const std::regex pattern(R"(.+\.tmp\.[0-9a-f]{8})");
    return std::regex_match(name.begin(), name.end(), pattern);
}

// The names `unique_capture_path` hands out.
bool is_capture_name(std::string_view name) {
    static const std::regex pattern(R"(Kivo \d{4,}-\d\d-\d\d at \d\d\.\d\d\.\d\d( \(\d+\))?\.[^.]+)");
    return std::regex_match(name.begin(), name.end(), pattern) && is_library_item_name(name);
}

Clock::WallTime modified(const struct stat& st) {
    const auto since_epoch = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    return Clock::WallTime{} + std::chrono::duration_cast<Clock::WallTime::duration>(since_epoch);
}

bool is_stale(const struct stat& st, Clock::WallTime now) {
    const Clock::WallTime written = modified(st);
    return written <= now && now - written > kStalePartAge;
}

enum class Size { Any, Empty };

// Removes the entry only while holding its lock: a writer that holds the lock
// (or opens the file meanwhile and waits for the lock) keeps it.
bool remove_if_unlocked(int dir_fd, const char* name, Size size) {
    const UniqueFd fd(::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return false;
    struct stat st;
    return ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && (size == Size::Any || st.st_size == 0) &&
           ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && ::unlinkat(dir_fd, name, 0) == 0;
}

// One pass over `folder` (not its subfolders): every plain file whose name
// passes `wanted`, last written more than the stale age before `now` and not
// locked, goes; `removed` hears of each. Returns how many went.
template <class Wanted, class Removed>
std::size_t sweep(const fs::path& folder, Clock::WallTime now, Size size, Wanted wanted, Removed removed) {
    DirHandle dir = DirHandle::open(folder.c_str());
    if (!dir) return 0;
    const int dir_fd = dir.fd();
    std::size_t count = 0;
    while (const dirent* entry = dir.next()) {
        const std::string_view name = entry->d_name;
        if (!wanted(name)) continue;
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
        struct stat st;
        if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (!is_stale(st, now)) continue;
        if (!remove_if_unlocked(dir_fd, entry->d_name, size)) continue;
        ++count;
        removed(name);
    }
    return count;
}

void nothing_more(std::string_view) {}

bool exists_nofollow(const fs::path& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

}  // namespace

std::size_t remove_stale_part_files(const fs::path& folder, Clock::WallTime now, PartFiles which) {
    if (which == PartFiles::Any) return sweep(folder, now, Size::Any, has_part_name, nothing_more);
    return sweep(folder, now, Size::Any, is_part_file_of_item, nothing_more);
}

std::size_t remove_stale_leftovers(const fs::path& folder, Clock::WallTime now) {
    // Part files first: a reservation whose part file is still there (a
    // recording being written, say) is in use and stays.
    std::size_t count = remove_stale_part_files(folder, now);
    const auto unwritten_capture = [&](std::string_view name) {
        return is_capture_name(name) && !exists_nofollow(part_path(folder / fs::path(std::string(name))));
    };
    count += sweep(folder, now, Size::Empty, unwritten_capture,
                   [&](std::string_view name) { remove_companions(folder / fs::path(std::string(name))); });
    count += sweep(folder / ".kivo", now, Size::Any, is_temporary_name, nothing_more);
    return count;
}

}  // namespace kivo::library
