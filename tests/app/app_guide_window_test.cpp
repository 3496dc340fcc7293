// The open guide in the main window: where its panels stand, what they draw,
// and the list, keys and saving acting through the application's frames.

#include <set>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "app/guide_status.hpp"
#include "fake_shell.hpp"
#include "guide/editable_copy.hpp"
#include "guide/editor/ui/guide_ui_harness.hpp"
#include "guide/editor/ui/list_logic.hpp"
#include "guide/guide_fixtures.hpp"
#include "guide_window_checks.hpp"
#include "library/listing.hpp"
#include "test_support/process.hpp"

namespace kivo::app {
namespace {

namespace fs = std::filesystem;
using guide::editor::GuideEditor;
using shell::Key;
using testing::drawn_textures;
using testing::panel_window;

TEST(GuideStatusText, StepsPageSizeAndSaveState) {
    struct Case {
        std::size_t steps;
        std::optional<std::uint64_t> bytes;
        bool saving, dirty;
        const char* text;
    };
    const Case cases[] = {
        {5, 348'160, false, false, "5 steps  \u00B7  340 KB page  \u00B7  Saved"},
        {1, std::nullopt, false, false, "1 step  \u00B7  Saved"},
        {0, std::nullopt, false, true, "0 steps  \u00B7  Edited"},
        {2, 1'048'575, false, false, "2 steps  \u00B7  1024 KB page  \u00B7  Saved"},
        {2, 1'048'576, false, false, "2 steps  \u00B7  1.0 MB page  \u00B7  Saved"},
        {2, 1, false, false, "2 steps  \u00B7  1 KB page  \u00B7  Saved"},
        {2, 0, false, false, "2 steps  \u00B7  0 KB page  \u00B7  Saved"},
        {3, 5'347'737, true, true, "3 steps  \u00B7  5.1 MB page  \u00B7  Saving\u2026"},
    };
    for (const Case& c : cases) EXPECT_EQ(guide_status_text(c.steps, c.bytes, c.saving, c.dirty), c.text) << c.text;
}

using Mods = shell::Modifiers;

class AppGuideWindowTest : public ::testing::Test, public testing::AppFixture {
protected:
    AppGuideWindowTest() { fs::create_directories(app->settings.save_dir); }

    // A saved guide in the library, opened from there.
    void open_from_library(guide::GuideDoc doc) {
        const fs::path page = app->settings.save_dir / "guide.html";
        {
            GuideEditor writer(Waker(), page, std::move(doc));
            writer.dirty = true;
            ASSERT_TRUE(writer.save_now());
        }
        app->refresh_library();
        app->open_library_item(library::LibraryItem{page, "guide.html", 0, library::ItemKind::Guide});
        ASSERT_TRUE(frames_until([&] { return guide() != nullptr; }));
    }
    GuideEditor* guide() {
        auto* item = std::get_if<open::GuideEditor>(&app->open_item);
        return item ? item->editor.get() : nullptr;
    }
    // Frames until the selected step's picture and every thumbnail are here.
    void wait_for_pictures() {
        ASSERT_TRUE(test_support::wait_until([&] {
            frame();
            GuideEditor& g = *guide();
            if (!g.pictures.picture(g.doc.steps[g.selection()].shot->hash)) return false;
            for (const guide::GuideStep& s : g.doc.steps)
                if (!g.pictures.thumbnail(s.shot)) return false;
            return true;
        }));
    }
    // The middle of row `i` of the steps list (rows of equal pictures).
    ImVec2 row_centre(std::size_t i) {
        ImGuiWindow* list = panel_window("steps");
        EXPECT_TRUE(list);
        if (!list) return {};
        const guide::Shot& shot = *guide()->doc.steps[0].shot;
        const float row = guide::editor::thumbnail_box_height(shot.width, shot.height, list->Size.x) + 44;
        return ImVec2(list->Pos.x + list->Size.x / 2, list->Pos.y + float(i) * (row + 8) + row / 2);
    }
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (const guide::GuideStep& s : guide()->doc.steps) out.push_back(s.title);
        return out;
    }
};

TEST_F(AppGuideWindowTest, AGuideFromTheLibraryShowsItsStepsListPictureAndStatus) {
    open_from_library(guide::test::three_step_guide());
    wait_for_pictures();
    // The textures as this frame's panels find them: the frame's own upkeep,
    // after the panels, may put sharper ones in their place.
    GuideEditor& g = *guide();
    std::set<ImTextureID> thumbs;
    for (const guide::GuideStep& s : g.doc.steps) thumbs.insert(g.pictures.thumbnail(s.shot)->id());
    const ImTextureID full = g.pictures.picture(g.doc.steps[0].shot->hash)->bands.front().texture.id();
    ImDrawData* data = frame();

    // The steps list along the left edge, the side panel along the right, the
    // status line between them, all between the top bar and the library.
    ImGuiWindow* left = panel_window("##item-left");
    ImGuiWindow* side = panel_window("##item-side");
    ImGuiWindow* status = panel_window("##item-status");
    ImGuiWindow* central = panel_window("##item-central");
    ASSERT_TRUE(left && side && status && central);
    EXPECT_EQ(left->Pos.x, 0.0f);
    EXPECT_EQ(left->Size.x, 250.0f);
    EXPECT_EQ(side->Size.x, 280.0f);
    EXPECT_EQ(side->Pos.x + side->Size.x, 1360.0f);
    EXPECT_EQ(status->Pos.x, 250.0f);
    EXPECT_EQ(status->Size.x, 1360.0f - 250 - 280);
    EXPECT_EQ(central->Pos.x, 250.0f);
    EXPECT_EQ(left->Pos.y, central->Pos.y);
    EXPECT_EQ(left->Size.y, central->Size.y + status->Size.y);

    // The rows show every step's thumbnail; the middle shows the selected
    // step's full picture.
    const std::set<ImTextureID> in_list = drawn_textures(data, "/steps_");
    for (ImTextureID t : thumbs) EXPECT_TRUE(in_list.contains(t));
    EXPECT_TRUE(drawn_textures(data, "##item-central").contains(full));
    EXPECT_FALSE(in_list.contains(full));
}

TEST_F(AppGuideWindowTest, AClickOnARowSelectsItAndTheViewFollows) {
    open_from_library(guide::test::three_step_guide());
    wait_for_pictures();
    click(row_centre(2));
    EXPECT_EQ(guide()->selected, 2u);
    // Step 3 has a picture of its own: once it is here, the middle shows it.
    ASSERT_TRUE(test_support::wait_until([&] {
        frame();
        return guide()->pictures.picture(guide()->doc.steps[2].shot->hash) != nullptr;
    }));
    ImDrawData* data = frame();
    const auto shown = drawn_textures(data, "##item-central");
    EXPECT_TRUE(shown.contains(guide()->pictures.picture(guide()->doc.steps[2].shot->hash)->bands.front().texture.id()));
    click(row_centre(0));
    EXPECT_EQ(guide()->selected, 0u);
    EXPECT_TRUE(guide()->undo_stack.empty()) << "selecting is no edit";
}

TEST_F(AppGuideWindowTest, KeysActOnTheOpenGuide) {
    open_from_library(guide::test::three_step_guide());
    frame();
    const std::vector<std::string> first = titles();
    struct Case {
        const char* name;
        Key key;
        Mods mods;
        std::size_t selected;
        std::vector<std::string> order;
    };
    const std::vector<Case> cases = {
        {"down", Key::Down, {}, 1, first},
        {"right", Key::Right, {}, 2, first},
        {"down at the end", Key::Down, {}, 2, first},
        {"alt+up", Key::Up, {.alt = true}, 1, {first[0], first[2], first[1]}},
        {"ctrl+z", Key::Z, {.ctrl = true}, 2, first},
        {"ctrl+shift+z", Key::Z, {.ctrl = true, .shift = true}, 1, {first[0], first[2], first[1]}},
        {"left", Key::Left, {}, 0, {first[0], first[2], first[1]}},
        {"delete", Key::Delete, {}, 0, {first[2], first[1]}},
    };
    for (const Case& c : cases) {
        press(c.key, c.mods);
        EXPECT_EQ(guide()->selected, c.selected) << c.name;
        EXPECT_EQ(titles(), c.order) << c.name;
    }
}

// A caption typed into the side panel is saved by itself once the guide has
// rested 1.2 s; Ctrl+S saves at once.
TEST_F(AppGuideWindowTest, ACaptionEditIsSavedByTheAutosave) {
    open_from_library(guide::test::three_step_guide());
    frame();
    GuideEditor& g = *guide();
    ImGuiWindow* field = panel_window("##step-title");
    ASSERT_TRUE(field);
    click(ImVec2(field->Pos.x + field->Size.x - 4, field->Pos.y + field->Size.y / 2));
    for (char c : std::string(" now")) headless.io().AddInputCharacter(c);
    frame();
    EXPECT_FALSE(g.saving()) << "not before 1.2 s";
    clock->advance(std::chrono::milliseconds(1300));
    frame();
    ASSERT_TRUE(g.saving());
    ASSERT_TRUE(test_support::wait_until([&] {
        frame();
        return !g.saving();
    }));
    EXPECT_FALSE(g.dirty);
    auto stored = guide::read_editable_copy(g.page_path);
    ASSERT_TRUE(stored) << stored.error().full();
    EXPECT_EQ(stored->steps[0].title, "Click here now");

    g.doc.title = "Saved by hand";
    g.dirty = true;
    g.last_edit = clock->now();
    press(Key::S, {.ctrl = true});
    ASSERT_TRUE(test_support::wait_until([&] {
        frame();
        return !g.saving() && !g.dirty;
    }));
    EXPECT_EQ(guide::read_editable_copy(g.page_path)->title, "Saved by hand");
}

// A step's picture marked up: the top bar holds the picture editor's menus
// and Cancel and Done, the middle its canvas; Done keeps the picture.
TEST_F(AppGuideWindowTest, DoneInTheTopBarKeepsTheMarkedUpPicture) {
    open_from_library(guide::test::three_step_guide());
    frame();
    GuideEditor& g = *guide();
    ASSERT_TRUE(g.start_picture_edit(0));
    g.picture_edit->editor->annotations.push_back(::kivo::editor::model::Annotation{});
    g.picture_edit->editor->dirty = true;
    frame();
    frame();  // the top bar's group settles at its right edge
    ImGuiWindow* bar = panel_window("##top-bar");
    ASSERT_TRUE(bar);
    // Done is found by its tooltip, hovering along the bar from the right.
    const std::u32string done_tip = guide::editor::testing::glyphs_of(U"Use this picture in the step");
    bool kept = false;
    for (float x = bar->Pos.x + bar->Size.x - 100; x > bar->Pos.x + 500; x -= 8) {
        headless.io().MousePos = ImVec2(x, bar->Pos.y + bar->Size.y / 2);
        frame();
        ImDrawData* data = frame();
        if (guide::editor::testing::text_drawn(data, ImGui::GetIO().Fonts->Fonts[0]).find(done_tip) ==
            std::u32string::npos)
            continue;
        const auto undo_before = g.undo_stack.size();
        headless.io().MouseDown[0] = true;
        frame();
        headless.io().MouseDown[0] = false;
        frame();
        kept = !g.picture_edit && g.undo_stack.size() == undo_before + 1;
        break;
    }
    EXPECT_TRUE(kept) << "Done closed the picture edit with one undo step";
    EXPECT_TRUE(g.doc.steps[0].edit) << "the step keeps the marks";
}

}  // namespace
}  // namespace kivo::app
