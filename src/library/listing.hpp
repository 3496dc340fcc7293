#pragma once
// The capture folder as a list, made afresh whenever it is needed: no index
// file and no cache on disk.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "library/item_kind.hpp"

namespace kivo::library {

// One capture file. Copies are independent.
struct LibraryItem {
    std::filesystem::path path;  // the listed folder joined with the file name
    std::string name;            // the file name as text (U+FFFD for ill-formed bytes)
    std::int64_t modified = 0;   // last write, 100-ns ticks since 1601-01-01 UTC
    ItemKind kind = ItemKind::Image;
    bool operator==(const LibraryItem&) const = default;
};

// A file time in the listing's unit: 100-ns ticks since 1601-01-01 00:00 UTC.
std::int64_t file_time_ticks(std::int64_t unix_seconds, std::int64_t nanoseconds);

// The library items of `folder` (not its subfolders), newest first; items of
// equal time keep the order the folder listing gave. A folder that cannot be
// read is an empty library. A guide page counts only with its editable copy's
// "guide.json"; folders, symbolic links and other non-files are left out.
std::vector<LibraryItem> list_library(const std::filesystem::path& folder);

}  // namespace kivo::library
