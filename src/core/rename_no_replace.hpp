#pragma once
// Renaming that never replaces: the move fails with EEXIST when something
// already sits at the new name, even if it appeared a moment ago.

#include <filesystem>

namespace kivo {

// 0, or -1 with errno set. Where the file system cannot rename without
// replacing (EINVAL), the file is linked to the new name and unlinked from
// the old one, which fails the same way on an existing name.
int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace kivo
