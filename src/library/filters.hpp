#pragma once
// What the library shows of the listing: the items of a tab that match the
// search, and the selected items among them.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "library/listing.hpp"

namespace kivo::library {

enum class LibraryTab : std::uint8_t { All = 0, Images = 1, Videos = 2, Guides = 3 };

struct PathHash {
    std::size_t operator()(const std::filesystem::path& path) const noexcept {
        return std::hash<std::string>{}(path.native());
    }
};
// Selected items, by path.
using PathSet = std::unordered_set<std::filesystem::path, PathHash>;

// Copies of the items of `tab` whose lower-cased name contains `query`
// (already lower-cased by the caller, see utf8_to_lower); an empty query
// keeps every item of the tab. Only the file name is searched.
std::vector<LibraryItem> filter_library_items(const std::vector<LibraryItem>& items, LibraryTab tab,
                                              std::string_view query);

// Copies of the items whose path is in `set`, in listing order.
std::vector<LibraryItem> items_in_set(const std::vector<LibraryItem>& items, const PathSet& set);
// The same without guides: what "Copy" may put on the clipboard.
std::vector<LibraryItem> items_in_set_except_guides(const std::vector<LibraryItem>& items, const PathSet& set);

struct TabCounts {
    std::size_t all = 0, images = 0, videos = 0, guides = 0;
};
TabCounts count_tabs(const std::vector<LibraryItem>& items);

}  // namespace kivo::library
