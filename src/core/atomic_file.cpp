/*
 * Replaces a file as a whole, so that its name leads to the old content or the new, and reads
 * files under a size limit. A write creates and locks a temporary, gives it the old file's mode,
 * lets the body fill it through a sink, flushes it, renames it over the target and flushes the
 * folder. A failure before the rename leaves the target as it was, and the destructor of Temporary
 * removes the unfinished file. The write, fsync and rename calls go through an object that the
 * options can replace.
 */
#include "core/atomic_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/unique_fd.hpp"

namespace kivo {
namespace fs = std::filesystem;

ssize_t AtomicWriteCalls::write(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }
int AtomicWriteCalls::fsync(int fd, const fs::path&) { return ::fsync(fd); }
int AtomicWriteCalls::rename(const fs::path& from, const fs::path& to) { return ::rename(from.c_str(), to.c_str()); }

namespace {

// The error number comes in as an argument because the formatting here may itself change errno.
Error path_error(std::string_view action, const fs::path& path, int err) {
    return errno_error(fmt::format("{} {}", action, path.string()), err);
}

// Anything that goes wrong before the rename is a failure to write the temporary.
Error writing_error(const fs::path& temporary, Error cause) {
    return std::move(cause).context(fmt::format("writing {}", temporary.string()));
}

AtomicWriteCalls& real_calls() {
    static AtomicWriteCalls calls;
    return calls;
}

// An open temporary, removed again unless it was renamed into place.
struct Temporary {
    fs::path path;
    UniqueFd fd;
    bool renamed = false;

