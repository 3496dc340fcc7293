/*
 * Runs a whole App over a fake shell and a temporary folder, and checks what importing, creating,
 * autosaving and quitting leave on disk, in the open item and in the toast. Pictures come in
 * through the application's own calls, or as an Editor built by hand when its save has to fail.
 * Commands and background saves are followed by frame(), which gives the application its turn
 * before the test looks at the outcome. Where a rule concerns files, the test reads the folder
 * instead of trusting the editor's state.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/channel.hpp"
#include "core/thread.hpp"
#include "editor/model/project.hpp"
#include "fake_shell.hpp"
#include "test_support/files.hpp"
#include "test_support/process.hpp"
#include "library/naming.hpp"

namespace kivo::app {
namespace {

namespace fs = std::filesystem;

// The leading :: selects GoogleTest's namespace; a plain testing:: here is the application's own
// one, which brings app, folder and frame().
class AppEditorTest : public ::testing::Test, public testing::AppFixture {
protected:
    fs::path save_dir() const { return folder.path() / "Kivo"; }
    // Looks at the save folder itself and not below it, in no promised order. An imported picture
    // counts as one although its companions exist too. The iterator throws if the folder is
    // missing.
    std::vector<fs::path> pictures() const {
        std::vector<fs::path> out;
        for (const auto& entry : fs::directory_iterator(save_dir()))
            if (entry.is_regular_file()) out.push_back(entry.path());
        return out;
    }
};

RgbaImage picture(std::uint32_t w = 20, std::uint32_t h = 10) { return RgbaImage::filled(w, h, 0xFF336699); }

TEST_F(AppEditorTest, AnImportIsStoredWithItsCompanionsAndOpened) {
    ASSERT_TRUE(app->import_image(picture()));
    // It opens at once; the save worker writes it.
    ASSERT_TRUE(test_support::wait_until([&] {
        // The frame runs inside the condition so that the application keeps getting turns while
        // the test waits; the files are looked at only once save_job is empty.
        frame();
        return app->open_editor() && !app->open_editor()->save_job;
    }));
    const auto files = pictures();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".png");
    const auto companions = library::companion_paths(files[0]);
    EXPECT_TRUE(fs::exists(companions.original));
    EXPECT_TRUE(fs::exists(companions.project));
    editor::Editor* e = app->open_editor();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->path, files[0]);
    EXPECT_FALSE(e->dirty || e->base_changed);
}

TEST_F(AppEditorTest, AFailedImportSaysSoAndLeavesNoEmptyFile) {
    // A plain file where the save folder should be makes storing fail for any user, which taking
    // away permissions would not do for a privileged one.
    std::ofstream(folder.path() / "not-a-folder") << "x";
    app->settings.save_dir = folder.path() / "not-a-folder";
    EXPECT_FALSE(app->import_image(picture()));
    ASSERT_TRUE(app->toast);
    // rfind with position 0 tests the start of the text only; the reason after it may differ
    // between systems.
    EXPECT_EQ(app->toast->text.rfind("Import failed: ", 0), 0u) << app->toast->text;
    EXPECT_FALSE(is_open(app->open_item));

    app->settings.save_dir = save_dir();
    // The middle picture has no pixels and cannot be stored, so three go in, two are counted and
    // two files remain.
    app->add_images_to_library({picture(), RgbaImage{}, picture()});
    EXPECT_EQ(app->toast->text, "2 images added to the library") << "the count says what was added";
    EXPECT_EQ(pictures().size(), 2u) << "the empty picture's reserved name is given back";
}

TEST_F(AppEditorTest, TheToolIsRememberedAndRestored) {
    // Set before the import, because the editor takes its tool when it opens. The stored name is
    // finer than the tool: "Ellipse" comes back as Tool::Shape.
    app->settings.editor_tool = "Ellipse";
    ASSERT_TRUE(app->import_image(picture()));
    EXPECT_EQ(app->open_editor()->tool, editor::Tool::Shape);

    app->open_editor()->set_tool(editor::Tool::Blur);
    // The second frame has nothing new to write; it shows that an unchanged name is not saved
    // again.
    frame();
    frame();
    ASSERT_EQ(saved_settings.size(), 1u) << "written once, when the name changes";
    EXPECT_EQ(saved_settings[0].editor_tool, "Blur");
    app->open_editor()->set_tool(editor::Tool::Marquee);
    frame();
    EXPECT_EQ(saved_settings.size(), 1u) << "an area selection is not a tool to come back to";
}

// The real settings writer writes on a thread of its own, so the last
// settings may still wait when the program is told to quit; the process then
// ends without destructors, so quitting waits for them first.
TEST_F(AppEditorTest, TheRememberedToolIsWrittenBeforeQuitEndsTheProcess) {
    // The two lists split the writer in halves: waiting holds what was handed over, written what a
    // flush has put away. A flush keeps the newest settings only.
    std::vector<config::Settings> waiting, written;
    app->services.save_settings = [&](const config::Settings& settings) { waiting.push_back(settings); };
    app->services.flush_settings = [&] {
        if (!waiting.empty()) written.push_back(waiting.back());
        waiting.clear();
    };
    ASSERT_TRUE(app->import_image(picture()));
    app->open_editor()->set_tool(editor::Tool::Blur);
    frame();
    EXPECT_TRUE(written.empty()) << "a frame hands the settings over and waits for nothing";
    app->command_sender().send(AppCommand::Quit);
    frame();
    // The fake shell notes the exit status instead of ending the process, so the test can go on
    // and look at what was written before.
    ASSERT_EQ(exit_statuses, std::vector<int>{0});
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].editor_tool, "Blur");
}

TEST_F(AppEditorTest, NewBlankCanvas) {
    app->settings.image_format = config::ImageFormat::Jpeg;
    // A size of zero is raised to one pixel, as the width checked below shows.
    app->new_image_size = {0, 0};
    app->new_image_background = 1;  // transparent
    app->new_blank_canvas();
    ASSERT_TRUE(app->open_editor());
    // The settings ask for JPEG, which has no transparency, so a transparent canvas becomes a PNG.
    // The opaque dark one further down does get .jpg.
    EXPECT_EQ(app->open_editor()->path.extension(), ".png");
    EXPECT_EQ(app->open_editor()->picture->width, 1u);
    EXPECT_EQ(app->toast->text, "New canvas — press Ctrl+V to paste an image onto it");

    app->new_image_size = {30, 20};
    app->new_image_background = 2;  // dark
    app->new_blank_canvas();
    const editor::Editor* e = app->open_editor();
    EXPECT_EQ(e->path.extension(), ".jpg");
    const std::uint8_t* px = e->picture->at(0, 0);
    EXPECT_EQ(std::vector<std::uint8_t>(px, px + 4), (std::vector<std::uint8_t>{0x18, 0x1A, 0x20, 255}));
}

TEST_F(AppEditorTest, AnAutosaveThatFailsKeepsTheItemOpen) {
    // The path runs through "gone", which becomes a plain file two lines down, so the picture's
    // folder cannot be created and its save has to fail.
    editor::Editor stuck(folder.path() / "gone" / "x" / "a.png", picture(), std::nullopt, false);
    stuck.dirty = true;
    std::ofstream(folder.path() / "gone") << "a file where a folder should be";
    app->open_item = open::Editor{std::move(stuck)};
    EXPECT_TRUE(app->import_image(picture())) << "the import itself is stored";
    ASSERT_TRUE(app->open_editor());
    EXPECT_EQ(app->open_editor()->path.filename(), "a.png") << "the unsaved picture stays open";
    EXPECT_EQ(app->toast->text.rfind("Couldn't save: ", 0), 0u) << app->toast->text;
    // Only the imported picture is there; the one that stayed open was never written to this
    // folder.
    EXPECT_EQ(pictures().size(), 1u);
}

TEST_F(AppEditorTest, ClosingSavesTheEditor) {
    ASSERT_TRUE(app->import_image(picture()));
    editor::Editor* e = app->open_editor();
    e->push_undo();
    e->effects.border_width = 4;
    const fs::path path = e->path;
    EXPECT_TRUE(app->autosave_open_item());
    // No frame runs in between, so the edit must be in the project file by the time
    // autosave_open_item returns.
    auto project = editor::model::Project::from_json(test_support::read_text(library::companion_paths(path).project));
    ASSERT_TRUE(project);
    EXPECT_EQ(project->effects.border_width, 4.0f);
}

// A background save that never ends does not keep Quit waiting: the quit goes on
// after its budget, leaving the worker alone (on old code this test never ends).
TEST_F(AppEditorTest, QuitDoesNotWaitForAStuckSave) {
    ASSERT_TRUE(app->import_image(picture()));
    editor::Editor* e = app->open_editor();
    // The first channel holds the worker back, the second carries its result to the editor as a
    // real save's would.
    auto [release, held] = channel<int>();
    auto [reply, replies] = channel<Result<void>>();
    auto worker = spawn("stuck_save", [held = std::move(held), reply = std::move(reply)]() mutable {
        (void)held.recv();
        reply.send(fail("the test let the save go"));
    });
    e->save_job = editor::RunningSave{std::move(worker), std::move(replies), false};
    app->finish_before_exit();
    EXPECT_FALSE(app->open_editor()) << "the quit went on";
    // Sent only after the check, so the save is still blocked for the whole of finish_before_exit;
    // now the worker can end.
    release.send(1);
}

// The New Image window is modal: keys pressed while it shows are not acted on
// by the editor or the main window behind it.
TEST_F(AppEditorTest, KeysWhileTheNewImageWindowShowsLeaveThePictureBehindAlone) {
    struct Row {
        const char* what;
        shell::Key key;
        bool ctrl;
    };
    const Row rows[] = {{"a tool's letter", shell::Key::A, false},
                        {"Ctrl+D, delete", shell::Key::D, true},
                        {"Ctrl+W, close", shell::Key::W, true}};
    ASSERT_TRUE(app->import_image(picture()));
    // Path and tool are copied, and the editor is fetched again for each row, since a key that got
    // through could close or replace it and leave an old pointer dangling.
    const fs::path open_path = app->open_editor()->path;
    const editor::Tool tool = app->open_editor()->tool;
    app->command_sender().send(AppCommand::NewImage);
    frame();
    ASSERT_TRUE(app->new_image_dialog_open);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Ctrl is set before the key goes down, so both arrive in one frame. The frame after the
        // release lets the next row start with no key held.
        headless.io().KeyCtrl = row.ctrl;
        headless.set_key(row.key, true);
        frame();
        headless.set_key(row.key, false);
        headless.io().KeyCtrl = false;
        frame();
        editor::Editor* e = app->open_editor();
        ASSERT_TRUE(e) << "the picture stays open";
        EXPECT_EQ(e->path, open_path);
        EXPECT_EQ(e->tool, tool);
        EXPECT_TRUE(fs::exists(open_path));
        EXPECT_TRUE(app->new_image_dialog_open);
    }
}

}  // namespace
}  // namespace kivo::app
