#pragma once
// Setting a damaged file aside instead of overwriting it, so that nothing a
// user might still want is destroyed by the next save.

#include <filesystem>

#include "core/error.hpp"

namespace kivo {

// Renames `path` to `backup` without ever replacing a file: one already at
// `backup` first moves to "{backup}.1" (or the first free number), so the
// backup name always holds the newest set-aside file.
Result<void> move_aside(const std::filesystem::path& path, const std::filesystem::path& backup);

}  // namespace kivo
