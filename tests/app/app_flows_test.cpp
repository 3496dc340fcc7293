// What the user is told, and what is kept, when a step on the way fails: a
// colour the clipboard refused, an open picture that cannot be saved when it
// is closed or replaced, an open picture deleted with edits not yet saved,
// and a mark still being drawn when a capture starts.

#include <atomic>
#include <fstream>

#include <gtest/gtest.h>

#include "editor/canvas_gestures.hpp"
#include "editor/model/project.hpp"
#include "editor/save_worker.hpp"
#include "fake_shell.hpp"
#include "library/naming.hpp"
#include "notices/toast.hpp"
#include "overlay/overlay_state.hpp"
#include "test_support/files.hpp"
#include "test_support/process.hpp"

namespace kivo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

RgbaImage picture(std::uint32_t w = 40, std::uint32_t h = 30) { return RgbaImage::filled(w, h, 0xFF336699); }

class AppFlowsTest : public ::testing::Test, public testing::AppFixture {
protected:
    fs::path save_dir() const { return folder.path() / "Kivo"; }
    std::string notice() const { return app->toast ? app->toast->text : ""; }
    std::size_t files_in_library() const {
        std::size_t n = 0;
        for (const auto& entry : fs::directory_iterator(save_dir())) n += entry.is_regular_file();
        return n;
    }

    // An open picture with an edit that cannot be saved: its folder is a file.
    void open_unsavable_picture() {
        std::ofstream(folder.path() / "gone") << "a file where a folder should be";
        editor::Editor stuck(folder.path() / "gone" / "a.png", picture(), std::nullopt, false);
        stuck.dirty = true;
        stuck.last_edit = clock->now();  // not due for a background save in these frames
        app->open_item = open::Editor{std::move(stuck)};
    }
    bool unsavable_picture_is_open() {
        const editor::Editor* e = app->open_editor();
        return e && e->path.filename() == "a.png" && e->path.parent_path().filename() == "gone";
    }

    // A colour overlay over the whole main window, the pointer at (100, 80).
    void pick_a_colour() {
        capture::MonitorShot shot;
        shot.image = BgrxImage::from_rgba(RgbaImage::filled(400, 300, 0xFF203040));
        shot.width = 400;
        shot.height = 300;
        shot.cursor_x = -1;  // the pointer is read from the toolkit
        app->mode = mode::Selecting{std::make_unique<overlay::OverlayState>(std::move(shot), CaptureKind::Color)};
        app->window_state = WindowState::Overlay;
        click(ImVec2(100, 80));
    }
};

// "Copied #RRGGBB" only once the clipboard has the text; a refusal gives the
// failure notice with its reason and no "Copied" at all.
TEST_F(AppFlowsTest, APickedColourIsReportedAsTheClipboardAnswered) {
    refuse_copy = true;
    pick_a_colour();
    EXPECT_TRUE(is_idle(app->mode)) << "a refused copy ends the pick at once";
    EXPECT_EQ(notice(), "Couldn't copy #403020: the clipboard is busy");
    EXPECT_TRUE(notice_failed());
    EXPECT_TRUE(copied_text.empty());

    refuse_copy = false;
    app->toast.reset();
    pick_a_colour();
    EXPECT_EQ(copied_text, std::vector<std::string>{"#403020"});
    for (int i = 0; i < 8 && !is_idle(app->mode); ++i)
        headless.frame(pass(), 0.25);
    EXPECT_TRUE(is_idle(app->mode)) << "the label shows for 0.6 s, then the pick ends";
    EXPECT_EQ(notice(), "Copied #403020");
    EXPECT_FALSE(notice_failed());
}

