// Pasted and dropped picture files are read on the import worker while the
// window's frames go on, one picture at a time with a progress notice; a list
// over the budget or with a damaged picture adds nothing and says why. Pasted
// into a guide step's picture being marked up, they arrive the same way.

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "editor/editor_fixtures.hpp"
#include "fake_shell.hpp"
#include "guide/guide_fixtures.hpp"
#include "library/naming.hpp"
#include "test_support/log_capture.hpp"
#include "test_support/png_header.hpp"
#include "test_support/process.hpp"
#include "top_bar_clicks.hpp"

namespace kivo::app {
namespace {

namespace fs = std::filesystem;

class AppImportTest : public ::testing::Test, public testing::AppFixture {
protected:
    fs::path save_dir() const { return folder.path() / "Kivo"; }
    std::size_t pictures_in_library() const {
        std::size_t n = 0;
        for (const auto& entry : fs::directory_iterator(save_dir())) n += entry.path().extension() == ".png";
        return n;
    }
    std::string notice() const { return app->toast ? app->toast->text : ""; }

    // A PNG file of `side`² pixels; declaring `declared`² when given.
    fs::path picture_file(const std::string& name, std::uint32_t side, std::uint32_t declared = 0) {
        auto png = encode_png(RgbaImage::filled(side, side, 0xFF3366CCu));
        EXPECT_TRUE(png);
        std::vector<std::uint8_t> bytes = png ? *png : std::vector<std::uint8_t>{};
        if (declared) bytes = test_support::with_declared_size(bytes, declared, declared);
        const fs::path path = folder.path() / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::vector<fs::path> three_pictures() {
        return {picture_file("a.png", 30), picture_file("b.png", 40), picture_file("c.png", 50)};
    }

    // Frames until `ready`, as the window runs while the worker reads.
    template <typename Fn>
    bool frames_until(Fn ready) {
        return test_support::wait_until([&] {
            frame();
            return ready();
        });
    }
    void press_ctrl_v() {
        headless.io().KeyCtrl = true;
        headless.set_key(shell::Key::V, true);
        frame();
        headless.set_key(shell::Key::V, false);
        headless.io().KeyCtrl = false;
    }
    void open_editor_on(RgbaImage picture) { ASSERT_TRUE(app->import_image(std::move(picture))); }
    // A guide open with its first step's picture being marked up; that
    // picture editor's own clipboard holds a picture of 7×7 pixels.
    void open_guide_picture_edit() {
        auto guide = std::make_unique<guide::editor::GuideEditor>(Waker(), folder.path() / "guide.html",
                                                                  guide::test::three_step_guide());
        step_clipboard->bitmap = RgbaImage::filled(7, 7, 0xFF00FF00u);
        ASSERT_TRUE(guide->start_picture_edit(0, step_clipboard));
        app->open_item = open::GuideEditor{std::move(guide)};
    }
    // The picture being marked up: the step's, else the open one.
    editor::Editor* marked_up() {
        if (auto* item = std::get_if<open::GuideEditor>(&app->open_item))
            return item->editor->picture_edit ? item->editor->picture_edit->editor.get() : nullptr;
        return app->open_editor();
    }
    std::vector<const editor::model::Kind::Image*> pasted_pictures() {
        std::vector<const editor::model::Kind::Image*> found;
        if (editor::Editor* e = marked_up())
            for (const editor::Annotation& a : e->annotations)
                if (const auto* image = a.kind.get<editor::model::Kind::Image>()) found.push_back(image);
        return found;
    }
    std::size_t pasted_marks() { return pasted_pictures().size(); }

    std::shared_ptr<editor::testing::FakeClipboard> step_clipboard = std::make_shared<editor::testing::FakeClipboard>();
};

// How a list reaches the program.
enum class Way {
    CtrlVInTheLibrary,
    DropOnTheLibrary,
    CtrlVInTheEditor,
    PasteButtonOfTheEditor,
    DropOnTheEditor,
    CtrlVInAGuideStepPicture,
    PasteButtonOfAGuideStepPicture,
};

struct WayCase {
    const char* name;
    Way way;
};

constexpr WayCase kWays[] = {
    {"Ctrl+V in the library", Way::CtrlVInTheLibrary},
    {"dropped on the library", Way::DropOnTheLibrary},
    {"Ctrl+V in the editor", Way::CtrlVInTheEditor},
    {"dropped on the open picture", Way::DropOnTheEditor},
    {"Ctrl+V in a guide step's picture being marked up", Way::CtrlVInAGuideStepPicture},
    {"the editor's Paste button", Way::PasteButtonOfTheEditor},
    {"the Paste button over a guide step's picture", Way::PasteButtonOfAGuideStepPicture},
};

class AppImportWays : public AppImportTest {
protected:
    void hand_over(Way way, const std::vector<fs::path>& files) {
        if (into_guide_step(way)) open_guide_picture_edit();
        else if (into_editor(way)) open_editor_on(RgbaImage::filled(400, 300));
        else app->open_item = open::Nothing{};  // the library's own Ctrl+V is there only then
        if (by_button(way)) {
            clipboard_files = files;
            ASSERT_TRUE(
                testing::click_top_bar_button(*this, U"Paste an image from the clipboard onto the canvas (Ctrl+V)"));
        } else if (pasted(way)) {
            clipboard_files = files;
            press_ctrl_v();
        } else {
            host.dropped = files;
            frame();
            host.dropped.clear();
        }
    }
    static bool into_guide_step(Way way) {
        return way == Way::CtrlVInAGuideStepPicture || way == Way::PasteButtonOfAGuideStepPicture;
    }
    static bool by_button(Way way) {
        return way == Way::PasteButtonOfTheEditor || way == Way::PasteButtonOfAGuideStepPicture;
    }
    static bool into_editor(Way way) { return way != Way::CtrlVInTheLibrary && way != Way::DropOnTheLibrary; }
    static bool pasted(Way way) { return way != Way::DropOnTheLibrary && way != Way::DropOnTheEditor; }
    // What has been added: new library pictures, or pictures in the open one.
    std::size_t added(Way way) { return into_editor(way) ? pasted_marks() : pictures_in_library(); }
};

TEST_F(AppImportWays, PicturesAreReadOneByOneWhileFramesRunAndAddedWhenAllAreIn) {
    for (const WayCase& c : kWays) {
        SCOPED_TRACE(c.name);
        const std::size_t before = into_editor(c.way) ? 0 : pictures_in_library();
        decode_gate->shut();
        const std::size_t passed = decode_gate->passed();
        hand_over(c.way, three_pictures());

        // The frame returned while the first picture is held at the decoder.
        ASSERT_TRUE(frames_until([&] { return decode_gate->holding(passed); }));
        frame();
        EXPECT_EQ(notice(), "Importing 1 of 3\u2026");
        decode_gate->let_through(1);
        ASSERT_TRUE(frames_until([&] {
            return decode_gate->holding(passed + 1) && notice() == "Importing 2 of 3\u2026";
        })) << notice();
        EXPECT_EQ(added(c.way), into_editor(c.way) ? 0u : before) << "nothing is added before the list is complete";

        decode_gate->open();
        ASSERT_TRUE(frames_until([&] { return !app->picture_import; }));
        EXPECT_EQ(added(c.way), into_editor(c.way) ? 3u : before + 3);
        EXPECT_EQ(notice(), into_editor(c.way) ? "3 images pasted \u2014 drag to move, pull a corner to resize"
                                               : "3 images added to the library");
    }
}

TEST_F(AppImportWays, AListOverTheBudgetIsRefusedWholeBeforeAnythingIsDecoded) {
    for (const WayCase& c : kWays) {
        SCOPED_TRACE(c.name);
        const std::size_t before = into_editor(c.way) ? 0 : pictures_in_library();
        // The gate stays shut: the refusal comes from the headers alone.
        decode_gate->shut();
        hand_over(c.way, {picture_file("small.png", 20), picture_file("huge.png", 1, 16384)});
        ASSERT_TRUE(frames_until([&] { return !app->picture_import; }));
        const char* refusal = pasted(c.way) ? "Cannot paste: reading huge.png: " : "Cannot open: reading huge.png: ";
        EXPECT_EQ(notice().rfind(refusal, 0), 0u) << notice();
        EXPECT_NE(notice().find("the pasted pictures may take at most 1024 MiB together"), std::string::npos)
            << notice();
        EXPECT_EQ(added(c.way), into_editor(c.way) ? 0u : before);
        decode_gate->open();
    }
}

TEST_F(AppImportWays, ADamagedPictureLateInTheListAddsNoneOfIt) {
    for (const WayCase& c : kWays) {
        SCOPED_TRACE(c.name);
        const std::size_t before = into_editor(c.way) ? 0 : pictures_in_library();
        // The second file's header declares more pixels than its data holds.
        hand_over(c.way, {picture_file("good.png", 20), picture_file("cut.png", 1, 200)});
        ASSERT_TRUE(frames_until([&] { return !app->picture_import; }));
        EXPECT_NE(notice().find(": reading cut.png: decoding the PNG picture"), std::string::npos) << notice();
        EXPECT_EQ(added(c.way), into_editor(c.way) ? 0u : before);
    }
}

TEST_F(AppImportTest, TheClipboardsOwnPictureIsPastedWhenNoFileIsCopied) {
    press_ctrl_v();
    ASSERT_TRUE(frames_until([&] { return !app->picture_import; }));
    EXPECT_EQ(notice(), "No image on the clipboard");

    // Into the library: stored with its companions and opened as saved.
    clipboard = RgbaImage::filled(30, 20, 0xFF0000FFu);
    press_ctrl_v();
    ASSERT_TRUE(frames_until([&] { return !app->picture_import; }));
    ASSERT_EQ(pictures_in_library(), 1u);
    editor::Editor* e = app->open_editor();
    ASSERT_TRUE(e);
    EXPECT_TRUE(fs::exists(library::companion_paths(e->path).original));
    EXPECT_TRUE(fs::exists(library::companion_paths(e->path).project));
    EXPECT_EQ(e->picture->width, 30u);
    EXPECT_FALSE(e->dirty || e->base_changed);
    EXPECT_FALSE(app->toast) << "the progress notice is gone once the picture is open";

    open_editor_on(RgbaImage::filled(400, 300));
    press_ctrl_v();
    ASSERT_TRUE(frames_until([&] { return !app->picture_import; }));
    EXPECT_EQ(pasted_marks(), 1u);
    EXPECT_EQ(notice(), "Image pasted \u2014 drag to move, pull the corner to resize");
}

// A large clipboard picture arrives in pieces for many seconds: the status
// line says how far it has come while frames go on.
TEST_F(AppImportTest, AClipboardPictureArrivingInPiecesShowsHowFarItHasCome) {
    clipboard = RgbaImage::filled(30, 20, 0xFF0000FFu);
    app->services.import_sources.clipboard_bitmap = [this, gate = decode_gate](const auto& received, const auto&) {
        received(std::size_t(3) << 20);
        gate->pass();
        return Result<std::optional<RgbaImage>>(clipboard);
    };
    decode_gate->shut();
    press_ctrl_v();
    EXPECT_TRUE(frames_until([&] { return notice() == "Receiving the picture\u2026 3 MB"; })) << notice();
    decode_gate->open();
    ASSERT_TRUE(frames_until([&] { return !app->picture_import; }));
    EXPECT_EQ(pictures_in_library(), 1u);
}

TEST_F(AppImportTest, ClosingThePictureBeingPastedIntoCancelsThePaste) {
    open_editor_on(RgbaImage::filled(400, 300));
    const fs::path first = app->open_editor()->path;
    decode_gate->shut();
    clipboard_files = three_pictures();
    press_ctrl_v();
    ASSERT_TRUE(frames_until([&] { return decode_gate->holding(0); }));

    // Another picture is opened while the first one's paste is being read.
    open_editor_on(RgbaImage::filled(200, 100));
    frame();
    EXPECT_FALSE(app->picture_import);
    EXPECT_EQ(notice(), "Paste cancelled: the picture it was for was closed");
    decode_gate->open();
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(pasted_marks(), 0u) << "the other picture gets nothing";
    EXPECT_NE(app->open_editor()->path, first);
}

// The clipboard is read on the import worker, never in a frame: the picture
// lands in the step's picture once the import's messages are taken, and the
// picture editor's own clipboard is not asked.
TEST_F(AppImportTest, APictureIsPastedIntoAGuideStepsPictureByTheImportWorker) {
    open_guide_picture_edit();
    frame();
    clipboard = RgbaImage::filled(30, 20, 0xFF0000FFu);
    press_ctrl_v();
    EXPECT_TRUE(app->picture_import) << "the paste is being read";
    EXPECT_EQ(pasted_marks(), 0u) << "nothing arrives within the frame of Ctrl+V";

    ASSERT_TRUE(frames_until([&] { return !app->picture_import; }));
    const auto pictures = pasted_pictures();
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0]->img->width, 30u) << "the clipboard's picture, as the import worker read it";
    EXPECT_EQ(notice(), "Image pasted \u2014 drag to move, pull the corner to resize");
    EXPECT_GT(clipboard_reads.load(), 0);
    EXPECT_EQ(clipboard_reads_on_ui_thread.load(), 0);

