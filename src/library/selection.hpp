#pragma once
// Selecting library items by clicking their tiles: a plain click opens, Ctrl
// toggles one tile, Shift adds a range from the anchor.

#include <filesystem>
#include <optional>
#include <vector>

#include "library/filters.hpp"
#include "library/listing.hpp"

namespace kivo::library {

struct LibrarySelection {
    PathSet paths;
    // The item last clicked without Shift.
    std::optional<std::filesystem::path> anchor;
};

struct ClickModifiers {
    bool ctrl = false;
    bool shift = false;  // wins over ctrl
};

// A primary click on `listed[index]` (the item the main window has open is
// `open_path`). Returns the item to open: a plain click on any tile but the
// open item's. A plain click empties the selection and selects nothing.
std::optional<LibraryItem> click_tile(LibrarySelection& selection, const std::vector<LibraryItem>& listed,
                                      std::size_t index, ClickModifiers modifiers,
                                      const std::optional<std::filesystem::path>& open_path);

// Forgets the selected paths that are not listed (hidden by the tab or the search).
void keep_listed_only(PathSet& selection, const std::vector<LibraryItem>& listed);

}  // namespace kivo::library
