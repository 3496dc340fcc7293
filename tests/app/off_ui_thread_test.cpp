// The slow halves of storing a capture and of opening a picture file run on
// workers: a capture's clipboard copy (a PNG of the whole picture), a library
// picture's (its file decoded, then encoded) and the decoding of a file
// handed to the program. Each is held here at a gate: the
// UI thread goes on with its frames meanwhile, and what it shows once the
// work is let through is what it showed when it did the work itself.

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <thread>

#include "notices/toast.hpp"
#include "core/channel.hpp"
#include "editor/save.hpp"
#include "editor/save_worker.hpp"
#include "library/naming.hpp"
#include "fake_shell.hpp"
#include "test_support/files.hpp"
#include "test_support/process.hpp"

namespace kivo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void write_bytes(const fs::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

RgbaImage picture_of(std::uint32_t width, std::uint32_t height, std::uint8_t shade) {
    RgbaImage p = RgbaImage::filled(width, height, 0xFF336699);
    for (std::uint32_t y = 0; y < p.height; ++y)
        for (std::uint32_t x = 0; x < p.width; ++x) p.at(x, y)[0] = std::uint8_t(x * 7 + y * 3 + shade);
    return p;
}

// Work on a worker waits here until the test lets it through (or, when it was
// called on the UI thread, until a timeout, so that the test fails instead of
// hanging). It notes which thread called it.
class Gate {
public:
    Gate() {
        auto [go, wait] = channel<int>();
        go_ = std::move(go);
        wait_ = std::move(wait);
    }
    void pass() {
        {
            std::lock_guard lock(mutex_);
            callers_.push_back(std::this_thread::get_id());
        }
        // Opens on its signal alone; the time-out only keeps a failed test
        // from hanging, and is long so that a busy machine never opens it.
        (void)wait_.recv_timeout(120s);
    }
    void let_through(int count = 1) {
        for (int i = 0; i < count; ++i) go_.send(1);
    }
    std::vector<std::thread::id> callers() {
        std::lock_guard lock(mutex_);
        return callers_;
    }

private:
    Sender<int> go_;
    Receiver<int> wait_;
    std::mutex mutex_;
    std::vector<std::thread::id> callers_;
};

class OffUiThreadTest : public ::testing::Test, public testing::AppFixture {
protected:
    OffUiThreadTest() {
        app->settings.copy_after_capture = true;
        app->settings.open_editor_after_capture = true;
        app->services.copy_image = [this](const RgbaImage& picture) -> Result<void> {
            copy_gate->pass();
            if (refuse_picture) return fail("the clipboard is busy");
            std::lock_guard lock(copied_mutex);
            copied.push_back(picture);
            return {};
        };
    }
    ~OffUiThreadTest() override {
        copy_gate->let_through(8);
        read_gate->let_through(8);
        save_gate->let_through(8);
    }

    std::string notice() const { return app->toast ? app->toast->text : ""; }
    std::size_t copies() {
        std::lock_guard lock(copied_mutex);
        return copied.size();
    }
    void hold_file_reading() {
        app->services.read_picture_file = [gate = read_gate](const fs::path& path) {
            gate->pass();
            return decode_image_file(path);
        };
    }
    // The first save of a new picture waits at the save gate before writing.
    void hold_first_saves() {
        app->services.start_first_save = [gate = save_gate](editor::Editor& e, Waker wake) {
            auto [reply, replies] = channel<Result<void>>();
            editor::SaveJob job{std::move(reply), e.path,      e.annotations, e.picture, std::move(wake),
                                e.effects,        e.next_step, e.base_changed};
            e.base_changed = false;
            e.dirty = false;
            auto worker = spawn("held save", [gate, job = std::move(job)]() mutable {
                gate->pass();
                editor::editor_worker(std::move(job));
            });
            e.save_job = editor::RunningSave{std::move(worker), std::move(replies), false};
        };
    }
    fs::path write_png(const std::string& name, const RgbaImage& picture) {
        const fs::path path = folder.path() / name;
        auto bytes = encode_png(picture);
        write_bytes(path, *bytes);
        return path;
    }

    std::shared_ptr<Gate> copy_gate = std::make_shared<Gate>();
    std::shared_ptr<Gate> read_gate = std::make_shared<Gate>();
    std::shared_ptr<Gate> save_gate = std::make_shared<Gate>();
    std::mutex copied_mutex;
    std::vector<RgbaImage> copied;
    bool refuse_picture = false;
};

TEST_F(OffUiThreadTest, ACaptureOpensWhileItsClipboardCopyIsHeldAndSaysCopiedOnceTaken) {
    const RgbaImage picture = picture_of(97, 61, 0);
    app->finish_capture(headless.gui(), picture);
    ASSERT_TRUE(app->open_editor()) << notice();
    EXPECT_EQ(notice(), "Captured") << "nothing is copied yet";
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(notice(), "Captured");
    EXPECT_EQ(copies(), 0u);

    copy_gate->let_through();
    ASSERT_TRUE(frames_until([&] { return notice() == "Captured and copied"; })) << notice();
    ASSERT_EQ(copies(), 1u);
    EXPECT_TRUE(copied[0] == picture) << "the clipboard has the captured picture";
    const auto callers = copy_gate->callers();
    ASSERT_EQ(callers.size(), 1u);
    EXPECT_NE(callers[0], std::this_thread::get_id()) << "the copy ran on the UI thread";
}

// A refused copy leaves "Captured"; a notice set while the copy ran is newer
// than the capture's, and stays.
TEST_F(OffUiThreadTest, TheNoticeSaysCopiedOnlyWhenTheClipboardTookThePictureAndNothingNewerWasSaid) {
    struct Case {
        const char* what;
        bool refuse;
        const char* said_meanwhile;
        const char* want;
    };
    const Case cases[] = {
        {"taken", false, nullptr, "Captured and copied"},
        {"refused", true, nullptr, "Captured"},
        {"taken, with a newer notice", false, "Element pasted", "Element pasted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        refuse_picture = c.refuse;
        const std::size_t before = copy_gate->callers().size();
        app->finish_capture(headless.gui(), picture_of(31, 17, 9));
        if (c.said_meanwhile) app->set_status(c.said_meanwhile);
        copy_gate->let_through();
        ASSERT_TRUE(frames_until([&] { return copy_gate->callers().size() > before && !app->clipboard_copy; }));
        EXPECT_EQ(notice(), c.want);
    }
}

// Two captures in a row while the first copy is held: both are copied, the
// first before the second, so the clipboard ends with the newest.
TEST_F(OffUiThreadTest, CopiesOfCapturesInARowReachTheClipboardInTheirOrder) {
    const RgbaImage first = picture_of(40, 30, 1), second = picture_of(40, 30, 2);
    app->finish_capture(headless.gui(), first);
    frame();
    app->finish_capture(headless.gui(), second);
    frame();
    EXPECT_EQ(copies(), 0u);
    copy_gate->let_through(2);
    ASSERT_TRUE(frames_until([&] { return notice() == "Captured and copied"; })) << notice();
    ASSERT_EQ(copies(), 2u);
    EXPECT_TRUE(copied[0] == first);
    EXPECT_TRUE(copied[1] == second);
}

TEST_F(OffUiThreadTest, AFileHandedToTheProgramIsDecodedOffTheUiThreadThenStoredAndOpened) {
    hold_file_reading();
    const RgbaImage picture = picture_of(53, 29, 5);
    const fs::path file = write_png("handed.png", picture);
    app->open_picture_file(file);
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_FALSE(app->open_editor()) << "nothing opens before the picture is read";
    EXPECT_FALSE(notice_failed()) << notice();

    read_gate->let_through();
    ASSERT_TRUE(frames_until([&] { return app->open_editor() && !app->open_editor()->save_job; })) << notice();
    const editor::Editor* e = app->open_editor();
    EXPECT_TRUE(*e->picture == picture);
    EXPECT_EQ(e->path.parent_path(), app->settings.save_dir) << "stored as a new capture";
    EXPECT_GT(fs::file_size(e->path), 0u);
    const auto callers = read_gate->callers();
    ASSERT_EQ(callers.size(), 1u);
    EXPECT_NE(callers[0], std::this_thread::get_id()) << "the file was decoded on the UI thread";
}

// Copying a library picture reads its file and puts it on the clipboard on
// the clipboard copy's worker: frames go on meanwhile under "Copying the
// image…", and the notice says what came of it once it is done, a file that
// does not decode named as it always was.
TEST_F(OffUiThreadTest, ALibraryPictureIsReadAndCopiedOffTheUiThread) {
    hold_file_reading();
    const RgbaImage picture = picture_of(41, 23, 3);
    const fs::path file = write_png("Kivo tile.png", picture);
    app->copy_selection({library::LibraryItem{file, "Kivo tile.png", 0, library::ItemKind::Image}});
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(notice(), "Copying the image\u2026");
    EXPECT_EQ(copies(), 0u);

    read_gate->let_through();
    copy_gate->let_through();
    ASSERT_TRUE(frames_until([&] { return notice() == "Copied the image"; })) << notice();
    ASSERT_EQ(copies(), 1u);
    EXPECT_TRUE(copied[0] == picture) << "the clipboard has the library's picture";
    for (const auto& callers : {read_gate->callers(), copy_gate->callers()}) {
        ASSERT_EQ(callers.size(), 1u);
        EXPECT_NE(callers[0], std::this_thread::get_id()) << "the copy's work ran on the UI thread";
    }

    const fs::path damaged = folder.path() / "Kivo damaged.png";
    const std::uint8_t text[] = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
    write_bytes(damaged, text);
    const std::string failure = "Couldn't copy the image: " + decode_image_file(damaged).error().full();
    app->copy_selection({library::LibraryItem{damaged, "Kivo damaged.png", 0, library::ItemKind::Image}});
    read_gate->let_through();
    ASSERT_TRUE(frames_until([&] { return notice() == failure; })) << notice();
    EXPECT_TRUE(notice_failed());
    EXPECT_EQ(copies(), 1u);
}

// A library picture whose marks hold a picture of their own is read, marks
// and all, on a worker: the call returns with nothing open and the progress
// in the notice, which stays while frames go on, and the picture opens with
// its marks in a frame after.
TEST_F(OffUiThreadTest, ALibraryPictureWithPictureMarksIsReadOffTheUiThreadWithItsProgressShown) {
    const fs::path path = app->settings.save_dir / "heavy.png";
    editor::model::Annotation pasted;
    pasted.kind.v = editor::model::Kind::Image{{4, 3}, 40, 30, std::make_shared<const RgbaImage>(picture_of(40, 30, 9))};
    const std::vector<editor::model::Annotation> marks{pasted};
    ASSERT_TRUE(editor::save_edit(path, picture_of(64, 48, 1), marks, editor::plain_effects(), 1, true));
    app->refresh_library();

    app->services.read_library_picture = [gate = read_gate, read = app->services.read_library_picture](const fs::path& p) {
        gate->pass();
        return read(p);
    };
    app->open_library_picture(path);
    EXPECT_FALSE(app->open_editor()) << "the picture was read on the UI thread";
    for (int i = 0; i < 3; ++i) {
        clock->advance(std::chrono::seconds(5));
        frame();
    }
    EXPECT_FALSE(app->open_editor());
    EXPECT_EQ(notice(), "Opening heavy.png\u2026") << "the progress stays while the picture is read";

    read_gate->let_through();
    ASSERT_TRUE(frames_until([&] { return app->open_editor() != nullptr; })) << notice();
    EXPECT_EQ(app->open_editor()->path, path);
    EXPECT_EQ(app->open_editor()->annotations, marks);
    EXPECT_EQ(notice(), "") << "the progress is over once the picture is open";
    EXPECT_TRUE(app->picture_openings.empty());
    const auto callers = read_gate->callers();
    ASSERT_EQ(callers.size(), 1u);
    EXPECT_NE(callers[0], std::this_thread::get_id()) << "the picture was read on the UI thread";
}

// Files handed over together open in their order, one after another; one
// that is no picture is told and the next still opens.
TEST_F(OffUiThreadTest, FilesHandedOverTogetherOpenInTheirOrderPastOneThatFails) {
    const fs::path a = write_png("a.png", picture_of(20, 10, 1));
    const fs::path bad = folder.path() / "notes.png";
    const std::uint8_t text[] = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
    write_bytes(bad, text);
    const fs::path b = write_png("b.png", picture_of(21, 11, 2));
    app->open_picture_file(a);
    app->open_picture_file(bad);
    ASSERT_TRUE(frames_until([&] { return notice().starts_with("Cannot open notes.png: "); })) << notice();
    app->open_picture_file(b);
    ASSERT_TRUE(frames_until([&] {
        const editor::Editor* e = app->open_editor();
        return e && e->picture->width == 21 && !e->save_job;
    })) << notice();
    std::size_t stored = 0;
    for (const auto& entry : fs::directory_iterator(app->settings.save_dir)) stored += entry.path().extension() == ".png";
    EXPECT_EQ(stored, 2u) << "a.png and b.png, each a new capture";
    EXPECT_TRUE(app->files_to_open.empty());
}

// The file, its original and its project, as bytes.
std::vector<std::vector<std::uint8_t>> saved_files(const fs::path& path) {
    const auto companions = library::companion_paths(path);
    return {test_support::read_bytes(path), test_support::read_bytes(companions.original),
            test_support::read_bytes(companions.project)};
}

// A capture set not to open is written by the save worker too: the window
// goes on while that save is held, and the files are those a save on the UI
// thread writes.
TEST_F(OffUiThreadTest, ACaptureNotOpenedIsWrittenOnTheSaveWorker) {
    app->settings.copy_after_capture = false;
    app->settings.open_editor_after_capture = false;
    app->settings.focus_after_capture = false;
    hold_first_saves();
    const RgbaImage picture = picture_of(97, 61, 3);
    app->finish_capture(headless.gui(), picture);
    EXPECT_FALSE(app->open_editor());
    EXPECT_EQ(notice(), "Captured");
    ASSERT_EQ(app->unopened_saves.size(), 1u) << "the save runs on the worker";
    const fs::path path = app->unopened_saves[0].path;
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_FALSE(fs::exists(path)) << "nothing stands under the name while the save is held";

    save_gate->let_through();
    ASSERT_TRUE(frames_until([&] { return app->unopened_saves.empty(); }));
    EXPECT_EQ(notice(), "Captured");
    const test_support::TempDir other;
    editor::Editor reference(other.path() / path.filename(), picture, std::nullopt, false);
    ASSERT_TRUE(reference.save());
    const auto got = saved_files(path), want = saved_files(reference.path);
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_FALSE(want[i].empty()) << "file " << i;
        EXPECT_TRUE(got[i] == want[i]) << "file " << i << " differs";
    }
}

// Its save fails (the companions' folder is a file): the notice says the
// capture could not be saved, and the folder is left as a failed save on the
// UI thread of the same picture leaves it (its name given back if nothing
// was written under it).
TEST_F(OffUiThreadTest, ACaptureNotOpenedWhoseSaveFailsIsToldAsWhenSavedAtOnce) {
    app->settings.copy_after_capture = false;
    app->settings.open_editor_after_capture = false;
    app->settings.focus_after_capture = false;
    const RgbaImage picture = picture_of(20, 10, 0);
    const auto block = [](const fs::path& folder) {
        fs::create_directories(folder);
        std::ofstream(folder / ".kivo") << "a file where the companions' folder should be";
    };
    const auto listing = [](const fs::path& folder) {
        std::vector<std::uintmax_t> sizes;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".png") sizes.push_back(entry.file_size());
        return sizes;
    };
    block(app->settings.save_dir);
    app->finish_capture(headless.gui(), picture);
    ASSERT_TRUE(frames_until([&] { return app->unopened_saves.empty(); }));
    EXPECT_EQ(notice().rfind("Could not save capture: ", 0), 0u) << notice();

    const test_support::TempDir other;
    block(other.path());
    const fs::path reference_path = library::unique_capture_path(other.path(), "png");
    editor::Editor reference(reference_path, picture, std::nullopt, false);
    ASSERT_FALSE(reference.save());
    library::release_reservation(reference_path);
    EXPECT_EQ(listing(app->settings.save_dir), listing(other.path()));
}

}  // namespace
}  // namespace kivo::app
