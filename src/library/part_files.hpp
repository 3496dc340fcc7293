#pragma once
// Leftover ".{name}.part" files of writes that never finished. A writer holds
// an exclusive flock on its part file for as long as it writes, so a file
// whose lock can be taken has nobody writing it.

#include <chrono>
#include <cstddef>
#include <filesystem>

#include "core/clock.hpp"

namespace kivo::library {

// Part files older than this (by their last write) are leftovers.
inline constexpr std::chrono::seconds kStalePartAge{600};

enum class PartFiles {
    OfLibraryItems,  // only those of a picture, video or page (the save folder)
    Any,             // every one (a guide's editable copy)
};

// One pass over `folder` (not its subfolders); returns how many files went.
std::size_t remove_stale_part_files(const std::filesystem::path& folder, Clock::WallTime now,
                                    PartFiles which = PartFiles::OfLibraryItems);

}  // namespace kivo::library
