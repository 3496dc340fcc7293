// The top bar's drop-down menus in real toolkit frames without a window.

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "editor/editor_fixtures.hpp"
#include "editor/ui/menus.hpp"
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

TEST_F(MenusTest, ResizeRowHalvesThePicture) {
    Editor e = f.make(640, 480);
    const auto ui = [&](shell::Gui& gui) { resize_image_menu(gui, e, outcome); };
    click_item("50%, 320 × 240 px", ui);
    EXPECT_EQ(e.picture->width, 320u);
    EXPECT_EQ(outcome.notice, "Resized to 320 × 240 px");
}

TEST_F(MenusTest, ATooLargeRowCannotBeClicked) {
    Editor e = f.make(9000, 4);
    const auto ui = [&](shell::Gui& gui) { resize_image_menu(gui, e, outcome); };
    click_item("200%, Too large: at most 16000 × 40000 px", ui);
    EXPECT_EQ(e.picture->width, 9000u);
    EXPECT_TRUE(e.undo_stack.empty());
}

TEST_F(MenusTest, ExportAsksForAPathAndAppendsTheExtension) {
    test_support::TempDir dir;
    Editor e = f.make(40, 30);
    std::string suggested;
    const SaveDialog dialog = [&](std::string name, std::string filter, std::string ext) {
        suggested = name + " " + filter + " " + ext;
        return std::optional(dir.path() / "copy");
    };
    const auto ui = [&](shell::Gui& gui) { export_as_menu(gui, e, outcome, dialog); };
    click_item("JPEG, Smallest files, good for photos", ui);
    EXPECT_EQ(suggested, "shot.jpg JPEG jpg");
    EXPECT_EQ(outcome.notice, "Exported copy.jpg");
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "copy.jpg"));

    // Cancelled: nothing written, no notice.
    const SaveDialog cancel = [](std::string, std::string, std::string) { return std::optional<std::filesystem::path>(); };
    outcome.notice = "earlier";
    const auto cancelled = [&](shell::Gui& gui) { export_as_menu(gui, e, outcome, cancel); };
    click_item("PNG, Sharp, lossless, keeps transparency", cancelled);
    EXPECT_EQ(outcome.notice, std::nullopt);
}

TEST_F(MenusTest, TheTopBarDrawsAndRotates) {
    Editor e = f.make(64, 32);
    const SaveDialog never = [](std::string, std::string, std::string) { return std::optional<std::filesystem::path>(); };
    h.frame([&](shell::Gui& gui) { show_menus(gui, e, never); });
    const auto ui = [&](shell::Gui& gui) { rotate_image_menu(gui, e); };
    click_item("Rotate right, 90° clockwise", ui);
    EXPECT_EQ(e.picture->width, 32u);
    EXPECT_EQ(e.undo_stack.size(), 1u);
}

}  // namespace
}  // namespace kivo::editor