// Ctrl+W and the Close command both keep an item they could not save open
// and say why.
TEST_F(AppFlowsTest, ClosingAnItemThatCannotBeSavedKeepsItOpenAndSaysWhy) {
    const struct {
        const char* how;
        std::function<void()> close;
    } ways[] = {
        {"Ctrl+W", [this] { press(shell::Key::W, {.ctrl = true}); }},
        {"the Close command",
         [this] {
             app->command_sender().send(AppCommand::CloseItem);
             frame();
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        open_unsavable_picture();
        app->toast.reset();
        way.close();
        EXPECT_TRUE(unsavable_picture_is_open());
        EXPECT_EQ(notice().rfind("Could not save: ", 0), 0u) << notice();
        EXPECT_TRUE(notice_failed());
    }
}

// A new capture, canvas or pasted picture is stored all the same; the open
// picture that could not be saved stays open, and the notice says so instead
// of claiming success or saying nothing.
TEST_F(AppFlowsTest, ANewCaptureCanvasOrPasteKeepsAnUnsavableOpenItemAndSaysSo) {
    app->settings.copy_after_capture = false;
    app->settings.open_editor_after_capture = true;
    const struct {
        const char* what;
        std::function<void()> make;
        const char* done;
    } cases[] = {
        {"a capture", [this] { app->finish_capture(headless.gui(), picture()); }, "Captured"},
        {"a canvas", [this] { app->new_blank_canvas(); }, "New canvas added to the library"},
        {"a picture from the clipboard",
         [this] {
             clipboard = picture();
             app->paste_from_clipboard_into_library();
             EXPECT_TRUE(test_support::wait_until([&] {
                 frame();
                 return !app->picture_import;
             }));
         },
         "Image added to the library"},
    };
    std::size_t stored = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open_unsavable_picture();
        c.make();
        EXPECT_EQ(files_in_library(), ++stored) << "it is in the library";
        EXPECT_TRUE(unsavable_picture_is_open());
        EXPECT_EQ(notice().rfind(std::string(c.done) + " (Could not save the open item: ", 0), 0u) << notice();
        EXPECT_TRUE(notice_failed());
    }
}

// Deleting the open picture from its tile or its item menu (both ask through
// confirm_and_delete_item) saves its edits first, as the Delete command does:
// a cancelled question leaves them on disk.
TEST_F(AppFlowsTest, DeletingTheOpenPictureSavesItsEditsBeforeAsking) {
    ASSERT_TRUE(app->import_image(picture()));
    editor::Editor* e = app->open_editor();
    e->push_undo();
    e->effects.border_width = 4;
    const fs::path path = e->path;
    // Listed once its first save has written it.
    ASSERT_TRUE(test_support::wait_until([&] {
        frame();
        app->refresh_library();
        return !app->library_state.items.empty();
    }));
    const library::LibraryItem item = app->library_state.items.at(0);

    answers = {false};
    app->confirm_and_delete_item(item);
    frame();  // the answer is taken by the next frame
    ASSERT_EQ(questions.size(), 1u);
    ASSERT_TRUE(app->open_editor()) << "cancelled: the picture stays open";
    auto project = editor::model::Project::from_json(test_support::read_text(library::companion_paths(path).project));
    ASSERT_TRUE(project);
    EXPECT_EQ(project->effects.border_width, 4.0f) << "the edit was saved before the question";

    answers = {true};
    app->confirm_and_delete_item(item);
    frame();  // the answer is taken by the next frame
    EXPECT_FALSE(is_open(app->open_item));
    EXPECT_FALSE(fs::exists(path));
}

// A background save still running when its picture is deleted is waited
// for: left to run alone it would rename its file back onto the deleted path.
TEST_F(AppFlowsTest, ABackgroundSaveOfADeletedPictureCannotBringItBack) {
    ASSERT_TRUE(app->import_image(picture(2400, 1600)));
    // The first save ends before the next starts, as the editor's upkeep
    // keeps it: two saves at once would race for the file's reservation.
    ASSERT_TRUE(test_support::wait_until([&] {
        frame();
        app->refresh_library();
        return !app->library_state.items.empty() && !app->open_editor()->save_job;
    }, 60s));
    editor::Editor* e = app->open_editor();
    e->push_undo();
    e->effects.border_width = 4;
    auto worker_done = std::make_shared<std::atomic<bool>>(false);
    editor::start_background_save(*e, Waker([worker_done](std::chrono::milliseconds) { *worker_done = true; }), false);
    const fs::path path = e->path;

    answers = {true};
    app->confirm_and_delete_item(app->library_state.items.at(0));
    frame();  // the answer is taken by the next frame
    EXPECT_TRUE(test_support::wait_until([&] { return worker_done->load(); }, 60s)) << "the worker ended";
    EXPECT_FALSE(fs::exists(path)) << "the deleted picture came back";
}

// A mark still being drawn, or text still being typed, when a capture starts
// is kept: the window hides and the button's release never reaches it.
TEST_F(AppFlowsTest, AMarkBeingDrawnIsKeptWhenACaptureStarts) {
    const struct {
        const char* what;
        editor::Tool tool;
    } cases[] = {{"an arrow being dragged", editor::Tool::Arrow}, {"text being typed", editor::Tool::Text}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        app->mode = mode::Idle{};
        ASSERT_TRUE(app->import_image(picture(80, 60)));
        editor::Editor* e = app->open_editor();
        e->set_tool(c.tool);
        editor::CanvasInput in;
        if (c.tool == editor::Tool::Text) {
            in.click = editor::P{20, 20};
            editor::canvas_gestures(*e, in);
            e->annotations.at(0).kind.get<editor::model::Kind::Text>()->text = "typed";
        } else {
            in.drag_start = editor::P{20, 20};  // away from the picture's edge handles
            in.dragged = editor::P{60, 45};
            editor::canvas_gestures(*e, in);
            ASSERT_TRUE(e->pending_mark);
        }
        app->start_capture_after_delay(headless.gui(), CaptureKind::Image, false);
        ASSERT_TRUE(std::holds_alternative<mode::Pending>(app->mode));
        EXPECT_FALSE(e->pending_mark || e->editing) << "nothing is left half-drawn";
        EXPECT_EQ(e->annotations.size(), 1u) << "the mark is kept";
    }
}

// Both delete questions name their go-ahead button for what it does.
TEST_F(AppFlowsTest, TheDeleteQuestionsButtonSaysDelete) {
    for (const char* name : {"a.png", "b.png", "c.png"}) std::ofstream(save_dir() / name) << "x";
    app->refresh_library();
    app->confirm_and_delete_item(app->library_state.items.at(0));
    frame();  // the answer is taken by the next frame
    for (const auto& item : app->library_state.items) app->library_state.selection.paths.insert(item.path);
    app->delete_selected_items();
    EXPECT_EQ(accept_buttons, (std::vector<std::string>{"Delete", "Delete"}));
}

}  // namespace
}  // namespace kivo::app
