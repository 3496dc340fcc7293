#pragma once
// Files that must never be half-written: written to a temporary sibling,
// flushed, then renamed over the final name. And reading a file whole without
// trusting what sits at the path.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "core/error.hpp"
#include "core/unique_fd.hpp"

namespace kivo {

// The system calls of a write that matter for its safety. Tests replace them
// to break a write part-way or to see the order of flushes and the rename.
class AtomicWriteCalls {
public:
    virtual ~AtomicWriteCalls() = default;
    virtual ssize_t write(int fd, const void* data, std::size_t size);
    // `what` is the temporary, or the folder once the rename is done.
    virtual int fsync(int fd, const std::filesystem::path& what);
    virtual int rename(const std::filesystem::path& from, const std::filesystem::path& to);
};

struct AtomicWriteOptions {
    // The temporary's name; by default "{path}.tmp". Unless `exact_temporary`
    // is set, a random suffix is added to it, so that writers saving the same
    // file at once never share a temporary and a link planted at the name is
    // never written through.
    std::optional<std::filesystem::path> temporary;
    // The temporary is used under its own name (a ".{name}.part" file the
    // stale-file sweep knows). A leftover of that name is taken over only when
    // no other writer holds its lock.
    bool exact_temporary = false;
    // With `exact_temporary`: the temporary already open and locked by the
    // caller (a name it reserved), written instead of a new one.
    UniqueFd* open_temporary = nullptr;
    // The file holds what only its user may read: created 0600 whatever it replaces.
    bool private_file = false;
    AtomicWriteCalls* calls = nullptr;  // nullptr: the real system calls
};

// Writes `bytes` to a temporary created exclusively beside `path` (never
// following a link), holding an exclusive flock on it until it is renamed to
// `path`. The temporary is flushed before the rename and the folder after it;
// any failure removes the temporary and leaves the old file whole. A replaced
// file keeps its permission bits; a new one gets 0666 less the umask.
Result<void> write_file_atomic(const std::filesystem::path& path, std::span<const std::byte> bytes,
                               const AtomicWriteOptions& options = {});
Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view text,
                               const AtomicWriteOptions& options = {});

// Takes the next piece of a file being written; an error ends the write.
using WriteSink = std::function<Result<void>(std::span<const std::byte>)>;
// Makes a whole file piece by piece into the sink it is handed.
using WriteBody = std::function<Result<void>(const WriteSink&)>;

// The same write for a file made as it is written, so it never has to be
// held whole: every piece `body` makes goes straight to the temporary. An
// error of `body` fails the write like a failed write does.
Result<void> write_file_atomic_streamed(const std::filesystem::path& path, const WriteBody& body,
                                        const AtomicWriteOptions& options = {});

// Limits for read_file, chosen by what the caller does with the bytes.
inline constexpr std::uint64_t kRecordFileLimit = 8ull << 20;   // settings, JSON records, small text
inline constexpr std::uint64_t kDefaultReadLimit = 64ull << 20;

// Opens a regular file for reading without blocking (a FIFO cannot hang the
// caller), refusing anything else and files larger than `max_bytes`; `size`
// gets its length.
Result<UniqueFd> open_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes, std::uint64_t& size);

// Reads a regular file whole. Opens without blocking (a FIFO cannot hang the
// caller) and refuses anything that is not a regular file, or is larger than
// `max_bytes`, before reading a byte.
Result<std::string> read_file(const std::filesystem::path& path, std::uint64_t max_bytes = kDefaultReadLimit);
// The first `head_bytes` of such a file (all of a shorter one): enough to
// tell what it holds without reading the rest.
Result<std::string> read_file_head(const std::filesystem::path& path, std::uint64_t max_bytes,
                                   std::uint64_t head_bytes);

}  // namespace kivo
