#pragma once
// The library strip's state, owned by the application object: the listing,
// the tab and search, the selection, and the previews with their requests.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "library/filters.hpp"
#include "library/listing.hpp"
#include "library/selection.hpp"
#include "shell/textures.hpp"

namespace kivo::main_window {

struct PreviewTexture {
    std::int64_t modified = 0;  // the file time the preview was made for
    shell::TextureHandle texture;
};

// The items the tab and the search keep, remembered with what they were made
// from: a frame that changed none of these reuses them instead of filtering
// and copying the whole listing again.
struct ListedView {
    std::uint64_t listing_version = 0;
    library::LibraryTab tab = library::LibraryTab::All;
    std::string search_text;
    std::vector<library::LibraryItem> items;
    std::uint64_t filterings = 0;  // how often the view was made
};

struct LibraryState {
    std::vector<library::LibraryItem> items;  // newest first; changed only by replace_listing
    std::uint64_t listing_version = 0;        // counts the listings replaced
    library::TabCounts counts;                // of `items`
    library::LibraryTab tab = library::LibraryTab::All;
    std::string search_text;
    library::LibrarySelection selection;
    std::unordered_map<std::filesystem::path, PreviewTexture, library::PathHash> thumbnail_textures;
    // Each (path, file time) is asked for once.
    std::set<std::pair<std::filesystem::path, std::int64_t>> thumbnails_requested;
    // A capture just made: the row scrolls once so that its whole tile shows.
    std::optional<std::filesystem::path> reveal;
    // The part of the row in view in the last frame, in points from its start.
    float row_scroll = 0;
    float row_view = 0;
    ListedView listed;
};

// Replaces the listing; forgets the previews and requests of files no longer
// listed (a request stays only for the listed file time).
void replace_listing(LibraryState& state, std::vector<library::LibraryItem> items);

// The items of the listing that the tab and the search text keep, in listing
// order; filtered again only when the listing, the tab or the search text
// changed since the last call.
const std::vector<library::LibraryItem>& listed_items(LibraryState& state);

// Previews kept at most this many tiles away from the visible ones; further
// ones are released and asked for again when their tiles come back.
inline constexpr std::size_t kPreviewMargin = 60;
// Releases the previews of tiles outside [first - margin, last + margin] of
// `listed`, and of paths not listed at all, so that their requests may go out again.
void release_far_previews(LibraryState& state, const std::vector<library::LibraryItem>& listed, std::size_t first,
                          std::size_t last);

}  // namespace kivo::main_window
