#pragma once
// Leftovers of writes that never finished: ".{name}.part" files (a name's
// reservation is its part file too) and temporaries. A writer holds an
// exclusive flock on its part file or temporary for as long as it writes, and
// a reservation for as long as it lives, so a file whose lock can be taken has
// nobody writing it.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <vector>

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

// What writers that are gone left in a save folder, each last written before
// `written_before` (the start of this process) and not locked: the part files
// of library items, reservations included, and the replacing writes'
// "{name}.tmp.{8 hex digits}" temporaries in ".kivo". A guide page's part file
// stays while the page is unwritten and its editable copy holds a
// "guide.json": the guide's edits are not a leftover. Nothing else is touched
// (no capture, no companion). Returns how many went.
std::size_t remove_abandoned_leftovers(const std::filesystem::path& folder, Clock::WallTime written_before);

// The guide pages of `folder` whose first write never finished: their part
// file is a leftover (last written before `written_before`, not locked), no
// page stands under the name, and their editable copy holds a "guide.json".
// Their steps are only in that copy until the page is written from it.
std::vector<std::filesystem::path> unwritten_guide_pages(const std::filesystem::path& folder,
                                                         Clock::WallTime written_before);

}  // namespace kivo::library
