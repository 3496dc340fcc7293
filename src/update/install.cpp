/*
 * Puts a downloaded program in the place of the installed one and starts it. replace_program
 * copies the download into a temporary file beside the program, hashing on the way, and renames it
 * over the program only once the digest, the mode and the flush have succeeded. An earlier return
 * leaves the clean-up to the guard and the descriptors' owners. install_update begins with that
 * swap and goes on to remove the download folder, finish and restart only if it succeeded.
 */
#include "update/install.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <fmt/format.h>

#include "core/log.hpp"
#include "core/unique_fd.hpp"
#include "update/leftovers.hpp"
#include "update/sha256.hpp"

namespace kivo::update {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kChunk = 64 * 1024;
// Permission bits only: set-user-id, set-group-id and sticky are not carried over.
constexpr mode_t kPermissionBits = 0777;

// The temporary sibling, removed unless it was renamed into place.
class SiblingGuard {
public:
    explicit SiblingGuard(std::string path) : path_(std::move(path)) {}
    ~SiblingGuard() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    void renamed() { path_.clear(); }

private:
    std::string path_;
};

// write may take less than it was given: if 40,000 of 65,536 bytes are taken, the next round sends
// the other 25,536. A call interrupted by a signal is repeated.
Result<void> write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(errno_error("writing the new program", errno));
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

// Copies `from` into `to`, returning the digest of what was copied.
Result<std::string> copy_hashing(int from, int to) {
    Sha256 digest;
    std::string buffer(kChunk, '\0');
    for (;;) {
        const ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(errno_error("reading the download", errno));
        if (n == 0) return digest.hex();
        // The very buffer that is written next is hashed, so the digest speaks for the new file
        // even if the download changed after its first check.
        digest.add(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        if (auto w = write_all(to, buffer.data(), static_cast<std::size_t>(n)); !w) return fail(w.error());
    }
}

void sync_folder(const fs::path& folder) {
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The rename has happened; a folder that cannot be flushed only weakens
    // the guarantee after a power cut, so it is logged, not failed.
    if (!dir || ::fsync(dir.get()) != 0)
        log::target("kivo::update")->warn("flushing {}: {}", folder.string(), std::strerror(errno));
}

}  // namespace

Result<void> replace_program(const Ready& ready) {
    // Read before the swap, while the old file's mode can still be had; a missing program also
    // ends the update before anything is created.
    struct stat old {};
    if (::stat(ready.program.c_str(), &old) != 0) return fail(errno_error("reading " + ready.program.string(), errno));
    UniqueFd source(::open(ready.file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!source) return fail(errno_error("opening the download", errno));

    const fs::path folder = ready.program.parent_path();
    // The file lies in the program's own folder because rename can't cross file systems. mkostemp
    // overwrites the X's at the end of this string, which from then on holds the real name.
    std::string sibling = new_program_pattern(ready.program).string();
    UniqueFd target(::mkostemp(sibling.data(), O_CLOEXEC));
    if (!target) return fail(errno_error("creating the new program beside " + ready.program.string(), errno));
    SiblingGuard guard(sibling);
    // Held until the rename: a start-up meanwhile leaves it alone, one after a kill removes it.
    auto locked = lock_new_program(target.get());
    if (!locked) return fail(locked.error());

    auto digest = copy_hashing(source.get(), target.get());
    if (!digest) return fail(digest.error());
    if (!same_digest(*digest, ready.sha256)) return fail("the download doesn't match the website's checksum");
    // mkostemp creates the file with mode 0600, so without this the new program could not be
    // executed. An old mode of 04755 becomes 0755.
    if (::fchmod(target.get(), old.st_mode & kPermissionBits) != 0)
        return fail(errno_error("setting the new program's mode", errno));
    // Must come before the rename, or a power cut could leave the program's name on a file whose
    // contents never reached the disk.
    if (::fsync(target.get()) != 0) return fail(errno_error("writing the new program", errno));
    // Closed by hand so that a late write error is seen; release() keeps the owner from closing it
    // a second time. `locked` has a descriptor of its own and keeps the lock.
    if (::close(target.release()) != 0) return fail(errno_error("writing the new program", errno));
    if (::rename(sibling.c_str(), ready.program.c_str()) != 0)
        return fail(errno_error("replacing " + ready.program.string(), errno));
    guard.renamed();
    sync_folder(folder);
    return {};
}

Result<void> install_update(const Ready& ready, const AfterInstall& after) {
    if (auto swapped = replace_program(ready); !swapped) return swapped;
    // The program is already replaced here, so a folder that can't be removed doesn't make the
    // update fail.
    std::error_code ignored;
    fs::remove_all(ready.folder, ignored);
    log::target("kivo::update")->info("restarting into the new version");
    // Comes before `restart`, which is meant to end this process. `finish` may be empty, but
    // `restart` must be set, as calling an empty std::function throws.
    if (after.finish) after.finish();
    after.restart(ready.program);
    return {};
}

}  // namespace kivo::update
