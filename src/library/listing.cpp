#include "library/listing.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "core/dir_handle.hpp"
#include "library/naming.hpp"
#include "library/text.hpp"

namespace kivo::library {

namespace fs = std::filesystem;

namespace {

// 1601-01-01 to 1970-01-01 in 100-ns ticks.
constexpr std::int64_t kUnixEpochTicks = 116444736000000000;

bool plain_file_at(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The next qualifying entry of the open listing, or none at its end.
std::optional<LibraryItem> next_library_item(DirHandle& dir, const fs::path& folder) {
    while (const dirent* entry = dir.next()) {
        const fs::path path = folder / entry->d_name;
        const auto kind = item_kind_from_path(path);
        if (!kind) continue;
        // The page alone is only the exported half of a guide.
        if (*kind == ItemKind::Guide && !plain_file_at(guide_copy_dir(path) / "guide.json")) continue;
        struct stat st {};
        if (::fstatat(dir.fd(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // Only plain files: a folder named x.png, a link, or a FIFO a preview would hang on.
        if (!S_ISREG(st.st_mode)) continue;
        return LibraryItem{path, file_name_text(path), file_time_ticks(st.st_mtim.tv_sec, st.st_mtim.tv_nsec), *kind};
    }
    return std::nullopt;
}

}  // namespace

std::int64_t file_time_ticks(std::int64_t unix_seconds, std::int64_t nanoseconds) {
    return kUnixEpochTicks + unix_seconds * 10'000'000 + nanoseconds / 100;
}

std::vector<LibraryItem> list_library(const fs::path& folder) {
    std::vector<LibraryItem> items;
    DirHandle dir = DirHandle::open(folder.c_str());
    if (!dir) return items;
    while (auto item = next_library_item(dir, folder)) items.push_back(std::move(*item));
    std::ranges::stable_sort(items, [](const LibraryItem& a, const LibraryItem& b) { return a.modified > b.modified; });
    return items;
}

}  // namespace kivo::library
