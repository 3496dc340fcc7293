#include "core/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kivo {
namespace fs = std::filesystem;
namespace {

Error path_error(std::string_view action, const fs::path& path, int err) {
    return errno_error(fmt::format("{} {}", action, path.string()), err);
}

Result<void> write_all(int fd, std::span<const std::byte> bytes, const fs::path& path) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(path_error("writing", path, errno));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

Result<void> write_and_sync(const fs::path& tmp, std::span<const std::byte> bytes) {
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail(path_error("creating", tmp, errno));
    auto written = write_all(fd, bytes, tmp);
    if (written && ::fsync(fd) != 0) written = fail(path_error("flushing", tmp, errno));
    if (::close(fd) != 0 && written) written = fail(path_error("closing", tmp, errno));
    return written;
}

// The rename itself survives a power cut only once the folder is flushed too.
void sync_folder(const fs::path& path) {
    fs::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

Result<void> write_file_atomic(const fs::path& path, std::span<const std::byte> bytes,
                               std::optional<fs::path> tmp) {
    fs::path tmp_path = tmp ? *tmp : fs::path(path.string() + ".tmp");
    if (auto written = write_and_sync(tmp_path, bytes); !written) {
        ::unlink(tmp_path.c_str());
        return written;
    }
    if (::rename(tmp_path.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp_path.c_str());
        return fail(errno_error(fmt::format("replacing {} with {}", path.string(), tmp_path.string()), err));
    }
    sync_folder(path);
    return {};
}

Result<void> write_file_atomic(const fs::path& path, std::string_view text, std::optional<fs::path> tmp) {
    return write_file_atomic(path, std::as_bytes(std::span(text.data(), text.size())), std::move(tmp));
}

Result<std::string> read_file(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(path_error("opening", path, errno));
    std::string out;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return fail(path_error("reading", path, EISDIR));
    }
    if (st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            return fail(path_error("reading", path, err));
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

}  // namespace kivo
