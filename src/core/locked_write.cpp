/*
 * Replaces a file so that whoever opens the target's name finds the old content or the new, not a
 * half-written mix. The bytes go into a locked partial file, which takes on the old file's mode,
 * is flushed and is then renamed over the target. The descriptor from open_locked() holds the lock
 * through these steps, and the folder is flushed last.
 */
#include "core/locked_write.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/unique_fd.hpp"

namespace kivo {
namespace fs = std::filesystem;
namespace {

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Opens and locks `part`. A sweep (or another writer that finished) may have
// removed or replaced the name between the open and the lock; the lock then
// guards a file nobody will see, so the open is tried again.
Result<UniqueFd> open_locked(const fs::path& part) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Opened without O_TRUNC, because another writer may still hold the lock; fill() empties
        // the file once the lock is ours.
        UniqueFd fd(::open(part.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!fd) return fail(errno_error("opening", errno));
        struct stat opened {};
        if (::fstat(fd.get(), &opened) != 0) return fail(errno_error("reading its state", errno));
        if (!S_ISREG(opened.st_mode)) return fail("not a plain file");
        while (::flock(fd.get(), LOCK_EX) != 0) {
            if (errno != EINTR) return fail(errno_error("locking", errno));
        }
        struct stat named {};
        // On a mismatch fd closes as the pass ends, which drops the lock on the stale file before
        // the next open.
        if (::lstat(part.c_str(), &named) == 0 && same_file(opened, named)) return fd;
    }
    return fail("the file keeps being replaced");
}

Result<void> write_all(int fd, std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno_error("writing", errno));
        }
        // write() may take fewer bytes than offered: if it takes 4 of 10, the next pass offers the
        // remaining 6.
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

Result<void> fill(int fd, const fs::path& target, std::span<const std::byte> bytes) {
    if (::ftruncate(fd, 0) != 0) return fail(errno_error("emptying", errno));
    if (auto written = write_all(fd, bytes); !written) return written;
    struct stat replaced {};
    // Done before the flush, so that the mode is flushed too. A new target keeps the mode the
    // partial file has.
    if (::stat(target.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode)) {
        ::fchmod(fd, replaced.st_mode & 07777);
    }
    // Must come before the rename, or a crash could leave the target's name on a file whose data
    // never reached the disk.
    if (::fsync(fd) != 0) return fail(errno_error("flushing", errno));
    return {};
}

// Makes the rename itself last through a crash. The target is already replaced by then, so a
// failure here is not reported.
void sync_folder(const fs::path& path) {
    fs::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) ::fsync(fd.get());
}

}  // namespace

Result<void> write_through_locked_part(const fs::path& target, const fs::path& part,
                                       std::span<const std::byte> bytes) {
    auto fd = open_locked(part);
    if (!fd) return fail(std::move(fd.error()).context(fmt::format("writing {}", part.string())));
    if (auto filled = fill(fd->get(), target, bytes); !filled)
        return fail(std::move(filled.error()).context(fmt::format("writing {}", part.string())));
    // Renamed while still locked, so no sweep removes it in between.
    if (::rename(part.c_str(), target.c_str()) != 0)
        return fail(errno_error(fmt::format("saving {}", target.string()), errno));
    sync_folder(target);
    return {};
}

}  // namespace kivo