    Temporary() = default;
    // The source must hold no descriptor after a move, as its destructor unlinks whenever it finds
    // one that was not renamed.
    Temporary(Temporary&&) = default;
    ~Temporary() {
        // Runs before the members are destroyed, so the name goes while the descriptor, and with
        // it the lock, is still held.
        if (fd && !renamed) ::unlink(path.c_str());
    }
};

// O_EXCL makes open fail with EEXIST when the name is taken, even by a dangling link, so an
// existing file is never opened for writing by these flags.
constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

std::string random_suffix() {
    std::uint32_t value = 0;
    // Without a full random value the process id is mixed in. A name that is already taken is
    // caught by O_EXCL in create_unique.
    if (::getrandom(&value, sizeof value, 0) != sizeof value) value ^= static_cast<std::uint32_t>(::getpid());
    return fmt::format(".{:08x}", value);
}

Result<Temporary> create_unique(const fs::path& prefix, mode_t mode) {
    for (int attempt = 0; attempt < 64; ++attempt) {
        Temporary tmp;
        tmp.path = prefix.string() + random_suffix();
        tmp.fd = UniqueFd(::open(tmp.path.c_str(), kCreateFlags, mode));
        if (tmp.fd) return tmp;
        // Only a taken name is worth another suffix; an error such as a missing folder would come
        // back for each one.
        if (errno != EEXIST) return fail(path_error("writing", tmp.path, errno));
    }
    return fail(path_error("writing", prefix, EEXIST));
}

// A file of the exact name left behind by a write that never finished may be
// taken over, but only a plain file no living writer holds locked.
Result<void> remove_leftover(const fs::path& path) {
    // O_NONBLOCK keeps the open from hanging on a FIFO, and O_NOFOLLOW makes it fail on a link.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        // The file went away by itself, which is as good as removing it.
        if (errno == ENOENT) return {};
        return fail(errno_error("opening the unfinished file there", errno));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return fail("something else is in the way");
    // create_temporary locks each file it hands out, so a lock that cannot be had at once means a
    // writer is still at work.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return fail("another save is writing it");
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return fail(errno_error("removing the unfinished file there", errno));
    return {};
}

Result<Temporary> create_exact(const fs::path& path, mode_t mode) {
    // Another process may take the name between the removal and the next open, hence several
    // rounds, but not endless ones.
    for (int attempt = 0; attempt < 8; ++attempt) {
        Temporary tmp;
        tmp.path = path;
        tmp.fd = UniqueFd(::open(path.c_str(), kCreateFlags, mode));
        if (tmp.fd) return tmp;
        if (errno != EEXIST) return fail(path_error("writing", path, errno));
        if (auto removed = remove_leftover(path); !removed)
            return fail(writing_error(path, std::move(removed.error())));
    }
    return fail(path_error("writing", path, EEXIST));
}

Result<Temporary> adopt_open(const fs::path& path, UniqueFd fd) {
    Temporary tmp;
    tmp.path = path;
    tmp.fd = std::move(fd);
    // Otherwise new content shorter than the old would keep the old tail.
    if (::ftruncate(tmp.fd.get(), 0) != 0) return fail(writing_error(path, errno_error("emptying it", errno)));
    return tmp;
}

Result<Temporary> create_temporary(const fs::path& path, const AtomicWriteOptions& options) {
    const fs::path name = options.temporary.value_or(fs::path(path.string() + ".tmp"));
    // The process's umask narrows 0666 further, as for any new file.
    const mode_t mode = options.private_file ? 0600 : 0666;
    // An open descriptor is taken over only along with an exact name. Without an exact name a
    // suffix is added, so "a.json" may be written as "a.json.tmp.0000002a".
    auto tmp = options.exact_temporary && options.open_temporary && *options.open_temporary
                   ? adopt_open(name, std::move(*options.open_temporary))
                   : options.exact_temporary ? create_exact(name, mode) : create_unique(name, mode);
    if (!tmp) return tmp;
    // Held until the descriptor closes after the rename: the sweep leaves a locked part file alone.
    if (::flock(tmp->fd.get(), LOCK_EX | LOCK_NB) != 0)
        return fail(writing_error(tmp->path, errno_error("locking it", errno)));
    return tmp;
}

// A replaced file keeps its permissions; a private one is 0600 whatever it replaces.
Result<void> set_mode(const Temporary& tmp, const fs::path& path, bool private_file) {
    struct stat st {};
    // lstat does not follow a link, so a link at the path counts as no regular file: the temporary
    // keeps its creation mode and the rename replaces the link itself.
    if (private_file || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    // Set-user-ID and set-group-ID bits are not carried over: 04755 becomes 0755.
    if (::fchmod(tmp.fd.get(), st.st_mode & 07777 & ~(S_ISUID | S_ISGID)) != 0)
        return fail(writing_error(tmp.path, errno_error("setting its mode", errno)));
    return {};
}

Result<void> write_all(AtomicWriteCalls& calls, const Temporary& tmp, std::span<const std::byte> bytes) {
    // write may take less than it is given: if 60 of 100 bytes go out, the next round offers the
    // other 40.
    while (!bytes.empty()) {
        ssize_t n = calls.write(tmp.fd.get(), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(path_error("writing", tmp.path, errno));
        }
        // Going on after a zero could loop forever.
        if (n == 0) return fail(path_error("writing", tmp.path, EIO));
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

Result<void> flush(AtomicWriteCalls& calls, const Temporary& tmp) {
    if (calls.fsync(tmp.fd.get(), tmp.path) != 0)
        return fail(writing_error(tmp.path, errno_error("flushing it to disk", errno)));
    return {};
}

// The rename itself survives a power cut only once the folder is flushed too.
void sync_folder(AtomicWriteCalls& calls, const fs::path& path) {
    fs::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The new file is already in place, so a folder that cannot be opened or flushed does not make
    // the save fail.
    if (fd) calls.fsync(fd.get(), folder);
}

}  // namespace

Result<void> write_file_atomic_streamed(const fs::path& path, const WriteBody& body,
                                        const AtomicWriteOptions& options) {
    AtomicWriteCalls& calls = options.calls ? *options.calls : real_calls();
    // With an exact name, remove_leftover would delete the target as an unfinished file.
    // Normalizing makes "a/./b" and "a/b" count as equal.
    if (options.exact_temporary && options.temporary && fs::path(*options.temporary).lexically_normal() ==
                                                             fs::path(path).lexically_normal())
        return fail("writing {}: the temporary must not be the file itself", path.string());
    auto tmp = create_temporary(path, options);
    if (!tmp) return fail(std::move(tmp.error()));
    if (auto mode = set_mode(*tmp, path, options.private_file); !mode) return mode;
    const WriteSink sink = [&](std::span<const std::byte> bytes) { return write_all(calls, *tmp, bytes); };
    if (auto written = body(sink); !written) return written;
    // The data must reach the disk before the rename, or a power cut could leave the final name on
    // an incomplete file.
    if (auto flushed = flush(calls, *tmp); !flushed) return flushed;
    if (calls.rename(tmp->path, path) != 0)
        return fail(path_error("saving", path, errno));
    // From here on the temporary's name may belong to another writer, so the destructor must leave
    // it alone.
    tmp->renamed = true;
    sync_folder(calls, path);
    return {};
}

Result<void> write_file_atomic(const fs::path& path, std::span<const std::byte> bytes,
                               const AtomicWriteOptions& options) {
    return write_file_atomic_streamed(path, [&](const WriteSink& sink) { return sink(bytes); }, options);
}

Result<void> write_file_atomic(const fs::path& path, std::string_view text, const AtomicWriteOptions& options) {
    return write_file_atomic(path, std::as_bytes(std::span(text.data(), text.size())), options);
}

Result<UniqueFd> open_regular_file(const fs::path& path, std::uint64_t max_bytes, std::uint64_t& size) {
    // Opened first and checked by descriptor, so the file tested is the file read. O_NONBLOCK
    // keeps a FIFO from blocking the open before the type check refuses it.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return fail(path_error("opening", path, errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail(path_error("reading", path, errno));
    if (!S_ISREG(st.st_mode)) return fail("{} is not a regular file", path.string());
    size = static_cast<std::uint64_t>(st.st_size);
    if (size > max_bytes) return fail("{} is too large: {} bytes, at most {}", path.string(), size, max_bytes);
    return fd;
}

namespace {

// A regular file no larger than `max_bytes`, read up to `keep` bytes.
Result<std::string> read_regular(const fs::path& path, std::uint64_t max_bytes, std::uint64_t keep) {
    std::uint64_t size = 0;
    auto fd = open_regular_file(path, max_bytes, size);
    if (!fd) return fail(std::move(fd.error()));

    std::string out;
    out.reserve(static_cast<std::size_t>(std::min(size, keep)));
    char buffer[65536];
    // The size seen at opening only sets the reservation; the loop runs to the end of the file or
    // to `keep` bytes.
    while (out.size() < keep) {
        ssize_t n = ::read(fd->get(), buffer, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, keep - out.size())));
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(path_error("reading", path, errno));
        }
        // The file may grow while it is read.
        if (out.size() + static_cast<std::size_t>(n) > max_bytes)
            return fail("{} is too large: more than {} bytes", path.string(), max_bytes);
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

}  // namespace

// With a limit of 10, up to 11 bytes are read, and an eleventh is refused. At the largest 64-bit
// limit the sum wraps to 0, and max falls back to the limit itself.
Result<std::string> read_file(const fs::path& path, std::uint64_t max_bytes) {
    // One byte past the limit tells a file that grew while it was read.
    return read_regular(path, max_bytes, std::max(max_bytes, max_bytes + 1));
}

// The limit applies to the whole file: with a limit of 4096 and a head of 512, a file of 5000
// bytes is refused, not cut.
Result<std::string> read_file_head(const fs::path& path, std::uint64_t max_bytes, std::uint64_t head_bytes) {
    return read_regular(path, max_bytes, std::min(head_bytes, std::max(max_bytes, max_bytes + 1)));
}

}  // namespace kivo
