#pragma once
// A folder being listed, closed when its owner goes.

#include <dirent.h>

#include <cstring>
#include <memory>

#include "core/unique_fd.hpp"

namespace kivo {

class DirHandle {
public:
    DirHandle() = default;

    // Lists the folder at `path`; an empty handle when it cannot be opened.
    static DirHandle open(const char* path) { return DirHandle(::opendir(path)); }
    // Lists the folder `folder` refers to and owns it from now on; an empty
    // handle (and the descriptor closed) when it is no folder.
    static DirHandle adopt(UniqueFd folder) {
        DIR* dir = folder ? ::fdopendir(folder.get()) : nullptr;
        if (dir) folder.release();
        return DirHandle(dir);
    }

    explicit operator bool() const { return dir_ != nullptr; }
    // The folder's descriptor, for the *at() calls on its entries.
    int fd() const { return ::dirfd(dir_.get()); }

    // The next entry other than "." and ".."; none at the end.
    const dirent* next() {
        while (const dirent* entry = ::readdir(dir_.get())) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) return entry;
        }
        return nullptr;
    }

private:
    struct Close {
        void operator()(DIR* dir) const { ::closedir(dir); }
    };
    explicit DirHandle(DIR* dir) : dir_(dir) {}

    std::unique_ptr<DIR, Close> dir_;
};

// Removes `name` under `dir_fd`: a folder with everything in it, anything else
// (a symbolic link included) as the entry itself. Never follows a link;
// failures are ignored.
void remove_tree_at(int dir_fd, const char* name);

// Removes the folder `name` under `dir_fd` with the plain files in it, when
// that is all it holds; a folder holding anything else (a folder, a link) is
// left whole. Never follows a link. True when the folder went.
bool remove_folder_of_files_at(int dir_fd, const char* name);

}  // namespace kivo
