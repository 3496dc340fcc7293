#include "update/leftovers.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/dir_handle.hpp"
#include "core/log.hpp"
#include "core/temp_names.hpp"
#include "platform/folders.hpp"

namespace kivo::update {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTempPrefix = "kivo-";
constexpr std::string_view kNewSuffix = ".new-";

std::string new_program_prefix(const fs::path& program) {
    return fmt::format(".{}{}", program.filename().native(), kNewSuffix);
}

// Takes the entry's lock; true when nobody else held it. The lock goes with `fd`.
bool lock_free(const UniqueFd& fd) { return fd && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0; }

// The names in `dir` that pass `wanted`, all read before anything is removed.
template <class Wanted>
std::vector<std::string> names_in(DirHandle& dir, Wanted wanted) {
    std::vector<std::string> names;
    while (const dirent* entry = dir.next())
        if (wanted(std::string_view(entry->d_name))) names.emplace_back(entry->d_name);
    return names;
}

std::size_t remove_new_programs(const fs::path& program) {
    const fs::path folder = program.parent_path();
    DirHandle dir = DirHandle::open(folder.c_str());
    if (!dir) return 0;
    const std::string prefix = new_program_prefix(program);
    std::size_t count = 0;
    for (const std::string& name : names_in(dir, [&](std::string_view n) { return made_from_template(n, prefix); })) {
        const UniqueFd fd(::openat(dir.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || !lock_free(fd)) continue;
        if (::unlinkat(dir.fd(), name.c_str(), 0) == 0) ++count;
    }
    return count;
}

// The download folders in one process's temporary folder, only one that
// Kivo made and marked; each goes with the download in it and nothing else.
// The folder itself goes too once they leave it as its instance's sweep does.
std::size_t remove_downloads_in(int base_fd, const std::string& temp_name) {
    DirHandle dir = DirHandle::adopt(platform::open_marked_temp_dir(base_fd, temp_name.c_str()));
    if (!dir) return 0;
    std::size_t count = 0;
    for (const std::string& name :
         names_in(dir, [](std::string_view n) { return made_from_template(n, platform::kDownloadFolderPrefix); })) {
        const UniqueFd fd(::openat(dir.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (lock_free(fd) && remove_folder_of_files_at(dir.fd(), name.c_str())) ++count;
    }
    if (count != 0) platform::remove_gone_temp_dir(base_fd, temp_name.c_str());
    return count;
}

std::size_t remove_downloads(const fs::path& temp_base) {
    DirHandle base = DirHandle::open(temp_base.c_str());
    if (!base) return 0;
    std::size_t count = 0;
    for (const std::string& name : names_in(base, [](std::string_view n) { return made_from_template(n, kTempPrefix); }))
        count += remove_downloads_in(base.fd(), name);
    return count;
}

}  // namespace

void hold_download_folder(const fs::path& folder) {
    static std::mutex mutex;
    static std::vector<UniqueFd>* held = new std::vector<UniqueFd>;  // released when the process ends
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return;
    std::lock_guard lock(mutex);
    held->push_back(std::move(fd));
}

Result<UniqueFd> lock_new_program(int fd) {
    // A descriptor of its own, so that the lock outlives the writing one's close.
    UniqueFd lock(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!lock || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
        return fail(errno_error("locking the new program", errno));
    return lock;
}

fs::path new_program_pattern(const fs::path& program) {
    return program.parent_path() / (new_program_prefix(program) + std::string(kTemplateRandomLength, 'X'));
}

std::size_t remove_interrupted_updates(const std::optional<fs::path>& program, const std::optional<fs::path>& temp_base) {
    const std::size_t count = (program ? remove_new_programs(*program) : 0) + (temp_base ? remove_downloads(*temp_base) : 0);
    if (count != 0) log::target("kivo::update")->info("removed {} files of an update that was interrupted", count);
    return count;
}

}  // namespace kivo::update