    // Nothing on the clipboard: said, and nothing added.
    clipboard.reset();
    press_ctrl_v();
    ASSERT_TRUE(frames_until([&] { return !app->picture_import; }));
    EXPECT_EQ(notice(), "No image on the clipboard");
    EXPECT_EQ(pasted_marks(), 1u);
}

// A mark copied in the step's picture pastes back as a mark while the
// clipboard holds its picture, and as a picture once another picture took
// its place. The clipboard is read by the import worker only (the picture
// editor's clipboard cannot be read): an owner that never answers would
// otherwise hold the window.
TEST_F(AppImportTest, AMarkCopiedInAGuideStepsPicturePastesAsAMark) {
    open_guide_picture_edit();
    editor::Editor& picture = *marked_up();
    picture.annotations.push_back(editor::testing::rect({4, 4}, {20, 20}));
    picture.selected = 0;
    picture.set_tool(editor::Tool::Select);
    frame();
    press(shell::Key::C, {.ctrl = true});
    ASSERT_TRUE(frames_until([&] { return !picture.element_copy; })) << "the copy's worker never ended";
    clipboard = step_clipboard->bitmap;  // the desktop's clipboard holds what the copy put there
    const auto paste = [&] {
        press_ctrl_v();
        ASSERT_TRUE(frames_until([&] { return !app->picture_import; }));
    };

    paste();
    EXPECT_EQ(notice(), "Element pasted");
    ASSERT_EQ(picture.annotations.size(), 2u);
    EXPECT_TRUE(picture.annotations[1].kind.get<editor::model::Kind::Rect>());
    EXPECT_EQ(clipboard_reads_on_ui_thread.load(), 0);

    clipboard = RgbaImage::filled(30, 20, 0xFF0000FFu);  // another program copied a picture
    paste();
    EXPECT_EQ(notice(), "Image pasted \u2014 drag to move, pull the corner to resize");
    EXPECT_EQ(picture.annotations.size(), 3u);
    EXPECT_EQ(pasted_marks(), 1u);
    EXPECT_FALSE(picture.copied) << "the copy is forgotten";
}

// A mark whose copy put no picture on the clipboard (a blur wholly outside
// the picture) pastes at Ctrl+V without the clipboard being read at all,
// while nobody has copied since; once another program has, Ctrl+V pastes
// what it copied.
TEST_F(AppImportTest, AMarkThatLeftTheClipboardAsItWasPastesWithoutARead) {
    open_guide_picture_edit();
    editor::Editor& picture = *marked_up();
    picture.annotations.push_back(
        editor::testing::blur({picture.picture->width + 10.0f, 4}, {picture.picture->width + 40.0f, 30}));
    picture.selected = 0;
    picture.set_tool(editor::Tool::Select);
    frame();
    press(shell::Key::C, {.ctrl = true});
    EXPECT_EQ(notice(), "Element copied — paste to duplicate it");
    press_ctrl_v();
    // Once the copy's worker has learnt that it left the clipboard as it was.
    ASSERT_TRUE(frames_until([&] { return notice() == "Element pasted"; })) << notice();
    EXPECT_FALSE(app->picture_import) << "the clipboard is being read";
    EXPECT_EQ(picture.annotations.size(), 2u);
    EXPECT_EQ(clipboard_reads.load(), 0);

    clipboard = RgbaImage::filled(30, 20, 0xFF0000FFu);
    step_clipboard->other_program_copies(clipboard);
    press_ctrl_v();
    ASSERT_TRUE(frames_until([&] { return !app->picture_import; }));
    EXPECT_EQ(notice(), "Image pasted — drag to move, pull the corner to resize");
    EXPECT_EQ(pasted_marks(), 1u);
    EXPECT_FALSE(picture.copied);
}

// A picture the clipboard offers that cannot be taken: the notice says why,
// as an error, and nothing is added.
TEST_F(AppImportTest, ARefusedClipboardPictureSaysWhyAndPastesNothing) {
    open_editor_on(RgbaImage::filled(100, 100));
    for (const char* why :
         {"Clipboard picture too large", "Clipboard picture damaged", "The clipboard offers too many formats"}) {
        SCOPED_TRACE(why);
        app->services.import_sources.clipboard_bitmap =
            [why](const auto&, const auto&) -> Result<std::optional<RgbaImage>> { return fail("{}", why); };
        press_ctrl_v();
        ASSERT_TRUE(frames_until([&] { return !app->picture_import; }));
        EXPECT_EQ(notice(), std::string("Cannot paste: ") + why);
        EXPECT_EQ(app->toast->kind, NoticeKind::Failure);
        EXPECT_EQ(pasted_marks(), 0u);
        EXPECT_TRUE(app->open_editor()->undo_stack.empty());
    }
}

// Leaving the step's picture (Done) while its paste is read drops the paste,
// and says so: the kept step is not changed behind the user's back, nor is
// the picture when it is opened again.
TEST_F(AppImportTest, LeavingAGuideStepsPictureWhileItsPasteIsReadCancelsThePaste) {
    open_guide_picture_edit();
    decode_gate->shut();
    clipboard_files = three_pictures();
    press_ctrl_v();
    ASSERT_TRUE(frames_until([&] { return decode_gate->holding(0); }));

    guide::editor::GuideEditor& guide = *std::get<open::GuideEditor>(app->open_item).editor;
    ASSERT_TRUE(guide.finish_picture_edit(true));
    ASSERT_TRUE(guide.start_picture_edit(0, step_clipboard));
    frame();
    EXPECT_FALSE(app->picture_import);
    EXPECT_EQ(notice(), "Paste cancelled: the picture it was for was closed");
    decode_gate->open();
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(pasted_marks(), 0u) << "the picture opened again gets nothing";
}

TEST_F(AppImportTest, QuitAddsThePicturesThatArriveInTime) {
    decode_gate->shut();
    clipboard_files = three_pictures();
    app->paste_from_clipboard_into_library();
    ASSERT_TRUE(frames_until([&] { return decode_gate->holding(0); }));
    // The worker goes on once the quit is waiting for it.
    std::thread opener([gate = decode_gate] { gate->open(); });
    app->quit(headless.gui());
    opener.join();
    EXPECT_EQ(exit_statuses, std::vector<int>{0});
    EXPECT_EQ(pictures_in_library(), 3u);
}

// The clipboard's owner never sends the picture it offered: quitting stops
// the read instead of waiting it out, and nothing is added. A quit that only
// gave up its wait would stop the read too, once its time was out: the log
// tells the two apart where the read's own flag would race the quit's return.
TEST_F(AppImportTest, QuitStopsAPasteStillWaitingForTheClipboardsOwner) {
    test_support::LogCapture log("kivo::app");
    std::atomic<bool> reading{false}, stopped{false};
    app->services.import_sources.clipboard_bitmap = [&](const auto&, const platform::TransferStop& stop) {
        reading = true;
        // Bounded only so that a read nobody stops lets the test end.
        pollfd fd{stop.fd(), POLLIN, 0};
        stopped = ::poll(&fd, 1, 60'000) > 0;
        return Result<std::optional<RgbaImage>>(std::nullopt);
    };
    app->paste_from_clipboard_into_library();
    ASSERT_TRUE(frames_until([&] { return reading.load(); }));
    app->quit(headless.gui());
    EXPECT_TRUE(stopped) << "the quit did not stop the clipboard read";
    EXPECT_EQ(log.text().find("quit before the pasted pictures were read"), std::string::npos)
        << "the quit waited out its time for the read instead of stopping it: " << log.text();
    EXPECT_EQ(exit_statuses, std::vector<int>{0});
    EXPECT_FALSE(app->picture_import);
    EXPECT_FALSE(fs::exists(save_dir()) && pictures_in_library() > 0);
}

TEST_F(AppImportTest, ASecondListWhileOneIsReadIsRefusedWithANotice) {
    decode_gate->shut();
    clipboard_files = three_pictures();
    app->paste_from_clipboard_into_library();
    ASSERT_TRUE(frames_until([&] { return decode_gate->holding(0); }));
    host.dropped = {picture_file("d.png", 10)};
    frame();
    host.dropped.clear();
    EXPECT_EQ(notice(), "Still importing the last pictures \u2014 try again when they are in");
    decode_gate->open();
    ASSERT_TRUE(frames_until([&] { return !app->picture_import; }));
    EXPECT_EQ(pictures_in_library(), 3u);
}

}  // namespace
}  // namespace kivo::app
