// Grab text's and the scrolling capture's results in the application, over a
// fake recognition worker, clipboard and scroll worker.

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include "fake_shell.hpp"
#include "main_window/main_frame.hpp"
#include "theme/fonts_setup.hpp"

namespace kivo::app {
namespace {

class AppOcrTest : public ::testing::Test, public testing::AppFixture {
protected:
    void answer(std::size_t job, ocr::OcrResult result) { ocr_jobs.at(job).sender.send(std::move(result)); }
};

TEST_F(AppOcrTest, OnlyTheLatestRecognitionIsShownAndCopied) {
    app->start_ocr(RgbaImage::filled(4, 4));
    EXPECT_EQ(app->toast->text, "Recognizing text…");
    app->start_ocr(RgbaImage::filled(8, 8));
    ASSERT_EQ(ocr_jobs.size(), 2u);
    EXPECT_EQ(ocr_jobs[1].picture.width, 8u);
    EXPECT_FALSE(ocr_jobs[0].sender.receiver_alive());
    answer(0, std::string("old text"));
    answer(1, std::string("first line\nsecond line"));
    frame();
    EXPECT_EQ(copied_text, (std::vector<std::string>{"first line\nsecond line"}));
    EXPECT_EQ(app->toast->text, "Text copied to clipboard");
    EXPECT_EQ(app->ocr_text, "first line\nsecond line");
    EXPECT_FALSE(app->ocr_rx.valid()) << "one result per recognition";

    // The user edits the window's text; Copy text copies the edit.
    *app->ocr_text = "first line edited";
    app->copy_ocr_text();
    EXPECT_EQ(copied_text.back(), "first line edited");
}

TEST_F(AppOcrTest, ResultRules) {
    struct Case {
        const char* name;
        ocr::OcrResult result;
        bool refuse_copy;
        const char* notice;
        std::optional<std::string> window;
    };
    const Case cases[] = {
        {"blank", std::string(" \n\t "), false, "No text found", std::nullopt},
        {"error", std::unexpected(Error("No OCR language pack is installed").context("OCR failed")), false,
         "OCR failed: No OCR language pack is installed", std::nullopt},
        {"refused copy", std::string("Hello"), true, "Copy failed: the clipboard is busy", "Hello"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app->ocr_text.reset();
        copied_text.clear();
        refuse_copy = c.refuse_copy;
        app->start_ocr(RgbaImage::filled(4, 4));
        answer(ocr_jobs.size() - 1, c.result);
        frame();
        EXPECT_EQ(app->toast->text, c.notice);
        EXPECT_EQ(app->ocr_text, c.window);
        EXPECT_TRUE(copied_text.empty());
    }
}

TEST_F(AppOcrTest, NoTextKeepsAnEarlierWindowOpen) {
    app->ocr_text = "kept";
    app->start_ocr(RgbaImage::filled(4, 4));
    answer(0, std::string(""));
    frame();
    EXPECT_EQ(app->toast->text, "No text found");
    EXPECT_EQ(app->ocr_text, "kept");
    frame();  // the window draws without trouble
}

// The window of recognised text looks like the program's own: no toolkit
// title bar or collapse arrow, its bold title, under the top bar; the text
// field is as tall as its text up to 360 points, scrolling only beyond that.
TEST_F(AppOcrTest, TheTextWindowIsSizedToItsTextUnderTheTopBar) {
    struct Case {
        const char* name;
        int lines;
        bool scrolls;
    };
    const Case cases[] = {{"two lines", 2, false}, {"one long line", 1, false}, {"fifty lines", 50, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.lines == 1 ? std::string(120, 'W') : "";
        for (int i = 0; i < c.lines && c.lines > 1; ++i) text += (i ? "\n" : "") + std::string("Line ") + std::to_string(i);
        app->ocr_text = text;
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

class AppScrollTest : public ::testing::Test, public testing::AppFixture {
protected:
    Sender<scroll::ScrollMessage> start() {
        auto [sender, receiver] = channel<scroll::ScrollMessage>();
        app->mode = mode::ScrollFinishing{std::move(receiver)};
        return std::move(sender);
    }
};

TEST_F(AppScrollTest, OneMessageAFrameUntilThePictureIsStored) {
    auto sender = start();
    sender.send(scroll::Progress{"Scrolling… step 1, 300 px"});
    sender.send(scroll::Done{RgbaImage::filled(10, 30, 0xFF0000FFu)});
    frame();
    EXPECT_TRUE(std::holds_alternative<mode::ScrollFinishing>(app->mode)) << "the progress line alone";
    frame();
    EXPECT_TRUE(is_idle(app->mode));
    ASSERT_TRUE(app->toast);
    // " and copied" when a desktop clipboard took the picture too.
    EXPECT_TRUE(app->toast->text.starts_with("Captured")) << app->toast->text;
}

TEST_F(AppScrollTest, AnErrorOrAClosedChannelReturnsToIdleWithTheWindowShown) {
    auto sender = start();
    sender.send(scroll::Done{std::unexpected(Error("XTest is missing").context(scroll::kInputUnavailable))});
    frame();
    EXPECT_TRUE(is_idle(app->mode));
    EXPECT_EQ(app->toast->text,
              "Scrolling capture failed: input control unavailable — the X server has no XTest extension: XTest is "
              "missing");

    app->set_status("before");
    { auto gone = start(); }
    frame();
    EXPECT_TRUE(is_idle(app->mode));
    EXPECT_EQ(app->toast->text, "before");
    EXPECT_EQ(app->window_state, WindowState::Normal);
}

}  // namespace
}  // namespace kivo::app
