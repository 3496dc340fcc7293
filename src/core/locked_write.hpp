#pragma once
// Replacing a file through a named partial file that other programs (and our
// own sweep of leftovers) can see: the partial file is locked with an
// exclusive flock for as long as it is written, so whoever can take the lock
// knows nobody is writing it.

#include <filesystem>
#include <span>

#include "core/error.hpp"

namespace kivo {

// Writes `bytes` to `part` (opened without following links, locked, emptied,
// flushed) and renames it over `target`, keeping the mode of a file it
// replaces. Errors: "writing {part}" with the system's reason, or "saving
// {target}" when the rename fails (the partial file is then left in place).
Result<void> write_through_locked_part(const std::filesystem::path& target, const std::filesystem::path& part,
                                       std::span<const std::byte> bytes);

}  // namespace kivo
