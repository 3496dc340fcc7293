// The top bar's drop-down menus in real toolkit frames without a window.

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <map>

#include "editor/editor_fixtures.hpp"
#include "editor/picture_gate.hpp"
#include "editor/picture_job.hpp"
#include "editor/ui/menus.hpp"
#include "editor/ui/tools_panel.hpp"
#include "editor/zoom_bar.hpp"
#include "editor/ui/ui_text.hpp"
#include "test_support/temp_dir.hpp"
#include "theme/widget_harness.hpp"

namespace kivo::editor {
namespace {

using namespace testing;

class MenusTest : public ::testing::Test {
protected:
    MenusTest() : h(true, ImVec2(320, 600)) {}

    // Hovers down the window until the item with this id is under the pointer, then clicks it.
    void click_item(const std::string& id, const std::function<void(shell::Gui&)>& ui) {
        for (float y = 4; y < 600; y += 3) {
            h.pointer(ImVec2(60, y));
            bool found = false;
            h.frame([&](shell::Gui& gui) {
                ui(gui);
                found = ImGui::GetCurrentContext()->HoveredId == ImGui::GetID(id.c_str());
            });
            if (found) {
                h.click(ImVec2(60, y), ui);
                return;
            }
        }
        FAIL() << "no item " << id;
    }

