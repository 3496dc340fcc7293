#include "library/part_files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <string>
#include <string_view>
#include <utility>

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

Clock::WallTime modified(const struct stat& st) {
    const auto since_epoch = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    return Clock::WallTime{} + std::chrono::duration_cast<Clock::WallTime::duration>(since_epoch);
}

// A part file is fair game only once it has sat for `age` (from its last
// write to `now`); one written after `now` never is.
struct Age {
    Clock::WallTime now;
    Clock::WallTime::duration at_least{};
    bool passed(const struct stat& st) const {
        const Clock::WallTime written = modified(st);
        return written <= now && now - written >= at_least;
    }
};

// Whether nobody writes the entry: its lock can be taken. `then` runs while
// it is held (a writer that holds the lock keeps the file as it is).
template <class Then>
bool while_unlocked(int dir_fd, const char* name, Then then) {
    const UniqueFd fd(::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return false;
    struct stat st;
    return ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 &&
           then();
}

bool remove_if_unlocked(int dir_fd, const char* name) {
    return while_unlocked(dir_fd, name, [&] { return ::unlinkat(dir_fd, name, 0) == 0; });
}

// The companion folder ".kivo" of the save folder `folder`, never reached
// through a link: one put there leads to files that are not Kivo's.
DirHandle open_companion_folder(const fs::path& folder) {
    return DirHandle::adopt(
        UniqueFd(::open((folder / ".kivo").c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)));
}

// One pass over `dir` (not its subfolders): `take` is handed every plain
// file whose name passes `wanted` and that is old enough. Returns how many it
// took.
template <class Wanted, class Take>
std::size_t each_leftover(DirHandle dir, const Age& age, Wanted wanted, Take take) {
    if (!dir) return 0;
    const int dir_fd = dir.fd();
    std::size_t count = 0;
    while (const dirent* entry = dir.next()) {
        const std::string_view name = entry->d_name;
        if (!wanted(name)) continue;
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
        struct stat st;
        if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (!age.passed(st)) continue;
        if (take(dir_fd, entry->d_name)) ++count;
    }
    return count;
}

// Every such file that is not locked goes. Returns how many went.
template <class Wanted>
std::size_t sweep(DirHandle dir, const Age& age, Wanted wanted) {
    return each_leftover(std::move(dir), age, wanted, remove_if_unlocked);
}

bool exists_nofollow(const fs::path& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

// A guide whose page was never written keeps its edits in its editable copy.
bool is_unwritten_guide_page(const fs::path& page) {
    return item_kind_from_path(page) == ItemKind::Guide && !exists_nofollow(page) &&
           exists_nofollow(guide_copy_dir(page) / "guide.json");
}

}  // namespace

std::size_t remove_stale_part_files(const fs::path& folder, Clock::WallTime now, PartFiles which) {
    const Age age{now, kStalePartAge + std::chrono::nanoseconds(1)};
    if (which == PartFiles::Any) return sweep(DirHandle::open(folder.c_str()), age, has_part_name);
    return sweep(DirHandle::open(folder.c_str()), age, is_part_file_of_item);
}

std::size_t remove_abandoned_leftovers(const fs::path& folder, Clock::WallTime written_before) {
    const Age age{written_before};
    const auto abandoned_part = [&](std::string_view name) {
        return is_part_file_of_item(name) && !is_unwritten_guide_page(folder / fs::path(std::string(inner_name(name))));
    };
    return sweep(DirHandle::open(folder.c_str()), age, abandoned_part) +
           sweep(open_companion_folder(folder), age, is_temporary_name);
}

std::vector<fs::path> unwritten_guide_pages(const fs::path& folder, Clock::WallTime written_before) {
    std::vector<fs::path> pages;
    const auto page_of = [&](std::string_view part) { return folder / fs::path(std::string(inner_name(part))); };
    const auto unwritten = [&](std::string_view name) {
        return is_part_file_of_item(name) && is_unwritten_guide_page(page_of(name));
    };
    each_leftover(DirHandle::open(folder.c_str()), Age{written_before}, unwritten, [&](int dir_fd, const char* name) {
        const bool gone = while_unlocked(dir_fd, name, [] { return true; });
        if (gone) pages.push_back(page_of(name));
        return gone;
    });
    std::ranges::sort(pages);
    return pages;
}

}  // namespace kivo::library
