/*
 * Narrows a library listing to what a tab, a search or a selection asks for, and counts its items
 * by kind. The filters differ only in the test they pass to copies_if, which walks the listing
 * once, so results keep its order and the input stays untouched.
 */
#include "library/filters.hpp"

#include "core/utf8.hpp"

namespace kivo::library {

namespace {

bool in_tab(ItemKind kind, LibraryTab tab) {
    switch (tab) {
        case LibraryTab::All: return true;
        case LibraryTab::Images: return kind == ItemKind::Image;
        case LibraryTab::Videos: return kind == ItemKind::Video;
        case LibraryTab::Guides: return kind == ItemKind::Guide;
    }
    // Reached only when `tab` holds a value outside the enumerators; such a tab shows nothing.
    return false;
}

template <typename Keep>
std::vector<LibraryItem> copies_if(const std::vector<LibraryItem>& items, Keep keep) {
    std::vector<LibraryItem> out;
    for (const LibraryItem& item : items) {
        if (keep(item)) out.push_back(item);
    }
    return out;
}

}  // namespace

std::vector<LibraryItem> filter_library_items(const std::vector<LibraryItem>& items, LibraryTab tab,
                                              std::string_view query) {
    return copies_if(items, [&](const LibraryItem& item) {
        if (!in_tab(item.kind, tab)) return false;
        // Only the name is lower-cased here: "Shot.png" is found by "shot" but not by "Shot".
        return query.empty() || utf8_to_lower(item.name).find(query) != std::string::npos;
    });
}

std::vector<LibraryItem> items_in_set(const std::vector<LibraryItem>& items, const PathSet& set) {
    if (set.empty()) return {};
    return copies_if(items, [&](const LibraryItem& item) { return set.contains(item.path); });
}

std::vector<LibraryItem> items_in_set_except_guides(const std::vector<LibraryItem>& items, const PathSet& set) {
    if (set.empty()) return {};
    return copies_if(items,
                     [&](const LibraryItem& item) { return item.kind != ItemKind::Guide && set.contains(item.path); });
}

TabCounts count_tabs(const std::vector<LibraryItem>& items) {
    TabCounts counts;
    // The total takes items of whatever kind, which matches the All tab without a search.
    counts.all = items.size();
    for (const LibraryItem& item : items) {
        if (item.kind == ItemKind::Image) ++counts.images;
        if (item.kind == ItemKind::Video) ++counts.videos;
        if (item.kind == ItemKind::Guide) ++counts.guides;
    }
    return counts;
}

}  // namespace kivo::library