    test::WidgetHarness h;
    Fixture f;
    MenuOutcome outcome;
};

// The row asks for the resize; the frame itself leaves the picture alone,
// and the change, run on its worker, halves it.
TEST_F(MenusTest, ResizeRowHalvesThePicture) {
    Editor e = f.make(640, 480);
    const SharedPicture before = e.picture;
    const auto ui = [&](shell::Gui& gui) { resize_image_menu(gui, e, outcome); };
    click_item("50%, 320 × 240 px", ui);
    EXPECT_EQ(e.picture, before) << "no resize inside the frame";
    EXPECT_TRUE(e.undo_stack.empty());
    ASSERT_TRUE(outcome.picture_change);
    start_picture_job(e, std::move(*outcome.picture_change), Waker{});
    EXPECT_EQ(finish_picture_job(e), Notice::done("Resized to 320 × 240 px"));
    EXPECT_EQ(e.picture->width, 320u);
    EXPECT_EQ(e.undo_stack.size(), 1u);
}

// While the resize is held on its worker, frames of the menus, the tools
// panel and the status row go on: the status row says what is at work, and
// no control changes the picture or its marks. Let go, it lands as one step.
TEST_F(MenusTest, FramesGoOnWhileAResizeIsHeldAndNothingChangesThePicture) {
    Editor e = f.make(640, 480);
    e.annotations = {rect({10, 10}, {100, 100})};
    e.push_undo();  // Undo has a step to take
    const SharedPicture before = e.picture;
    click_item("150%, 960 × 720 px", [&](shell::Gui& gui) { resize_image_menu(gui, e, outcome); });
    ASSERT_TRUE(outcome.picture_change);
    PictureGate gate;
    start_picture_job(e, gate.hold(std::move(*outcome.picture_change)), gate.waker());

    // Clicks over the whole window; true when a click opened a menu or
    // changed the tool, the marks or the history.
    const auto click_everywhere = [&](Editor& ed) {
        const auto window = [&](shell::Gui& gui) {
            show_menus(gui, ed);
            show_tools_panel(gui, ed);
        };
        const std::string marks = serialize_annotations(ed.annotations);
        const std::size_t steps = ed.undo_stack.size();
        bool changed = false;
        for (float y = 4; y < 600 && !changed; y += 8)
            for (float x = 8; x < 320 && !changed; x += 24) {
                h.click(ImVec2(x, y), window);
                h.frame([&](shell::Gui& gui) {
                    window(gui);
                    changed = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
                });
                changed = changed || ed.tool != Tool::Arrow || ed.undo_stack.size() != steps ||
                          serialize_annotations(ed.annotations) != marks;
                EXPECT_EQ(picture_job_upkeep(ed), std::nullopt);
            }
        return changed;
    };
    EXPECT_FALSE(click_everywhere(e)) << "a control acted while the resize was at work";
    EXPECT_EQ(tool_hint(e), "Resizing…");
    EXPECT_EQ(e.picture, before);
    EXPECT_EQ(e.undo_stack.size(), 1u);
    ASSERT_EQ(e.annotations.size(), 1u);
    Editor idle = f.make(640, 480);
    idle.push_undo();
    EXPECT_TRUE(click_everywhere(idle)) << "the same clicks act on an editor at rest";

    gate.release();
    gate.wait_woken();
    EXPECT_EQ(picture_job_upkeep(e), Notice::done("Resized to 960 × 720 px"));
    EXPECT_EQ(e.picture->width, 960u);
    EXPECT_EQ(e.undo_stack.size(), 2u);
    EXPECT_NE(tool_hint(e), "Resizing…");
    e.undo();
    EXPECT_EQ(e.picture, before);
    EXPECT_EQ(e.annotations[0].kind.get<Kind::Rect>()->b, (P{100, 100}));
}

// How many vertices of the frame were drawn fully opaque.
int opaque_vertices(const ImDrawData* data) {
    int n = 0;
    for (int l = 0; l < data->CmdListsCount; ++l)
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) n += (v.col >> IM_COL32_A_SHIFT & 0xFF) == 0xFF;
    return n;
}

// The tools panel's own painted tiles and swatches fade while a change is at
// work, not only ImGui's widgets in it.
TEST_F(MenusTest, TheToolsPanelLooksWaitingWhileAResizeIsHeld) {
    Editor e = f.make(640, 480);
    const auto panel = [&](shell::Gui& gui) { show_tools_panel(gui, e); };
    // The harness's window draws its own frame opaque.
    const int bare = opaque_vertices(h.frame([](shell::Gui&) {}));
    const int idle = opaque_vertices(h.frame(panel));
    ASSERT_GT(idle, bare);
    click_item("150%, 960 × 720 px", [&](shell::Gui& gui) { resize_image_menu(gui, e, outcome); });
    ASSERT_TRUE(outcome.picture_change);
    PictureGate gate;
    start_picture_job(e, gate.hold(std::move(*outcome.picture_change)), gate.waker());
    EXPECT_EQ(opaque_vertices(h.frame(panel)), bare) << "of " << idle;
    gate.release();
    gate.wait_woken();
    EXPECT_TRUE(picture_job_upkeep(e));
    EXPECT_EQ(opaque_vertices(h.frame(panel)), idle);
}

TEST_F(MenusTest, ATooLargeRowCannotBeClicked) {
    Editor e = f.make(9000, 4);
    const auto ui = [&](shell::Gui& gui) { resize_image_menu(gui, e, outcome); };
    click_item("200%, Too large: at most 16000 × 40000 px", ui);
    EXPECT_FALSE(outcome.picture_change);
    EXPECT_EQ(e.picture->width, 9000u);
    EXPECT_TRUE(e.undo_stack.empty());
}

// A row asks where to export, with the format's name and filter; the answer
// is written with the format's extension added.
TEST_F(MenusTest, ExportAsksForAPathAndAppendsTheExtension) {
    test_support::TempDir dir;
    Editor e = f.make(40, 30);
    const auto ui = [&](shell::Gui& gui) { export_as_menu(gui, e, outcome); };
    click_item("JPEG, Smallest files, good for photos", ui);
    ASSERT_TRUE(outcome.export_asked);
    EXPECT_EQ(*outcome.export_asked, (SaveQuestion{"shot.jpg", "JPEG", "jpg"}));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "copy.jpg")) << "nothing is written before the answer";
    EXPECT_EQ(finish_export(e, *outcome.export_asked, dir.path() / "copy"), Notice::done("Exported copy.jpg"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "copy.jpg"));

    // Cancelled: nothing written, no notice.
    outcome = {};
    click_item("PNG, Sharp, lossless, keeps transparency", ui);
    ASSERT_TRUE(outcome.export_asked);
    EXPECT_EQ(outcome.export_asked->extension, "png");
    EXPECT_EQ(finish_export(e, *outcome.export_asked, std::nullopt), std::nullopt);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "only copy.jpg";
}

TEST_F(MenusTest, TheTopBarDrawsAndRotates) {
    Editor e = f.make(64, 32);
    h.frame([&](shell::Gui& gui) { show_menus(gui, e); });
    const auto ui = [&](shell::Gui& gui) { rotate_image_menu(gui, e, outcome); };
    click_item("Rotate right, 90° clockwise", ui);
    EXPECT_EQ(e.picture->width, 64u) << "no turn inside the frame";
    ASSERT_TRUE(outcome.picture_change);
    start_picture_job(e, std::move(*outcome.picture_change), Waker{});
    EXPECT_EQ(finish_picture_job(e), std::nullopt);
    EXPECT_EQ(e.picture->width, 32u);
    EXPECT_EQ(e.undo_stack.size(), 1u);
}

