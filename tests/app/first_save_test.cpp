// A new capture, import or canvas opens at once while the save worker writes
// it: frames go on while that save is held, the files it writes are the ones
// a save on the UI thread writes, and a save that fails is told as any
// background save's failure, the picture kept open to be saved again.

#include <gtest/gtest.h>

#include <fstream>

#include "core/channel.hpp"
#include "core/thread.hpp"
#include "editor/save_worker.hpp"
#include "fake_shell.hpp"
#include "library/naming.hpp"
#include "notices/toast.hpp"
#include "shell/context_state.hpp"
#include "test_support/files.hpp"
#include "test_support/process.hpp"

namespace kivo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Not flat, so the encoders have something to do; odd sides on purpose.
RgbaImage test_picture() {
    RgbaImage p = RgbaImage::filled(97, 61, 0xFF336699);
    for (std::uint32_t y = 0; y < p.height; ++y)
        for (std::uint32_t x = 0; x < p.width; ++x) p.at(x, y)[0] = std::uint8_t(x * 7 + y * 3);
    return p;
}

struct Case {
    const char* what;
    std::function<void(App&, shell::Gui&)> make;
    // The picture the editor is made with, for the reference save.
    std::function<RgbaImage()> picture;
};

const Case kCases[] = {
    {"a capture", [](App& app, shell::Gui& gui) { app.finish_capture(gui, test_picture()); }, test_picture},
    {"an import", [](App& app, shell::Gui&) { ASSERT_TRUE(app.import_image(test_picture())); }, test_picture},
    {"a new canvas",
     [](App& app, shell::Gui&) {
         app.new_image_size = {33, 17};
         app.new_image_background = 2;  // dark
         app.new_blank_canvas();
     },
     [] { return RgbaImage::filled(33, 17, 0xFF201A18); }},
};

class FirstSaveTest : public ::testing::Test, public testing::AppFixture {
protected:
    FirstSaveTest() {
        app->settings.copy_after_capture = false;
        app->settings.open_editor_after_capture = true;
    }
    ~FirstSaveTest() override { release(); }

    // The first save waits for the test's word before writing anything.
    void hold_first_saves() {
        app->services.start_first_save = [this](editor::Editor& e, Waker wake) {
            auto [reply, replies] = channel<Result<void>>();
            editor::SaveJob job{std::move(reply), e.path,      e.annotations, e.picture, std::move(wake),
                                e.effects,        e.next_step, e.base_changed};
            e.base_changed = false;
            e.dirty = false;
            auto [go, wait] = channel<int>();
            gates.push_back(std::move(go));
            auto [ended, ends] = channel<int>();
            saves_ended.push_back(std::move(ends));
            auto worker = spawn("held_save", [wait = std::move(wait), job = std::move(job),
                                              ended = std::move(ended)]() mutable {
                (void)wait.recv();
                editor::editor_worker(std::move(job));
                ended.send(1);
            });
            e.save_job = editor::RunningSave{std::move(worker), std::move(replies), false};
        };
    }
    void release() {
        for (auto& go : gates) go.send(1);
        gates.clear();
    }
    // Frames until the open picture's save has ended.
    bool frames_until_saved() {
        return test_support::wait_until([&] {
            frame();
            const editor::Editor* e = app->open_editor();
            return e && !e->save_job;
        });
    }
    std::string notice() const { return app->toast ? app->toast->text : ""; }
    bool listed(const fs::path& path) const {
        for (const auto& item : app->library_state.items)
            if (item.path == path) return true;
        return false;
    }

    std::vector<Sender<int>> gates;
    // Told once a held save has answered and woken the frame loop.
    std::vector<Receiver<int>> saves_ended;
};

// The file, its original and its project, as bytes.
std::vector<std::vector<std::uint8_t>> saved_files(const fs::path& path) {
    const auto companions = library::companion_paths(path);
    return {test_support::read_bytes(path), test_support::read_bytes(companions.original),
            test_support::read_bytes(companions.project)};
}

