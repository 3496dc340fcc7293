/*
 * Applies tile clicks to the selection and drops selected paths that are no longer listed. A click
 * arrives as an index, but the selection and its anchor hold paths, so a range has to look its
 * anchor up in the list passed with the click.
 */
#include "library/selection.hpp"

#include <algorithm>

namespace kivo::library {

namespace fs = std::filesystem;

namespace {

std::optional<std::size_t> index_of(const std::vector<LibraryItem>& listed, const fs::path& path) {
    const auto it = std::ranges::find(listed, path, &LibraryItem::path);
    if (it == listed.end()) return std::nullopt;
    return std::size_t(it - listed.begin());
}

}  // namespace

std::optional<LibraryItem> click_tile(LibrarySelection& selection, const std::vector<LibraryItem>& listed,
                                      std::size_t index, ClickModifiers modifiers,
                                      const std::optional<fs::path>& open_path) {
    // An index past the end of the list throws here, before the selection is touched.
    const LibraryItem& item = listed.at(index);
    if (modifiers.shift) {
        // The open item stands in only when there is no anchor; an anchor that is not listed
        // leaves just the clicked tile to add. The anchor stays put: from 2, a Shift click on 5
        // adds 2 to 5, and a later one on 0 adds 0 to 2.
        const std::optional<fs::path>& anchor = selection.anchor ? selection.anchor : open_path;
        const std::optional<std::size_t> from = anchor ? index_of(listed, *anchor) : std::nullopt;
        const std::size_t lo = from ? std::min(*from, index) : index;
        const std::size_t hi = from ? std::max(*from, index) : index;
        for (std::size_t i = lo; i <= hi; ++i) selection.paths.insert(listed[i].path);
        return std::nullopt;
    }
    if (modifiers.ctrl) {
        // Erasing reports how many paths went; zero means the tile was not selected, so it is
        // added.
        if (!selection.paths.erase(item.path)) selection.paths.insert(item.path);
        selection.anchor = item.path;
        return std::nullopt;
    }
    selection.paths.clear();
    selection.anchor = item.path;
    if (open_path && *open_path == item.path) return std::nullopt;
    return item;
}

void keep_listed_only(PathSet& selection, const std::vector<LibraryItem>& listed) {
    if (selection.empty()) return;
    PathSet kept;
    for (const LibraryItem& item : listed) {
        if (selection.contains(item.path)) kept.insert(item.path);
    }
    selection = std::move(kept);
}

}  // namespace kivo::library
