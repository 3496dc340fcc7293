#pragma once
// Removes what writers that are gone left in the save folder (part files,
// reservations, temporaries), and writes the pages of guides whose first
// save never got that far, once per start.

#include <cstddef>
#include <filesystem>
#include <vector>

#include "core/channel.hpp"
#include "core/waker.hpp"
#include "library/part_files.hpp"

namespace kivo::app {

using library::kStalePartAge;
using library::remove_abandoned_leftovers;
using library::remove_stale_part_files;

// The sweep thread's body: one pass over what was last written before
// `started`, with a log line when something was removed; then each guide
// whose page was never written gets its page from its editable copy. Returns
// the pages written.
std::vector<std::filesystem::path> sweep_part_files(const std::filesystem::path& folder, Clock::WallTime started);

// Runs `sweep_part_files` on a thread of its own that nobody waits for, for
// what was written before this call: anything newer may be this process's
// own. Each page it writes is sent on `written`, with a wake-up.
void start_part_file_sweep(std::filesystem::path folder, Sender<std::filesystem::path> written, Waker waker);

}  // namespace kivo::app
