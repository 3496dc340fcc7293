#pragma once
// What an update leaves while it runs, and what a killed one left behind: the
// download folder ("kivo-update-XXXXXX", inside this process's own temporary
// folder "kivo-XXXXXX") and the new program's temporary beside the program
// (".{name}.new-XXXXXX"). Each is locked by the process that made it for as
// long as it may still be used, so one whose lock can be taken belongs to a
// process that is gone.

#include <cstddef>
#include <filesystem>
#include <optional>

#include "core/error.hpp"
#include "core/unique_fd.hpp"

namespace kivo::update {

// Locks the download folder for the rest of this process's life: a verified
// download may wait long for its install.
void hold_download_folder(const std::filesystem::path& folder);

// Locks the new program's temporary while the swap writes and renames it.
Result<UniqueFd> lock_new_program(int fd);

// The temporary's name pattern beside `program`: ".{name}.new-XXXXXX".
std::filesystem::path new_program_pattern(const std::filesystem::path& program);

// Removes the leftovers of updates whose process is gone: the new program's
// temporaries beside `program` and the download folders in the temporary
// folders Kivo made and marked under `temp_base` (such a folder too, once its
// instance is gone and nothing else of it is left). Returns how many
// leftovers went.
std::size_t remove_interrupted_updates(const std::optional<std::filesystem::path>& program,
                                       const std::optional<std::filesystem::path>& temp_base);

}  // namespace kivo::update
