// The library strip's listed items are kept between frames: made again only
// when the listing, the tab or the search text changes, and then the same as
// filtering the listing afresh. Escape in the search box leaves its text as
// the person left it.

#include <gtest/gtest.h>

#include <functional>

#include <imgui_internal.h>

#include "core/utf8.hpp"
#include "main_window/library_panel.hpp"
#include "main_window/library_state.hpp"
#include "main_window/main_frame.hpp"
#include "theme/widget_harness.hpp"

namespace kivo::main_window {
namespace {

namespace fs = std::filesystem;
using library::ItemKind;
using library::LibraryItem;
using library::LibraryTab;

LibraryItem item(std::string name, ItemKind kind) {
    return {fs::path("/Caps") / name, std::move(name), 0, kind};
}

std::vector<LibraryItem> mixed_listing() {
    return {item("Kivo 2025-03-07 at 14.05.09.png", ItemKind::Image), item("Ärger am Montag.jpg", ItemKind::Image),
            item("clip 14.05.mp4", ItemKind::Video), item("Caps.gif", ItemKind::Video),
            item("Setup guide.html", ItemKind::Guide), item("kivo notes.png", ItemKind::Image)};
}

TEST(LibraryView, EqualsAFreshFilterForEveryTabAndSearch) {
    LibraryState state;
    replace_listing(state, mixed_listing());
    const LibraryTab tabs[] = {LibraryTab::All, LibraryTab::Images, LibraryTab::Videos, LibraryTab::Guides};
    const char* searches[] = {"", "KIVO", "png", "14.05", "ärger", "ÄRGER", "caps", "nothing at all", "."};
    // Every change of tab and of search in turn, so that each view follows another.
    for (const LibraryTab tab : tabs) {
        for (const char* search : searches) {
            SCOPED_TRACE(testing::Message() << "tab " << int(tab) << ", search \"" << search << '"');
            state.tab = tab;
            state.search_text = search;
            EXPECT_EQ(listed_items(state), library::filter_library_items(state.items, tab, utf8_to_lower(search)));
        }
    }
    // Spot checks of the filter itself: the folder's name is never searched.
    state.tab = LibraryTab::All;
    state.search_text = "caps";
    ASSERT_EQ(listed_items(state).size(), 1u);
    EXPECT_EQ(listed_items(state)[0].name, "Caps.gif");
    state.search_text = "ÄRGER";
    ASSERT_EQ(listed_items(state).size(), 1u);
    EXPECT_EQ(listed_items(state)[0].name, "Ärger am Montag.jpg");
}

// The main window in a headless toolkit with a long listing.
class LibraryFrames : public testing::Test {
protected:
    void SetUp() override {
        std::vector<LibraryItem> items;
        for (int i = 0; i < 10000; ++i)
            items.push_back(item("cap" + std::to_string(i) + (i % 3 == 1 ? ".mp4" : ".png"),
                                 i % 3 == 1 ? ItemKind::Video : ItemKind::Image));
        replace_listing(library, std::move(items));
    }
    void frame() {
        h.headless().frame([&](shell::Gui& gui) { ui_main_frame(gui, settings, library, open_path); });
    }
    std::uint64_t filterings() const { return library.listed.filterings; }

