// The "Recognized text" window drawn headless from its record: its frame,
// its place under the top bar and its field's height for the text it holds.

#include <string>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "main_window/main_frame.hpp"
#include "ocr_ui/ocr_window.hpp"
#include "test_support/themed_frames.hpp"

namespace kivo::app {
namespace {

class OcrWindowTest : public test_support::ThemedFrames {
protected:
    ImDrawData* frame() {
        return headless.frame([&](shell::Gui& gui) { ocr_window(gui, state); });
    }

    OcrWindowState state;
};

// The window of recognised text looks like the program's own: no toolkit
// title bar or collapse arrow, its bold title, under the top bar; the text
// field is as tall as its text up to 360 points, scrolling only beyond that.
TEST_F(OcrWindowTest, TheTextWindowIsSizedToItsTextUnderTheTopBar) {
    struct Case {
        const char* name;
        int lines;
        bool scrolls;
    };
    const Case cases[] = {{"two lines", 2, false}, {"one long line", 1, false}, {"fifty lines", 50, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.lines == 1 ? std::string(120, 'W') : "";
        for (int i = 0; i < c.lines && c.lines > 1; ++i) {
            if (i) text += '\n';
            text += "Line ";
            text += std::to_string(i);
        }
        state.text = text;
        for (int i = 0; i < 3; ++i) frame();
        ImGuiWindow* window = ImGui::FindWindowByName("Recognized text");
        ASSERT_TRUE(window && window->Active) << "the window is shown";
        EXPECT_TRUE(window->Flags & ImGuiWindowFlags_NoTitleBar);
        EXPECT_TRUE(window->Flags & ImGuiWindowFlags_NoCollapse);
        EXPECT_GE(window->Pos.y, main_window::kTopBarPanelHeight) << "the top bar stays in view";
        EXPECT_LE(window->Pos.y + window->Size.y, 840.0f) << "the window ends inside the main window";

        ImGuiWindow* field = nullptr;
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (w->Active && std::string_view(w->Name).find("##ocr_text_view") != std::string_view::npos) field = w;
        ASSERT_TRUE(field) << "the text field";
        EXPECT_LE(field->Size.y, 360.0f);
        EXPECT_EQ(field->ScrollbarY, c.scrolls);
        EXPECT_GE(field->ContentRegionRect.Max.x, field->Pos.x) << "a field with room";
        // Nothing cut at the field's bottom: the whole text fits or it scrolls.
        if (!c.scrolls) {
            EXPECT_EQ(field->ScrollMax.y, 0.0f);
        }
        // The window's bottom holds its Copy text button whole.
        ImGuiWindow* frame_child = field->ParentWindow;
        ASSERT_TRUE(frame_child);
        EXPECT_LE(frame_child->Pos.y + frame_child->Size.y + 8 + 34, window->Pos.y + window->Size.y - 17)
            << "the button fits below the text";
    }
    // The title is drawn in the bold face.
    ImFont* bold = headless.gui().fonts().font(theme::kBold, 17);
    ImDrawData* data = frame();
    const ImFontGlyph* r = bold->FindGlyphNoFallback('R');
    ASSERT_TRUE(r);
    bool bold_title = false;
    for (int l = 0; l < data->CmdListsCount; ++l)
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
            bold_title |= v.uv.x == r->U0 && v.uv.y == r->V0;
    EXPECT_TRUE(bold_title);
}

}  // namespace
}  // namespace kivo::app
