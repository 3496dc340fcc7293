#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>

#include "main_window/capture_modes.hpp"
#include "main_window/library_grid.hpp"
#include "main_window/library_panel.hpp"
#include "main_window/library_state.hpp"
#include "main_window/look.hpp"
#include "main_window/main_frame.hpp"
#include "main_window/top_bar.hpp"
#include "theme/popups.hpp"
#include "theme/palette.hpp"
#include <imgui_internal.h>

#include "theme/widget_harness.hpp"

namespace kivo::main_window {
namespace {

namespace fs = std::filesystem;
using config::CaptureAction;
using library::ItemKind;
using library::LibraryItem;

TEST(CaptureModes, TextsFollowTheShortcuts) {
    config::Shortcuts shortcuts;  // every action takes its default
    EXPECT_EQ(mode_hover_text(shortcuts, CaptureAction::FullScreen), "Capture full screen   Ctrl+Alt+F");
    shortcuts[CaptureAction::Text] = "";
    EXPECT_EQ(mode_hover_text(shortcuts, CaptureAction::Text), "Grab text   ");
    EXPECT_EQ(home_sentence({}),
              "Press Ctrl+Alt+C anywhere, or choose a mode below. Your captures land in the library tray.");
    shortcuts[CaptureAction::Image] = "control+shift+KeyX";
    EXPECT_EQ(home_sentence(shortcuts).substr(0, 18), "Press Ctrl+Shift+X");
    shortcuts[CaptureAction::Image] = "";
    EXPECT_EQ(home_sentence(shortcuts).substr(0, 16), "Press  anywhere,");

    // Keys another program holds are not offered: they would do nothing.
    shortcuts::UnavailableShortcuts unavailable;
    unavailable.add(CaptureAction::Image);
    unavailable.add(CaptureAction::FullScreen);
    EXPECT_EQ(mode_hover_text({}, CaptureAction::FullScreen, unavailable), "Capture full screen   ");
    EXPECT_EQ(mode_hover_text({}, CaptureAction::Video, unavailable), "Record video   Ctrl+Alt+R");
    EXPECT_EQ(home_sentence({}, unavailable).substr(0, 16), "Press  anywhere,");

    EXPECT_EQ(delay_label(0), "No delay");
    EXPECT_EQ(delay_label(3), "3s delay");
    EXPECT_EQ(delay_label(7), "7s delay");
    EXPECT_FLOAT_EQ(home_card_side(1000), 104);
    EXPECT_FLOAT_EQ(home_card_side(600), 84);
    EXPECT_FLOAT_EQ(home_card_side(750), 90);
}

TEST(CaptureModes, ModeBarAndCardsStartTheSameActions) {
    for (std::size_t i = 0; i < kModeBar.size(); ++i) EXPECT_EQ(kModeBar[i].action, kHomeCards[i].action);
    EXPECT_EQ(kModeBar[1].action, CaptureAction::FullScreen);  // "Screen": an Image capture of a whole screen
}

TEST(Tiles, ExtensionBadge) {
    EXPECT_EQ(extension_badge("clip.mp4"), "MP4");
    EXPECT_EQ(extension_badge("a.b.mov"), "MOV");
    EXPECT_EQ(extension_badge(".mp4"), "");
    EXPECT_EQ(extension_badge("noext"), "");
    EXPECT_EQ(extension_badge(".."), "");
}

TEST(Frame, PanelSizes) {
    const FrameLayout layout = frame_layout(ImVec2(1360, 840));
    EXPECT_FLOAT_EQ(layout.top_bar.height(), 76);
    EXPECT_FLOAT_EQ(layout.library.height(), 168);
    EXPECT_FLOAT_EQ(layout.library.max.y, 840);
    EXPECT_FLOAT_EQ(layout.central.min.y, 76);
    EXPECT_FLOAT_EQ(layout.central.max.y, 672);
    EXPECT_FLOAT_EQ(layout.central.width(), 1360);
}

LibraryItem item(int i, ItemKind kind = ItemKind::Image) {
    const std::string name = "cap" + std::to_string(i) + (kind == ItemKind::Video ? ".mp4" : kind == ItemKind::Guide ? ".html" : ".png");
    return {fs::path("/caps") / name, name, 1000 - i, kind};
}

std::vector<LibraryItem> items(int n) {
    std::vector<LibraryItem> out;
    for (int i = 0; i < n; ++i) out.push_back(item(i, i % 3 == 1 ? ItemKind::Video : ItemKind::Image));
    return out;
}

TEST(LibraryState, ARescanForgetsWhatIsGone) {
    LibraryState state;
    replace_listing(state, items(3));
    state.thumbnail_textures[item(0).path] = {item(0).modified, {}};
    state.thumbnail_textures["/caps/gone.png"] = {1, {}};
    state.thumbnails_requested = {{item(0).path, item(0).modified}, {item(2).path, 12345}, {"/caps/gone.png", 1}};
    replace_listing(state, items(3));
    EXPECT_EQ(state.thumbnail_textures.size(), 1u);
    EXPECT_EQ(state.thumbnails_requested, (std::set<std::pair<fs::path, std::int64_t>>{{item(0).path, item(0).modified}}));
}

// The main window in a headless toolkit at 1360 x 840.
class MainWindow : public testing::Test {
protected:
    MainWindowActions frame() {
        MainWindowActions actions;
        h.headless().frame([&](shell::Gui& gui) { actions = ui_main_frame(gui, settings, library, open_path); });
        return actions;
    }
    // Moves there, presses, releases; the actions of the release's frame.
    MainWindowActions click(ImVec2 at, bool ctrl = false, bool shift = false) {
        h.headless().set_key(shell::Key::C, false);
        h.headless().io().KeyCtrl = ctrl;
        h.headless().io().KeyShift = shift;
        h.pointer(at);
        frame();
        h.pointer(at, true);
        frame();
        h.pointer(at, false);
        auto actions = frame();
        h.headless().io().KeyCtrl = h.headless().io().KeyShift = false;
        return actions;
    }
    // The centre of the i-th tile from the left while the row is not scrolled.
    static ImVec2 tile_centre(int i) { return ImVec2(16 + i * (kTileWidth + kTileGap) + 60, 840 - 12 - 50); }

