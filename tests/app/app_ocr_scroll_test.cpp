// Grab text's and the scrolling capture's results in the application, over a
// fake recognition worker, clipboard and scroll worker.

#include <gtest/gtest.h>

#include "fake_shell.hpp"

namespace kivo::app {
namespace {

class AppOcrTest : public ::testing::Test, public testing::AppFixture {
protected:
    // Plays the recognition worker. Jobs are numbered in the order start_ocr was called, and at()
    // throws if that job was never started.
    void answer(std::size_t job, ocr::OcrResult result) { ocr_jobs.at(job).sender.send(std::move(result)); }
};

TEST_F(AppOcrTest, OnlyTheLatestRecognitionIsShownAndCopied) {
    app->start_ocr(RgbaImage::filled(4, 4));
    EXPECT_EQ(app->toast->text, "Recognizing text…");
    app->start_ocr(RgbaImage::filled(8, 8));
    ASSERT_EQ(ocr_jobs.size(), 2u);
    EXPECT_EQ(ocr_jobs[1].picture.width, 8u);
    // Starting the second recognition replaces the app's receiver, which leaves the first job's
    // sender with nobody listening.
    EXPECT_FALSE(ocr_jobs[0].sender.receiver_alive());
    // The outdated answer is sent first, so an app still listening to it would copy or show "old
    // text".
    answer(0, std::string("old text"));
    answer(1, std::string("first line\nsecond line"));
    frame();
    EXPECT_EQ(copied_text, (std::vector<std::string>{"first line\nsecond line"}));
    EXPECT_EQ(app->toast->text, "Text copied to clipboard");
    EXPECT_EQ(app->ocr_window_state.text, "first line\nsecond line");
    EXPECT_FALSE(app->ocr_rx.valid()) << "one result per recognition";

    // The user edits the window's text; Copy text copies the edit.
    *app->ocr_window_state.text = "first line edited";
    app->copy_ocr_text();
    EXPECT_EQ(copied_text.back(), "first line edited");
}

// None of these cases copies anything, but for different reasons: the first two have no text,
// while the third has text the clipboard refuses. That text still goes to the window, so the user
// does not lose it.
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
        // A result without text leaves the window's text as it was, so each case has to start from
        // none.
        app->ocr_window_state.text.reset();
        copied_text.clear();
        refuse_copy = c.refuse_copy;
        app->start_ocr(RgbaImage::filled(4, 4));
        // Jobs pile up over the loop, so the newest one belongs to this case.
        answer(ocr_jobs.size() - 1, c.result);
        frame();
        EXPECT_EQ(app->toast->text, c.notice);
        EXPECT_EQ(app->ocr_window_state.text, c.window);
        EXPECT_TRUE(copied_text.empty());
    }
}

TEST_F(AppOcrTest, NoTextKeepsAnEarlierWindowOpen) {
    app->ocr_window_state.text = "kept";
    app->start_ocr(RgbaImage::filled(4, 4));
    answer(0, std::string(""));
    frame();
    EXPECT_EQ(app->toast->text, "No text found");
    EXPECT_EQ(app->ocr_window_state.text, "kept");
    frame();  // the window draws without trouble
}

class AppScrollTest : public ::testing::Test, public testing::AppFixture {
protected:
    // Puts the app in the state of waiting for a scroll worker and hands the test the worker's
    // end. The explicit move is needed because a structured binding is not moved implicitly on
    // return.
    Sender<scroll::ScrollMessage> start() {
        auto [sender, receiver] = channel<scroll::ScrollMessage>();
        app->mode = mode::ScrollFinishing{std::move(receiver)};
        return std::move(sender);
    }
};

TEST_F(AppScrollTest, OneMessageAFrameUntilThePictureIsStored) {
    // Both messages are queued before the first frame, so the mode after each frame shows that
    // only one is taken at a time.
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
    // The notice reads from the outside in: the app's own prefix, then the context, then the
    // cause.
    sender.send(scroll::Done{std::unexpected(Error("XTest is missing").context(scroll::kInputUnavailable))});
    frame();
    EXPECT_TRUE(is_idle(app->mode));
    EXPECT_EQ(app->toast->text,
              "Scrolling capture failed: input control unavailable — the X server has no XTest extension: XTest is "
              "missing");

    // A known notice shows whether the next step writes one. The sender made below is destroyed at
    // the end of its block without sending, and the closed channel ends the mode silently.
    app->set_status("before");
    { auto gone = start(); }
    frame();
    EXPECT_TRUE(is_idle(app->mode));
    EXPECT_EQ(app->toast->text, "before");
    EXPECT_EQ(app->window_state, WindowState::Normal);
}

}  // namespace
}  // namespace kivo::app
