#pragma once
// Leftovers of writes that never finished: ".{name}.part" files, temporaries
// and reserved names. A writer holds an exclusive flock on its part file or
// temporary for as long as it writes, so a file whose lock can be taken has
// nobody writing it.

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

// Everything an interrupted write leaves in a save folder, each older than
// the part-file age and not locked: the part files of library items, the
// empty name a capture reserved but never wrote (with whatever companions its
// first save made) when no part file of it is left, and the replacing writes'
// "{name}.tmp.{8 hex digits}" temporaries in ".kivo". Returns how many went.
std::size_t remove_stale_leftovers(const std::filesystem::path& folder, Clock::WallTime now);

}  // namespace kivo::library