    test::WidgetHarness h{true, ImVec2(1360, 840)};
    config::Settings settings;
    LibraryState library;
    std::optional<fs::path> open_path;
};

TEST_F(LibraryFrames, UnchangedInputsAreNotFilteredAgain) {
    frame();
    const std::uint64_t made = filterings();
    EXPECT_EQ(made, 1u);
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(filterings(), made);
    // The frame's list is the kept view itself, not a copy of it.
    const LibraryFrame prepared = prepare_library_frame(library);
    EXPECT_EQ(&prepared.listed, &library.listed.items);
    EXPECT_EQ(prepared.listed.size(), 10000u);
    EXPECT_EQ(filterings(), made);
}

TEST_F(LibraryFrames, AChangedListingTabOrSearchShowsInTheNextFrame) {
    frame();
    struct Change {
        const char* what;
        std::function<void(LibraryState&)> apply;
        std::size_t listed;
    };
    const std::vector<Change> changes = {
        {"tab", [](LibraryState& s) { s.tab = LibraryTab::Videos; }, 3333},
        {"search", [](LibraryState& s) { s.search_text = "CAP1"; }, 373},  // the videos among cap1, cap1x .. cap1xxx
        {"listing", [](LibraryState& s) { replace_listing(s, {item("cap1.mp4", ItemKind::Video)}); }, 1},
        {"search cleared", [](LibraryState& s) { s.search_text.clear(); }, 1},
        {"tab back", [](LibraryState& s) { s.tab = LibraryTab::All; }, 1},
        {"listing grown", [](LibraryState& s) { replace_listing(s, {item("a.png", ItemKind::Image), item("b.png", ItemKind::Image)}); }, 2},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        const std::uint64_t before = filterings();
        change.apply(library);
        frame();
        EXPECT_EQ(filterings(), before + 1);
        EXPECT_EQ(library.listed.items,
                  library::filter_library_items(library.items, library.tab, utf8_to_lower(library.search_text)));
        EXPECT_EQ(library.listed.items.size(), change.listed);
        frame();
        EXPECT_EQ(filterings(), before + 1);
    }
}

TEST_F(LibraryFrames, TheTabCountsFollowTheListing) {
    frame();
    EXPECT_EQ(library.counts.all, 10000u);
    EXPECT_EQ(library.counts.videos, 3333u);
    EXPECT_EQ(library.counts.images, 6667u);
    replace_listing(library, {item("g.html", ItemKind::Guide)});
    EXPECT_EQ(library.counts.all, 1u);
    EXPECT_EQ(library.counts.guides, 1u);
    EXPECT_EQ(library.counts.images, 0u);
}

// The search box as a person uses it: the field takes a click, text typed,
// keys pressed. Escape leaves the text as the person left it, and the list
// shows what that text finds.
class SearchBox : public testing::Test {
protected:
    SearchBox() {
        replace_listing(library, {item("Kivo 2026-01-01 at 21.52.10.png", ItemKind::Image),
                                  item("Kivo 2026-01-02 at 09.00.00.png", ItemKind::Image),
                                  item("clip 21.52.mp4", ItemKind::Video)});
    }
    void frame() {
        h.headless().frame([&](shell::Gui& gui) { ui_main_frame(gui, settings, library, open_path); });
    }
    static bool typing() {
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        return g.ActiveId != 0 && g.ActiveId == g.InputTextState.ID;
    }
    // Clicks along the library's filter row from its right end until a text
    // field takes the keys: the search box.
    bool click_into_search() {
        const FrameLayout layout = frame_layout(kWindow);
        const float y = layout.library.min.y + 10 + 17;
        for (float x = layout.library.max.x - 20; x > layout.library.max.x - 400; x -= 8) {
            for (const bool down : {false, true, false}) {
                h.pointer(ImVec2(x, y), down);
                frame();
            }
            if (typing()) return true;
        }
        return false;
    }
    void type(const char* text) {
        h.headless().io().AddInputCharactersUTF8(text);
        frame();
    }
    void press(shell::Key key, bool ctrl = false) {
        h.headless().io().KeyCtrl = ctrl;
        h.headless().set_key(key, true);
        frame();
        h.headless().set_key(key, false);
        h.headless().io().KeyCtrl = false;
        frame();
    }

    static inline const ImVec2 kWindow{1360, 840};
    test::WidgetHarness h{true, kWindow};
    config::Settings settings;
    LibraryState library;
    std::optional<fs::path> open_path;
};

TEST_F(SearchBox, EscapeLeavesTheTextAsThePersonLeftIt) {
    struct Case {
        const char* what;
        const char* before;  // the search when the field is clicked
        std::function<void()> keys;
        const char* left;
        std::size_t listed;
    };
    const Case cases[] = {
        {"typed, all selected, erased", "",
         [this] {
             type("21.52");
             press(shell::Key::A, true);
             press(shell::Key::Backspace);
         },
         "", 3},
        {"typed", "", [this] { type("21.52"); }, "21.52", 2},
        {"an earlier search typed over", "09.00",
         [this] {
             press(shell::Key::A, true);
             type("clip");
         },
         "clip", 1},
        {"an earlier search erased", "09.00",
         [this] {
             for (int i = 0; i < 5; ++i) press(shell::Key::Backspace);
         },
         "", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        library.search_text = c.before;
        frame();
        ASSERT_TRUE(click_into_search()) << "no search box";
        h.pointer(ImVec2(5, 5));
        c.keys();
        press(shell::Key::Escape);
        frame();
        EXPECT_FALSE(typing()) << "Escape leaves the field";
        EXPECT_EQ(library.search_text, c.left);
        EXPECT_EQ(listed_items(library).size(), c.listed);
        EXPECT_EQ(listed_items(library),
                  library::filter_library_items(library.items, library.tab, utf8_to_lower(library.search_text)));
    }
}

}  // namespace
}  // namespace kivo::main_window
