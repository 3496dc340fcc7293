/*
 * Deletes folders relative to an open descriptor, either with everything inside or only when they
 * hold nothing but plain files. Both functions empty the folder through its own handle, then
 * remove its entry from the parent.
 */
#include "core/dir_handle.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace kivo {

void remove_tree_at(int dir_fd, const char* name) {
    if (::unlinkat(dir_fd, name, 0) == 0) return;
    if (errno != EISDIR && errno != EPERM) return;
    {
        // O_NOFOLLOW makes the open fail if the name is a symbolic link by now.
        UniqueFd folder(::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        DirHandle dir = DirHandle::adopt(std::move(folder));
        if (!dir) return;
        while (const dirent* entry = dir.next()) remove_tree_at(dir.fd(), entry->d_name);
    }  // closed before the folder itself goes
    ::unlinkat(dir_fd, name, AT_REMOVEDIR);
}

bool remove_folder_of_files_at(int dir_fd, const char* name) {
    {
        DirHandle dir = DirHandle::adopt(
            UniqueFd(::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)));
        if (!dir) return false;
        // Names are collected first, so nothing is deleted until every entry has proved to be a
        // plain file.
        std::vector<std::string> files;
        while (const dirent* entry = dir.next()) {
            struct stat st {};
            if (::fstatat(dir.fd(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return false;
            files.emplace_back(entry->d_name);
        }
        for (const std::string& file : files) ::unlinkat(dir.fd(), file.c_str(), 0);
    }  // closed before the folder itself goes
    return ::unlinkat(dir_fd, name, AT_REMOVEDIR) == 0;
}

}  // namespace kivo
