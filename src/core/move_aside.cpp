/*
 * Frees the backup name by moving its present holder to a numbered one, then renames the file.
 */
#include "core/move_aside.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "core/rename_no_replace.hpp"

namespace kivo {

Result<void> move_aside(const std::filesystem::path& path, const std::filesystem::path& backup) {
    struct stat st {};
    // lstat() also sees a dangling symlink, which would block the final rename.
    if (::lstat(backup.c_str(), &st) == 0) {
        int number = 1;
        // With ".1" and ".2" taken, this ends at ".3".
        while (rename_no_replace(backup, backup.string() + fmt::format(".{}", number)) != 0) {
            if (errno != EEXIST || ++number > 10000)
                return fail(errno_error(fmt::format("keeping the earlier {}", backup.string()), errno));
        }
    }
    if (rename_no_replace(path, backup) != 0)
        return fail(errno_error(fmt::format("moving {} to {}", path.string(), backup.string()), errno));
    return {};
}

}  // namespace kivo
