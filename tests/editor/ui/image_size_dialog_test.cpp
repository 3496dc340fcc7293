// The new picture's size dialog in real toolkit frames without a window.

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "editor/ui/image_size_dialog.hpp"
#include "theme/widget_harness.hpp"

namespace kivo::editor {
namespace {

class ImageSizeDialogTest : public ::testing::Test {
protected:
    ImageSizeDialogTest() : h(true, ImVec2(320, 700)) {}

    void frame() {
        h.frame([&](shell::Gui& gui) { image_size_dialog(gui, settings); });
    }
    // The id of one side's text field, as the dialog makes it.
    static ImGuiID field_id(const char* label) {
        ImGui::PushID("px-field");
        ImGui::PushID(label);
        const ImGuiID id = ImGui::GetID("##px");
        ImGui::PopID();
        ImGui::PopID();
        return id;
    }
    // Clicks into the field of `label`, found by moving the pointer down the window.
    void focus_field(const char* label) {
        for (float y = 0; y < 700; y += 4) {
            h.pointer(ImVec2(200, y));
            bool over = false;
            h.frame([&](shell::Gui& gui) {
                image_size_dialog(gui, settings);
                over = ImGui::GetCurrentContext()->HoveredId == field_id(label);
            });
            if (over) {
                h.click(ImVec2(200, y), [&](shell::Gui& gui) { image_size_dialog(gui, settings); });
                return;
            }
        }
        FAIL() << "no field " << label;
    }
    void tap(shell::Key key) {
        h.headless().set_key(key, true);
        frame();
        h.headless().set_key(key, false);
        frame();
    }
    // What the focused field shows.
    std::string shown() {
        const ImGuiInputTextState* state = ImGui::GetInputTextState(ImGui::GetActiveID());
        if (!state) return "(no field is being edited)";
        std::string text;
        for (int i = 0; i < state->CurLenW; ++i) text += char(state->TextW[i]);
        return text;
    }

    test::WidgetHarness h;
    NewImageSettings settings;
};

// Signs, points, operators and letters, typed or pasted, never reach the
// field: only digits show, and the size follows them.
TEST_F(ImageSizeDialogTest, SizeFieldsDropEveryCharacterThatIsNotADigit) {
    struct Case {
        const char* label;
        std::string typed, shown;
        std::uint32_t NewImageSettings::*side;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"Width", "a-1.2x5", "125", &NewImageSettings::width, 125},
        {"Height", "+9*/0 0e", "900", &NewImageSettings::height, 900},
    };
    for (const Case& c : cases) {
        focus_field(c.label);
        bool focused = false;
        h.frame([&](shell::Gui& gui) {
            image_size_dialog(gui, settings);
            focused = ImGui::GetActiveID() == field_id(c.label);
        });
        ASSERT_TRUE(focused) << c.label;
        tap(shell::Key::End);
        for (int i = 0; i < 5; ++i) tap(shell::Key::Backspace);
        EXPECT_EQ(shown(), "") << c.label;
        for (const char ch : c.typed) {
            h.headless().io().AddInputCharacter(static_cast<unsigned>(ch));
            frame();
        }
        EXPECT_EQ(shown(), c.shown) << c.label;
        EXPECT_EQ(settings.*c.side, c.value) << c.label;
        tap(shell::Key::Escape);
    }
}

}  // namespace
}  // namespace kivo::editor
