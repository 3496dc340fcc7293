#pragma once
// The file a video writer fills: the part file reserved for it, or one created
// empty (or emptied), never through a symbolic link; locked for as long as it
// is open so that the sweep of unfinished part files leaves it alone.

#include <filesystem>

#include "core/error.hpp"
#include "core/unique_fd.hpp"

namespace kivo::recorder {

// The error is the system's, naming the path.
Result<UniqueFd> create_output_file(const std::filesystem::path& path);

}  // namespace kivo::recorder