    test::WidgetHarness h{true, ImVec2(1360, 840)};
    config::Settings settings;
    LibraryState library;
    std::optional<fs::path> open_path;
};

// A zoomed interface can leave the window fewer points than the panels need:
// they keep the layout of the fewest points they need and the window scrolls
// to every part of it; at its usual size, or zoomed a little, nothing scrolls.
TEST(MainWindowZoomed, ScrollsToPanelsLaidOutAtTheSmallestSize) {
    struct Case {
        ImVec2 points;
        float scroll_x, scroll_y;  // at least
    };
    for (const Case& c : {Case{ImVec2(640, 360), 440, 280}, Case{ImVec2(1360, 840), 0, 0}, Case{ImVec2(1133.3f, 700), 0, 0}}) {
        test::WidgetHarness h{true};
        h.headless().io().DisplaySize = c.points;
        config::Settings settings;
        LibraryState library;
        std::optional<fs::path> open_path;
        for (int i = 0; i < 2; ++i)
            h.headless().frame([&](shell::Gui& gui) { ui_main_frame(gui, settings, library, open_path); });
        const ImGuiWindow* main = ImGui::FindWindowByName("##kivo-main-window");
        ASSERT_NE(main, nullptr);
        EXPECT_GE(main->ScrollMax.x, c.scroll_x) << c.points.x;
        EXPECT_GE(main->ScrollMax.y, c.scroll_y) << c.points.y;
        if (c.scroll_x == 0) {
            EXPECT_EQ(main->ScrollMax.x + main->ScrollMax.y, 0) << c.points.x;
        }
    }
}

// A card whose shortcut another program holds shows its keys in the error
// colour, struck through; while every shortcut works nothing on the home
// screen is in that colour.
TEST_F(MainWindow, ACardsRefusedShortcutIsMarkedOnItsCardAlone) {
    const auto danger_span = [&](const shortcuts::UnavailableShortcuts& unavailable) {
        float low = FLT_MAX, high = -FLT_MAX;
        for (int i = 0; i < 2; ++i) {
            const ImDrawData* data = h.headless().frame(
                [&](shell::Gui& gui) { ui_main_frame(gui, settings, library, open_path, {}, {}, {}, unavailable); });
            low = FLT_MAX, high = -FLT_MAX;
            for (int l = 0; l < data->CmdListsCount; ++l)
                for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
                    if (v.col == theme::DANGER.u32()) low = std::min(low, v.pos.x), high = std::max(high, v.pos.x);
        }
        return std::pair(low, high);
    };
    EXPECT_EQ(danger_span({}).second, -FLT_MAX);
    shortcuts::UnavailableShortcuts unavailable;
    unavailable.add(CaptureAction::Color);
    const auto [low, high] = danger_span(unavailable);
    // The seventh card, "Pick color", of a row centred in the window.
    const float side = home_card_side(1360);
    const float card = 680 - (7 * side + 72) / 2 + 6 * (side + 12);
    EXPECT_GE(low, card);
    EXPECT_LE(high, card + side);
    EXPECT_GT(high - low, 30) << "the keys, not a speck";
}

TEST_F(MainWindow, PaintsItsPanelsInTheirColours) {
    replace_listing(library, items(4));
    frame();
    ImDrawData* data = h.headless().frame([&](shell::Gui& gui) { ui_main_frame(gui, settings, library, open_path); });
    EXPECT_TRUE(test::has_vertex_colour(data, kPanelFill.u32()));
    EXPECT_TRUE(test::has_vertex_colour(data, kContentFill.u32()));
    EXPECT_TRUE(test::has_vertex_colour(data, kFieldFill.u32()));    // the tiles and the search box
    EXPECT_TRUE(test::has_vertex_colour(data, kBoxFill.u32()));      // the mode bar's box
}

// How many filled triangles of exactly `colour` cover `point`: the layers a
// renderer paints there in that colour.
int layers_of_colour(const ImDrawData* data, ImU32 colour, ImVec2 point) {
    int layers = 0;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
                const ImDrawVert* v[3];
                for (unsigned k = 0; k < 3; ++k)
                    v[k] = &list->VtxBuffer[int(cmd.VtxOffset + list->IdxBuffer[int(cmd.IdxOffset + i + k)])];
                if (v[0]->col != colour || v[1]->col != colour || v[2]->col != colour) continue;
                const auto side = [&](const ImVec2& a, const ImVec2& b) {
                    return (b.x - a.x) * (point.y - a.y) - (b.y - a.y) * (point.x - a.x);
                };
                const float s0 = side(v[0]->pos, v[1]->pos), s1 = side(v[1]->pos, v[2]->pos),
                            s2 = side(v[2]->pos, v[0]->pos);
                if ((s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0)) ++layers;
            }
        }
    }
    return layers;
}