TEST_F(FirstSaveTest, TheEditorOpensAtOnceAndFramesGoOnWhileTheSaveIsHeld) {
    hold_first_saves();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        c.make(*app, headless.gui());
        editor::Editor* e = app->open_editor();
        ASSERT_TRUE(e) << notice();
        const fs::path path = e->path;
        EXPECT_TRUE(e->save_job) << "the save runs on the worker";
        EXPECT_TRUE(library::holds_reservation(path)) << "the name is reserved";
        for (int i = 0; i < 3; ++i) frame();
        ASSERT_EQ(app->open_editor(), e);
        EXPECT_FALSE(fs::exists(path)) << "nothing stands under the name while the save is held";
        EXPECT_FALSE(listed(path)) << "no empty tile";
        EXPECT_FALSE(notice_failed()) << notice();

        release();
        ASSERT_TRUE(frames_until_saved());
        EXPECT_GT(fs::file_size(path), 0u);
        EXPECT_TRUE(listed(path)) << "its tile is in the library once written";
        EXPECT_FALSE(e->dirty || e->base_changed) << "saved: nothing left to write";
    }
}

// The frame that takes the finished save lists the picture after its library
// strip was drawn: it asks for the next frame, which draws the tile, so that
// nobody has to move the pointer to see it.
TEST_F(FirstSaveTest, TheFrameThatListsTheSavedPictureAsksForTheNextOne) {
    hold_first_saves();
    shell::detail::ContextState& state = *headless.gui().context().state();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        c.make(*app, headless.gui());
        ASSERT_TRUE(app->open_editor()) << notice();
        const fs::path path = app->open_editor()->path;
        for (int i = 0; i < 3; ++i) frame();

        release();
        ASSERT_TRUE(saves_ended.back().recv().has_value());
        {
            std::lock_guard lock(state.mutex);
            state.next_repaint.reset();  // the frame the save's wake asked for is this one
        }
        frame();
        ASSERT_TRUE(listed(path));
        std::lock_guard lock(state.mutex);
        EXPECT_TRUE(state.next_repaint && *state.next_repaint <= std::chrono::steady_clock::now())
            << "the listing changed after the strip was drawn, and no frame draws it";
    }
}

// What the worker writes is byte for byte what a save on the UI thread of the
// same picture in a file of the same name writes.
TEST_F(FirstSaveTest, TheSavedFilesAreThoseOfASaveOnTheUiThread) {
    app->settings.image_format = config::ImageFormat::Jpeg;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        c.make(*app, headless.gui());
        ASSERT_TRUE(app->open_editor()) << notice();
        ASSERT_TRUE(frames_until_saved());
        const fs::path path = app->open_editor()->path;

        const test_support::TempDir other;
        editor::Editor reference(other.path() / path.filename(), c.picture(), std::nullopt, false);
        ASSERT_TRUE(reference.save());
        const auto got = saved_files(path), want = saved_files(reference.path);
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_FALSE(want[i].empty()) << "file " << i;
            EXPECT_TRUE(got[i] == want[i]) << "file " << i << " differs";
        }
    }
}

// The companions' folder is a file: the worker's save fails. The notice says
// so as for any background save, the picture stays open and unsaved, and once
// the folder can be made the next try writes everything.
TEST_F(FirstSaveTest, AFailedSaveIsReportedAsASaveFailureAndTriedAgain) {
    fs::create_directories(folder.path() / "Kivo");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const fs::path blocker = folder.path() / "Kivo" / ".kivo";
        fs::remove_all(blocker);
        std::ofstream(blocker) << "a file where the companions' folder should be";
        c.make(*app, headless.gui());
        ASSERT_TRUE(app->open_editor()) << notice();
        ASSERT_TRUE(frames_until_saved());
        editor::Editor* e = app->open_editor();
        EXPECT_EQ(notice().rfind("Couldn't save: ", 0), 0u) << notice();
        EXPECT_TRUE(notice_failed());
        EXPECT_TRUE(e->dirty && e->base_changed) << "everything is written again next time";

        fs::remove(blocker);
        clock->advance(editor::kFirstRetry + 1s);
        frame();
        ASSERT_TRUE(e->save_job) << "tried again after its back-off";
        ASSERT_TRUE(frames_until_saved());
        EXPECT_FALSE(e->dirty);
        EXPECT_TRUE(fs::exists(library::companion_paths(e->path).original));
        EXPECT_TRUE(fs::exists(library::companion_paths(e->path).project));
    }
}

}  // namespace
}  // namespace kivo::app
