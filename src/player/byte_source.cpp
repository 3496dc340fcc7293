/*
 * Reads exact byte ranges of a video from an open file or from a vector. Either the whole span is
 * filled or the call fails, though a failed file read may already have written part of it. The
 * file's length is taken once, at opening.
 */
#include "player/byte_source.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kivo::player {

Result<std::unique_ptr<FileSource>> FileSource::open(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return fail(errno_error(fmt::format("can't open {}", path.string()), errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail(errno_error("reading the file's size", errno));
    if (!S_ISREG(st.st_mode)) return fail(Error("not a regular file").context(fmt::format("can't open {}", path.string())));
    return std::unique_ptr<FileSource>(new FileSource(std::move(fd), std::uint64_t(st.st_size)));
}

Result<void> FileSource::read_exact(std::uint64_t offset, std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        // pread may return fewer bytes than asked, so the loop goes on at `offset + done`; a call
        // interrupted by a signal is repeated.
        const ssize_t n = ::pread(fd_.get(), out.data() + done, out.size() - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(errno_error("reading", errno));
        if (n == 0) return fail("the file ends early");
        done += std::size_t(n);
    }
    return {};
}

Result<void> MemorySource::read_exact(std::uint64_t offset, std::span<std::uint8_t> out) {
    // Testing `offset` first keeps the subtraction from wrapping, and subtracting avoids the
    // overflow that `offset + out.size()` could have.
    if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return fail("the file ends early");
    std::copy_n(bytes_.begin() + std::ptrdiff_t(offset), out.size(), out.begin());
    return {};
}

}  // namespace kivo::player