// The window's fill lies under every panel: a panel of the same fill paints
// nothing of its own over it (a playing video's rectangle would otherwise be
// filled twice for every frame before the picture covers it).
TEST_F(MainWindow, TheWindowsFillIsPaintedOnceUnderItsPanels) {
    OpenItemPanels with_item;
    with_item.central = [](Rect) {};
    with_item.status = [] { ImGui::TextUnformatted("status"); };
    struct Case {
        const char* what;
        OpenItemPanels item;
        ImVec2 point;
    };
    for (const Case& c : {Case{"home, left of its cards", {}, ImVec2(60, 300)},
                          Case{"an open item's central area", with_item, ImVec2(680, 300)},
                          Case{"an open item's status bar", with_item, ImVec2(1300, 660)}}) {
        h.headless().frame([&](shell::Gui& gui) { ui_main_frame(gui, settings, library, open_path, c.item); });
        ImDrawData* data = h.headless().frame(
            [&](shell::Gui& gui) { ui_main_frame(gui, settings, library, open_path, c.item); });
        EXPECT_EQ(layers_of_colour(data, kContentFill.u32(), c.point), 1) << c.what;
    }
}

TEST_F(MainWindow, VisibleTilesAskForPreviewsOnce) {
    replace_listing(library, items(10000));
    MainWindowActions first = frame();
    // 1328 points of row: tiles 0..7 are visible.
    ASSERT_EQ(first.library.previews.size(), 8u);
    EXPECT_EQ(first.library.previews[0].path, item(0).path);
    EXPECT_EQ(first.library.previews[0].modified, item(0).modified);
    EXPECT_TRUE(frame().library.previews.empty());
}

