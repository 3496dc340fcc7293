/*
 * Keeps the listing, its filtered view and the preview records in step. Replacing the listing
 * raises a version number, which makes the next request for the filtered view build it again.
 * Textures and their request records are dropped together when tiles are far away, so those
 * previews can be requested anew.
 */
#include "main_window/library_state.hpp"

#include <unordered_set>

#include "core/utf8.hpp"

namespace kivo::main_window {

namespace fs = std::filesystem;

void replace_listing(LibraryState& state, std::vector<library::LibraryItem> items) {
    state.items = std::move(items);
    ++state.listing_version;
    state.counts = library::count_tabs(state.items);
    std::unordered_map<fs::path, std::int64_t, library::PathHash> listed;
    for (const auto& item : state.items) listed.emplace(item.path, item.modified);
    // A texture stays while its path is listed, even if the file time changed; a request record
    // must match the time too, so a changed file can be asked for again.
    std::erase_if(state.thumbnail_textures, [&](const auto& entry) { return !listed.contains(entry.first); });
    std::erase_if(state.thumbnails_requested, [&](const auto& request) {
        const auto it = listed.find(request.first);
        return it == listed.end() || it->second != request.second;
    });
}

const std::vector<library::LibraryItem>& listed_items(LibraryState& state) {
    ListedView& view = state.listed;
    // A view never built would otherwise match a fresh state: version 0, the All tab and no search
    // text.
    const bool current = view.filterings > 0 && view.listing_version == state.listing_version &&
                         view.tab == state.tab && view.search_text == state.search_text;
    if (current) return view.items;
    view.items = library::filter_library_items(state.items, state.tab, utf8_to_lower(state.search_text));
    view.listing_version = state.listing_version;
    view.tab = state.tab;
    view.search_text = state.search_text;
    ++view.filterings;
    return view.items;
}

// With tiles 100 to 109 visible, up to 2 * 60 + 10 = 130 textures are left alone; beyond that,
// only those of tiles 40 to 169 stay.
void release_far_previews(LibraryState& state, const std::vector<library::LibraryItem>& listed, std::size_t first,
                          std::size_t last) {
    // Cheap while few previews are kept: nothing to look at.
    if (state.thumbnail_textures.size() <= 2 * kPreviewMargin + (last - first + 1)) return;
    // The indices are unsigned, so subtracting near the start would wrap round.
    const std::size_t lo = first > kPreviewMargin ? first - kPreviewMargin : 0;
    const std::size_t hi = last + kPreviewMargin;
    std::unordered_set<fs::path, library::PathHash> near;
    for (std::size_t i = lo; i <= hi && i < listed.size(); ++i) near.insert(listed[i].path);
    for (auto it = state.thumbnail_textures.begin(); it != state.thumbnail_textures.end();) {
        if (near.contains(it->first)) {
            ++it;
            continue;
        }
        // Erased before the texture, whose entry supplies the key.
        state.thumbnails_requested.erase({it->first, it->second.modified});
        it = state.thumbnail_textures.erase(it);
    }
}

}  // namespace kivo::main_window