// The top bar's boxes in a window wide enough for all three.
class TopBarMenusTest : public ::testing::Test {
protected:
    TopBarMenusTest() : h(true, ImVec2(900, 500)) {
        e.push_undo();
        e.push_undo();
        e.undo();  // both histories hold a step: Undo and Redo take the pointer
    }

    void frame() { h.frame([&](shell::Gui& gui) { show_menus(gui, e); }); }
    static std::string tile_id(std::string_view label, char32_t glyph) {
        return std::string(label) + "##tool" + ui::glyph(glyph);
    }
    // Where the pointer finds each item along the row: its first and last x, in steps of half a point.
    struct Span {
        float first = -1, last = -1;
        float width() const { return last - first + kStep; }
    };
    static constexpr float kStep = 0.5f, kRowY = 18 + 4 + 25;
    std::map<std::string, Span> spans(const std::vector<std::string>& ids) {
        std::map<std::string, Span> found;
        for (float x = 0; x < 900; x += kStep) {
            h.pointer(ImVec2(x, kRowY));
            h.frame([&](shell::Gui& gui) {
                show_menus(gui, e);
                const ImGuiID hovered = ImGui::GetCurrentContext()->HoveredId;
                for (const std::string& id : ids) {
                    if (hovered != ImGui::GetID(id.c_str())) continue;
                    Span& s = found[id];
                    if (s.first < 0) s.first = x;
                    s.last = x;
                }
            });
        }
        return found;
    }
    bool popup_open(const char* id) {
        bool open = false;
        h.frame([&](shell::Gui& gui) {
            show_menus(gui, e);
            open = ImGui::IsPopupOpen(id);
        });
        return open;
    }

    test::WidgetHarness h;
    Fixture f;
    Editor e = f.make(64, 32);
};

// Undo and Redo are labelled 50-point tiles like the rest of the bar, and
// every box's items stand 2 points apart.
TEST_F(TopBarMenusTest, UndoAndRedoAreLabelledTilesAndItemsStandTwoPointsApart) {
    const std::vector<std::vector<std::string>> boxes = {
        {tile_id("Undo", 0xE166), tile_id("Redo", 0xE15A)},
        {tile_id("Paste", 0xE14F), tile_id("Grab text", 0xE5FA), tile_id("Resize", 0xE433), "Rotate##toolbar"},
        {tile_id("Export", 0xE6B8), tile_id("Copy", 0xE14D)},
    };
    std::vector<std::string> all;
    for (const auto& box : boxes) all.insert(all.end(), box.begin(), box.end());
    const auto found = spans(all);
    for (const std::string& id : all) ASSERT_TRUE(found.contains(id)) << "no item " << id;
    for (const char* id : {"Undo", "Redo"}) {
        const Span s = found.at(tile_id(id, id[0] == 'U' ? 0xE166 : 0xE15A));
        EXPECT_NEAR(s.width(), 50, 0.6) << id;
    }
    for (const auto& box : boxes)
        for (std::size_t i = 1; i < box.size(); ++i) {
            const float gap = found.at(box[i]).first - found.at(box[i - 1]).last - kStep;
            EXPECT_NEAR(gap, 2, 0.6) << box[i - 1] << " to " << box[i];
        }
}

// With the Resize menu open, one click on Rotate opens the Rotate menu.
TEST_F(TopBarMenusTest, OneClickMovesFromOneOpenMenuToAnother) {
    const auto found = spans({tile_id("Resize", 0xE433), "Rotate##toolbar"});
    ASSERT_EQ(found.size(), 2u);
    const auto centre = [&](const Span& s) { return ImVec2((s.first + s.last) / 2, kRowY); };
    const auto ui = [&](shell::Gui& gui) { show_menus(gui, e); };
    h.click(centre(found.at(tile_id("Resize", 0xE433))), ui);
    ASSERT_TRUE(popup_open("resize-menu"));

    h.click(centre(found.at("Rotate##toolbar")), ui);
    frame();
    EXPECT_TRUE(popup_open("rotate-menu"));
    EXPECT_FALSE(popup_open("resize-menu"));

    // A click on the open menu's own button still closes it.
    h.click(centre(found.at("Rotate##toolbar")), ui);
    frame();
    EXPECT_FALSE(popup_open("rotate-menu"));
    EXPECT_FALSE(popup_open("resize-menu"));
}

}  // namespace
}  // namespace kivo::editor
