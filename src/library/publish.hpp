#pragma once
// Putting a finished file in place: the part file it was written under is
// renamed to its final name, or to a fresh one when that name was taken
// meanwhile (a file already there is never replaced); or, for a capture's own
// saves, written and renamed over the file it replaces.

#include <cstddef>
#include <filesystem>
#include <span>

#include "core/atomic_file.hpp"
#include "core/error.hpp"

namespace kivo::library {

// Moves `part` to `final_path`. Anything already there keeps its name and the
// file gets the next free "{stem} ({n})" name beside it. Returns the path the
// file now has.
Result<std::filesystem::path> publish_part_file(const std::filesystem::path& part,
                                                const std::filesystem::path& final_path);

// Writes `bytes` under the part name of `path` and renames it over `path`:
// the save of a file that is the writer's own. The part file this process
// reserved for `path` is the one written, so its name never stands unlocked.
Result<void> write_through_part(const std::filesystem::path& path, std::span<const std::byte> bytes);
// The same for a file made piece by piece as it is written.
Result<void> write_through_part(const std::filesystem::path& path, const WriteBody& body);

}  // namespace kivo::library
