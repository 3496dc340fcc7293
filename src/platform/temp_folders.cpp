// The private temporary folder of each instance: made and marked at its
// first use, removed at exit when emptied, and swept away at a later start
// once its instance is gone.
//
// Only what Kivo made is ever removed: a folder counts as an instance's only
// while it carries the mark, a lock file of a fixed name made before anything
// else is put inside, and of such a folder only the kinds of files Kivo puts
// there go. A folder of the user's that merely has a name like ours is never
// touched, whatever it holds.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/dir_handle.hpp"
#include "core/log.hpp"
#include "core/temp_names.hpp"
#include "platform/folders.hpp"

namespace kivo::platform {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kTempPrefix = "kivo-";
constexpr char kMark[] = "kivo.lock";
// Tries at one base before the next: a start sweeping gone instances' folders
// may take a new folder away in the moment between its making and its lock.
constexpr int kMakeTries = 3;

bool ours(const struct stat& st) { return st.st_uid == ::geteuid(); }

// A real folder of this user that only they may enter, as mkdtemp makes it.
bool private_folder(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && ours(st) && (st.st_mode & 07777) == 0700;
}

// The mark of the folder `folder_fd` opened, when it is a plain file of this user.
UniqueFd open_mark(int folder_fd) {
    UniqueFd fd(::openat(folder_fd, kMark, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || !ours(st)) return {};
    return fd;
}

// The names in a folder, all read before anything is removed.
std::vector<std::string> names_in(int folder_fd) {
    std::vector<std::string> names;
    // Opened anew, so that every listing starts at the first entry.
    DirHandle dir = DirHandle::adopt(UniqueFd(::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    if (!dir) return names;
    while (const dirent* entry = dir.next()) names.emplace_back(entry->d_name);
    return names;
}

bool is_tray_picture(std::string_view name) {
    if (!name.starts_with(kTrayPicturePrefix) || !name.ends_with(".png")) return false;
    const std::string_view number = name.substr(kTrayPicturePrefix.size(), name.size() - kTrayPicturePrefix.size() - 4);
    return !number.empty() && number.find_first_not_of("0123456789") == std::string_view::npos;
}

bool is_download_folder(std::string_view name) { return made_from_template(name, kDownloadFolderPrefix); }

bool remove_plain_file(int folder_fd, const char* name) {
    struct stat st {};
    return ::fstatat(folder_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
           ::unlinkat(folder_fd, name, 0) == 0;
}

// A download folder goes with its download once nobody holds its lock.
bool remove_download_folder(int folder_fd, const char* name) {
    const UniqueFd fd(::openat(folder_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;
    return remove_folder_of_files_at(folder_fd, name);
}

// What Kivo puts in its temporary folder besides the mark, and how each goes.
struct Content {
    bool (*named)(std::string_view name);
    bool (*remove)(int folder_fd, const char* name);
};
constexpr Content kContents[] = {
    {is_tray_picture, remove_plain_file},
    {is_download_folder, remove_download_folder},
};

bool holds_only_mark(int folder_fd) {
    const std::vector<std::string> names = names_in(folder_fd);
    return names.size() == 1 && names.front() == kMark;
}

// The folder goes with its mark once nothing else is inside; whatever else
// is there is left for the user to find, and the mark with it.
bool remove_if_only_mark(int base_fd, const char* name, int folder_fd) {
    if (!holds_only_mark(folder_fd)) return false;
    if (::unlinkat(folder_fd, kMark, 0) != 0) return false;
    return ::unlinkat(base_fd, name, AT_REMOVEDIR) == 0;
}

// Also held: the lock on the folder itself, which earlier versions of the
// program look for before they remove a folder of this name.
void hold_folder_lock(int folder_fd) {
    while (::flock(folder_fd, LOCK_EX) != 0 && errno == EINTR) {}
}

struct MadeFolder {
    fs::path path;
    UniqueFd folder;
    UniqueFd mark;
};

std::optional<MadeFolder> make_temp_dir() {
    for (const fs::path& base : temp_bases()) {
        for (int tries = 0; tries < kMakeTries; ++tries) {
            std::string name = (base / "kivo-XXXXXX").string();
            if (!::mkdtemp(name.data())) break;
            // The folder's lock first, while it is still empty: earlier
            // versions leave an empty folder alone.
            UniqueFd folder(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (folder) hold_folder_lock(folder.get());
            auto mark = mark_temp_dir(name);
            if (!mark) {
                log::target("kivo")->debug("{}", mark.error().full());
                ::rmdir(name.c_str());  // empty, unless a sweep took it already
                continue;
            }
            return MadeFolder{fs::path(name), std::move(folder), std::move(*mark)};
        }
    }
    return std::nullopt;
}

// Held until the process ends: the locks say that the instance still runs.
std::optional<MadeFolder> process_temp_dir;

// Only an emptied folder goes, with its mark: whatever is still inside stays
// marked, for the sweep of a later start.
void remove_temp_dir_if_empty() {
    if (!process_temp_dir) return;
    const UniqueFd base(::open(process_temp_dir->path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (base && process_temp_dir->folder)
        remove_if_only_mark(base.get(), process_temp_dir->path.filename().c_str(), process_temp_dir->folder.get());
}

}  // namespace

bool remove_gone_temp_dir(int base_fd, const char* name) {
    const UniqueFd folder = open_marked_temp_dir(base_fd, name);
    if (!folder) return false;
    const UniqueFd mark = open_mark(folder.get());
    if (!mark || ::flock(mark.get(), LOCK_EX | LOCK_NB) != 0) return false;
    for (const std::string& entry : names_in(folder.get()))
        for (const Content& content : kContents)
            if (content.named(entry)) content.remove(folder.get(), entry.c_str());
    return remove_if_only_mark(base_fd, name, folder.get());
}

Result<UniqueFd> mark_temp_dir(const fs::path& folder) {
    const fs::path path = folder / kMark;
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return fail(errno_error("creating " + path.string(), errno));
    int rc;
    do {
        rc = ::flock(fd.get(), LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return fail(errno_error("locking " + path.string(), errno));
    // A sweep that took the lock first saw a folder holding only its mark,
    // as a gone instance leaves it, and removed both.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || st.st_nlink == 0) return fail("{} was removed as it was made", folder.string());
    return fd;
}

UniqueFd open_marked_temp_dir(int base_fd, const char* name) {
    if (!made_from_template(name, kTempPrefix)) return {};
    UniqueFd folder(::openat(base_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder || !private_folder(folder.get()) || !open_mark(folder.get())) return {};
    return folder;
}

int remove_gone_temp_dirs(const fs::path& base) {
    DirHandle dir = DirHandle::open(base.c_str());
    if (!dir) return 0;
    std::vector<std::string> names;
    while (const dirent* entry = dir.next())
        if (made_from_template(entry->d_name, kTempPrefix)) names.emplace_back(entry->d_name);
    int removed = 0;
    for (const std::string& name : names) removed += remove_gone_temp_dir(dir.fd(), name.c_str()) ? 1 : 0;
    return removed;
}

void remove_gone_temp_dirs() {
    int removed = 0;
    for (const fs::path& base : temp_bases()) removed += remove_gone_temp_dirs(base);
    if (removed > 0) log::target("kivo")->info("removed {} temporary folders of instances that are gone", removed);
}

std::optional<fs::path> temp_dir() {
    static std::once_flag once;
    std::call_once(once, [] {
        process_temp_dir = make_temp_dir();
        if (process_temp_dir) std::atexit(remove_temp_dir_if_empty);
    });
    return process_temp_dir ? std::optional(process_temp_dir->path) : std::nullopt;
}

}  // namespace kivo::platform
