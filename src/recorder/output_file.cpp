#include "recorder/output_file.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace kivo::recorder {

Result<UniqueFd> create_output_file(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!fd) return fail(errno_error(path.string(), errno));
    // A lock held elsewhere only means someone else writes the same name; the
    // file is ours all the same.
    ::flock(fd.get(), LOCK_EX | LOCK_NB);
    return fd;
}

}  // namespace kivo::recorder
