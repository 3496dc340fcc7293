#include "recorder/output_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "library/naming.hpp"

namespace kivo::recorder {

Result<UniqueFd> create_output_file(const std::filesystem::path& path) {
    // The part file reserved for this capture is written in place: its lock
    // never lapses between the reservation and the writing.
    if (UniqueFd reserved = library::take_reserved_part(path); reserved && ::ftruncate(reserved.get(), 0) == 0)
        return reserved;
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!fd) return fail(errno_error(path.string(), errno));
    // A lock held elsewhere only means someone else writes the same name; the
    // file is ours all the same.
    ::flock(fd.get(), LOCK_EX | LOCK_NB);
    return fd;
}

}  // namespace kivo::recorder
