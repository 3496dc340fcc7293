/*
 * Checks how the library narrows its listing and how clicks change the selection. Both halves run
 * on one constant in-memory listing: the filter tests compare names in the order they come back,
 * while the selection tests refer to items by index and compare sets of paths. The click test
 * carries one selection through successive clicks, so each expectation there rests on the steps
 * before it.
 */
#include "library/filters.hpp"

#include <gtest/gtest.h>

#include "core/utf8.hpp"
#include "library/selection.hpp"

namespace kivo::library {
namespace {

LibraryItem item(const std::string& name, ItemKind kind, std::int64_t modified = 0) {
    return {std::filesystem::path("/caps") / name, name, modified, kind};
}

std::vector<std::string> names(const std::vector<LibraryItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.name);
    return out;
}

// The order matters: the click test names tiles by index and a Shift range runs along it, so
// moving an item changes what {1, 2, 3, 4} stands for. The kinds are counted too: three images,
// one video and two guides.
const std::vector<LibraryItem> kItems = {
    item("Kivo 2025-03-07 at 14.05.09.png", ItemKind::Image), item("clip.mp4", ItemKind::Video),
    item("Tour.html", ItemKind::Guide),  item("ÉTÉ.jpg", ItemKind::Image),
    item("other.PNG", ItemKind::Image),  item("Walk.html", ItemKind::Guide),
};

TEST(Filters, TabsAndSearch) {
    struct Case {
        LibraryTab tab;
        std::string search;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {LibraryTab::All, "", names(kItems)},
        {LibraryTab::Guides, "", {"Tour.html", "Walk.html"}},
        {LibraryTab::Videos, "", {"clip.mp4"}},
        {LibraryTab::All, "KIVO 2025", {"Kivo 2025-03-07 at 14.05.09.png"}},
        {LibraryTab::All, "png", {"Kivo 2025-03-07 at 14.05.09.png", "other.PNG"}},
        {LibraryTab::Images, "été", {"ÉTÉ.jpg"}},
        {LibraryTab::All, "caps", {}},  // the folder is never searched
        {LibraryTab::Videos, "tour", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        // The filter gets a search already in lower case while the item names keep their capitals:
        // "KIVO 2025" goes in as "kivo 2025" and must still find the name that begins with "Kivo".
        EXPECT_EQ(names(filter_library_items(kItems, c.tab, utf8_to_lower(c.search))), c.expected);
    }
}

TEST(Filters, LowerCaseIsUnicode) {
    EXPECT_EQ(utf8_to_lower("KIVO Été ΣΑΣ Ⅻ"), "kivo été σασ ⅻ");
    // One code point becomes two: U+0130 turns into a plain i and the combining dot U+0307, so two
    // bytes of UTF-8 grow to three.
    EXPECT_EQ(utf8_to_lower("İ"), "i\u0307");
    // The byte 0xFF is never valid UTF-8; it passes through unchanged and the letter after it is
    // still lowered. The literal is split because \xffB would be read as one hex escape.
    EXPECT_EQ(utf8_to_lower("a\xff" "B"), "a\xff" "b");
}

TEST(Filters, SelectedItemsAndCopyableOnes) {
    const PathSet two_pictures_one_guide = {kItems[0].path, kItems[3].path, kItems[2].path};
    EXPECT_EQ(items_in_set(kItems, two_pictures_one_guide).size(), 3u);
    EXPECT_EQ(names(items_in_set_except_guides(kItems, two_pictures_one_guide)),
              (std::vector<std::string>{kItems[0].name, kItems[3].name}));
    EXPECT_TRUE(items_in_set_except_guides(kItems, {}).empty());
    EXPECT_TRUE(items_in_set(kItems, {"/caps/gone.png"}).empty());
}

TEST(Filters, TabCountsCoverTheWholeListing) {
    const TabCounts counts = count_tabs(kItems);
    EXPECT_EQ(counts.all, 6u);
    EXPECT_EQ(counts.images, 3u);
    EXPECT_EQ(counts.videos, 1u);
    EXPECT_EQ(counts.guides, 2u);
}

TEST(Selection, Clicks) {
    const std::vector<LibraryItem>& listed = kItems;
    const auto paths = [&](std::initializer_list<std::size_t> indices) {
        PathSet set;
        for (std::size_t i : indices) set.insert(listed[i].path);
        return set;
    };
    const ClickModifiers plain, ctrl{.ctrl = true}, shift{.shift = true}, both{.ctrl = true, .shift = true};

    LibrarySelection s;
    // A plain click opens, never selects.
    auto open = click_tile(s, listed, 1, plain, std::nullopt);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->path, listed[1].path);
    EXPECT_TRUE(s.paths.empty());
    EXPECT_EQ(s.anchor, listed[1].path);

    // Shift adds the range from the anchor, both ends included; the anchor stays.
    EXPECT_FALSE(click_tile(s, listed, 4, shift, std::nullopt));
    EXPECT_EQ(s.paths, paths({1, 2, 3, 4}));
    EXPECT_EQ(s.anchor, listed[1].path);

    // Ctrl toggles one and moves the anchor; Shift wins over Ctrl.
    click_tile(s, listed, 2, ctrl, std::nullopt);
    EXPECT_EQ(s.paths, paths({1, 3, 4}));
    EXPECT_EQ(s.anchor, listed[2].path);
    click_tile(s, listed, 0, both, std::nullopt);
    // The anchor sits at 2 by now, so the range 0 to 2 joins {1, 3, 4}. Had Ctrl won, only tile 0
    // would have been added.
    EXPECT_EQ(s.paths, paths({0, 1, 2, 3, 4}));

    // A plain click on the open item only empties the selection.
    EXPECT_FALSE(click_tile(s, listed, 5, plain, listed[5].path));
    EXPECT_TRUE(s.paths.empty());

    // Without an anchor the open item anchors; without either, one tile.
    LibrarySelection fresh;
    click_tile(fresh, listed, 2, shift, listed[0].path);
    EXPECT_EQ(fresh.paths, paths({0, 1, 2}));
    LibrarySelection lonely;
    click_tile(lonely, listed, 3, shift, std::nullopt);
    EXPECT_EQ(lonely.paths, paths({3}));
    // An anchor hidden by the filter adds only the clicked tile.
    LibrarySelection hidden{{}, std::filesystem::path("/caps/hidden.png")};
    click_tile(hidden, listed, 4, shift, std::nullopt);
    EXPECT_EQ(hidden.paths, paths({4}));
}

TEST(Selection, HiddenItemsLeaveTheSelection) {
    PathSet selection = {kItems[0].path, kItems[1].path};
    keep_listed_only(selection, filter_library_items(kItems, LibraryTab::Images, ""));
    // The image tab lists indices 0, 3 and 4, so the video at index 1 drops out of the set.
    EXPECT_EQ(selection, PathSet{kItems[0].path});
    keep_listed_only(selection, kItems);  // listed again: stays unselected
    EXPECT_EQ(selection, PathSet{kItems[0].path});
}

}  // namespace
}  // namespace kivo::library
