#include "core/dir_handle.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kivo {

void remove_tree_at(int dir_fd, const char* name) {
    if (::unlinkat(dir_fd, name, 0) == 0) return;
    if (errno != EISDIR && errno != EPERM) return;
    {
        UniqueFd folder(::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        DirHandle dir = DirHandle::adopt(std::move(folder));
        if (!dir) return;
        while (const dirent* entry = dir.next()) remove_tree_at(dir.fd(), entry->d_name);
    }  // closed before the folder itself goes
    ::unlinkat(dir_fd, name, AT_REMOVEDIR);
}

}  // namespace kivo