TEST_F(MainWindow, TileClicksOpenAndSelect) {
    replace_listing(library, items(6));
    frame();
    auto opened = click(tile_centre(2)).library.item_to_open;
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->path, item(2).path);
    EXPECT_TRUE(library.selection.paths.empty());

    click(tile_centre(0), /*ctrl=*/true);
    click(tile_centre(3), false, /*shift=*/true);
    EXPECT_EQ(library.selection.paths.size(), 4u);
    EXPECT_EQ(library.selection.anchor, item(0).path);

    // The Images tab hides the videos (1 and 4): they leave the selection.
    library.tab = library::LibraryTab::Images;
    frame();
    EXPECT_EQ(library.selection.paths, (library::PathSet{item(0).path, item(2).path, item(3).path}));
}

TEST_F(MainWindow, TheDeleteButtonAsksForThatItemOnly) {
    replace_listing(library, items(3));
    library.selection.paths = {item(0).path, item(2).path};
    frame();
    const ImVec2 delete_button(16 + (kTileWidth + kTileGap) + kTileWidth - 18, 840 - 12 - 100 + 18);
    const auto requests = click(delete_button).library;
    ASSERT_TRUE(requests.item_to_delete);
    EXPECT_EQ(requests.item_to_delete->path, items(3)[1].path);
    EXPECT_FALSE(requests.item_to_open);
    EXPECT_EQ(library.selection.paths.size(), 2u);
}

// Where the glyph `c` of `font` was drawn, as (left, vertical centre), left to right.
std::vector<ImVec2> glyphs_drawn(const ImDrawData* data, ImFont* font, ImWchar c) {
    const ImFontGlyph* glyph = font->FindGlyphNoFallback(c);
    std::vector<ImVec2> found;
    if (!glyph) return found;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const auto& vertices = data->CmdLists[l]->VtxBuffer;
        // AddText writes each glyph as four corners, top-left first.
        for (int i = 0; i + 2 < vertices.Size; ++i) {
            const ImDrawVert& a = vertices[i];
            const ImDrawVert& c2 = vertices[i + 2];
            if (a.uv.x == glyph->U0 && a.uv.y == glyph->V0 && c2.uv.x == glyph->U1 && c2.uv.y == glyph->V1)
                found.emplace_back(a.pos.x, (a.pos.y + c2.pos.y) / 2);
        }
    }
    std::ranges::sort(found, {}, &ImVec2::x);
    return found;
}

// "2 selected" stands on the line of its buttons: its digit at the height of
// the digit in "Delete 2".
TEST_F(MainWindow, TheSelectionCountSitsOnItsButtonsLine) {
    replace_listing(library, items(3));
    library.selection.paths = {item(0).path, item(2).path};
    for (const ImVec2 size : {ImVec2(1360, 840), ImVec2(1300, 640)}) {
        SCOPED_TRACE(size.x);
        h.headless().io().DisplaySize = size;
        frame();
        frame();
        ImDrawData* data = h.headless().frame([&](shell::Gui& gui) { ui_main_frame(gui, settings, library, open_path); });
        std::vector<ImVec2> twos = glyphs_drawn(data, h.gui().fonts().font(theme::kMedium, 13), '2');
        for (const ImVec2& at : glyphs_drawn(data, h.gui().fonts().font(theme::kMedium, 13.5f), '2')) twos.push_back(at);
        std::ranges::sort(twos, {}, &ImVec2::x);
        ASSERT_GE(twos.size(), 2u) << "the count and the Delete button's label";
        EXPECT_NEAR(twos.front().y, twos.back().y, 1.5f);
    }
}

