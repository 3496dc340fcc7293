#pragma once
// Removes what writers that are gone left in the save folder (part files,
// reservations, temporaries), once per start.

#include <cstddef>
#include <filesystem>

#include "library/part_files.hpp"

namespace kivo::app {

using library::kStalePartAge;
using library::remove_abandoned_leftovers;
using library::remove_stale_part_files;

// The sweep thread's body: one pass over what was last written before
// `started`, with a log line when something was removed.
void sweep_part_files(const std::filesystem::path& folder, Clock::WallTime started);

// Runs `sweep_part_files` on a thread of its own that nobody waits for, for
// what was written before this call: anything newer may be this process's own.
void start_part_file_sweep(std::filesystem::path folder);

}  // namespace kivo::app
