#pragma once
// Removes what interrupted writes left in the save folder (part files,
// temporaries, reserved names never written), once per start.

#include <cstddef>
#include <filesystem>

#include "library/part_files.hpp"

namespace kivo::app {

using library::kStalePartAge;
using library::remove_stale_leftovers;
using library::remove_stale_part_files;

// The sweep thread's body: one pass at the current time, with a log line when
// something was removed.
void sweep_part_files(const std::filesystem::path& folder);

// Runs `sweep_part_files` on a thread of its own that nobody waits for.
void start_part_file_sweep(std::filesystem::path folder);

}  // namespace kivo::app