// Scrolling the row through 10,000 tiles, the loader answering every request:
// the previews kept stay near the view, so their memory is bounded.
TEST(LibraryGrid, PreviewsKeptStayBoundedWhileScrollingThroughTenThousand) {
    test::WidgetHarness h{true, ImVec2(1360, 200)};
    LibraryState library;
    replace_listing(library, items(10000));
    const LibraryFrame frame = prepare_library_frame(library);
    std::size_t most = 0, asked = 0;
    for (float x = 0; x < 10000 * (kTileWidth + kTileGap); x += 8 * (kTileWidth + kTileGap)) {
        LibraryRequests requests;
        h.frame([&](shell::Gui& gui) {
            ImGui::SetNextWindowScroll(ImVec2(x, 0));
            ImGui::BeginChild("row", ImVec2(1328, 120), false, ImGuiWindowFlags_HorizontalScrollbar);
            ui_library_grid(gui, library, frame, std::nullopt, requests);
            ImGui::EndChild();
        });
        for (const auto& request : requests.previews)
            library.thumbnail_textures[request.path] = {request.modified, h.gui().textures().load("p", RgbaImage::filled(4, 4))};
        asked += requests.previews.size();
        most = std::max(most, library.thumbnail_textures.size());
    }
    EXPECT_GE(asked, 10000u);  // every tile came into view once
    EXPECT_LE(most, 2 * kPreviewMargin + 2 * 9);
    // A preview of 468 x 300 takes 561,600 bytes: this many at most are kept.
    RecordProperty("most_previews_kept", int(most));
}

// The mode bar's menus: one click moves from the New menu to the delay menu,
// which opens under its button with the menus' margin and takes a choice.
TEST(TopBarMenus, OneClickMovesFromNewToTheDelayMenuWhichTakesAChoice) {
    test::WidgetHarness h{true, ImVec2(1360, 200)};
    config::Settings settings;
    bool new_menu_open = false;
    TopBarAction action;
    const NewImageMenu new_menu = [&](const theme::Response& button) {
        new_menu_open = false;
        theme::toggled_popup(h.gui(), "new-image-menu", button, ImVec2(button.min.x, button.max.y + 4), [&] {
            new_menu_open = true;
            ImGui::TextUnformatted("Size");
        });
    };
    const auto ui = [&](shell::Gui& gui) { action = ui_top_bar(gui, settings, 1300, {}, new_menu); };
    // The tiles stand in a row whose middle is 48 points down (18 of margin, 1 to the box, 4 inside it, 25).
    constexpr float kRowY = 48;
    const std::string new_id = "New##tool" + glyph(U'\uE89C');
    const std::string delay_id = "No delay##tool" + glyph(U'\uE425');
    std::optional<float> new_x, delay_left, delay_right;
    for (float x = 0; x < 1000; x += 1) {
        h.pointer(ImVec2(x, kRowY));
        h.frame([&](shell::Gui& gui) {
            ui(gui);
            const ImGuiID hovered = ImGui::GetCurrentContext()->HoveredId;
            if (!new_x && hovered == ImGui::GetID(new_id.c_str())) new_x = x + 10;
            if (hovered == ImGui::GetID(delay_id.c_str())) {
                if (!delay_left) delay_left = x;
                delay_right = x;
            }
        });
    }
    ASSERT_TRUE(new_x && delay_left) << "the New and delay tiles were not found";

    h.click(ImVec2(*new_x, kRowY), ui);
    h.frame(ui);
    ASSERT_TRUE(new_menu_open);
    h.click(ImVec2((*delay_left + *delay_right) / 2, kRowY), ui);
    h.frame(ui);
    EXPECT_FALSE(new_menu_open);

    // Entries 32 points tall, 2 apart, 8 points inside the menu that hangs 4
    // points under the tile (whose bottom is at 73): "5 seconds" is the third.
    const ImVec2 five_seconds(*delay_left + 8 + 40, 73 + 4 + 8 + 2 * 34 + 16);
    h.pointer(five_seconds);
    h.frame(ui);
    h.pointer(five_seconds, true);
    h.frame(ui);
    h.pointer(five_seconds, false);
    h.frame(ui);
    ASSERT_TRUE(action.delay.has_value()) << "one click did not open the delay menu, or its entries are not where a menu puts them";
    EXPECT_EQ(*action.delay, 5u);
}

}  // namespace
}  // namespace kivo::main_window
