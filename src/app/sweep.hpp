#pragma once
// Removes the ".{name}.part" files that an interrupted write left in the save
// folder. A writer holds an exclusive flock on its part file for as long as it
// writes, so a file whose lock can be taken has nobody writing it.

#include <cstddef>
#include <filesystem>

#include "core/clock.hpp"

namespace kivo::app {

// Part files older than this (by their last write) are leftovers.
inline constexpr std::chrono::seconds kStalePartAge{600};

// One pass over `folder` (not its subfolders); returns how many files went.
std::size_t remove_stale_part_files(const std::filesystem::path& folder, Clock::WallTime now);

// The sweep thread's body: one pass at the current time, with a log line when
// something was removed.
void sweep_part_files(const std::filesystem::path& folder);

// Runs `sweep_part_files` on a thread of its own that nobody waits for.
void start_part_file_sweep(std::filesystem::path folder);

}  // namespace kivo::app
