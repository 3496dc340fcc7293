#pragma once
// Putting a finished file in place: the part file it was written under is
// renamed to its final name, or to a fresh one when that name was taken
// meanwhile. A file already there is never replaced.

#include <filesystem>

#include "core/error.hpp"

namespace kivo::library {

// Moves `part` to `final_path`. An empty file at `final_path` is the name's
// reservation (see `unique_capture_path`) and is removed first; anything
// else there keeps its name and the file gets the next free "{stem} ({n})"
// name beside it. Returns the path the file now has.
Result<std::filesystem::path> publish_part_file(const std::filesystem::path& part,
                                                const std::filesystem::path& final_path);

}  // namespace kivo::library
