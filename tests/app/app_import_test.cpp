// Pasted and dropped picture files are read on the import worker while the
// window's frames go on, one picture at a time with a progress notice; a list
// over the budget or with a damaged picture adds nothing and says why.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "fake_shell.hpp"
#include "library/naming.hpp"
#include "test_support/png_header.hpp"
#include "test_support/process.hpp"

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
    std::size_t pasted_marks() {
        editor::Editor* e = app->open_editor();
        if (!e) return 0;
        return static_cast<std::size_t>(std::ranges::count_if(e->annotations, [](const editor::Annotation& a) {
            return a.kind.get<editor::model::Kind::Image>() != nullptr;
        }));
    }
};

// How a list reaches the program.
enum class Way { CtrlVInTheLibrary, DropOnTheLibrary, CtrlVInTheEditor, DropOnTheEditor };

struct WayCase {
    const char* name;
    Way way;
};

constexpr WayCase kWays[] = {
    {"Ctrl+V in the library", Way::CtrlVInTheLibrary},
    {"dropped on the library", Way::DropOnTheLibrary},
    {"Ctrl+V in the editor", Way::CtrlVInTheEditor},
    {"dropped on the open picture", Way::DropOnTheEditor},
};

class AppImportWays : public AppImportTest {
protected:
    void hand_over(Way way, const std::vector<fs::path>& files) {
        if (into_editor(way))
            open_editor_on(RgbaImage::filled(400, 300));
        else
            app->open_item = open::Nothing{};  // the library's own Ctrl+V is there only then
        if (way == Way::CtrlVInTheLibrary || way == Way::CtrlVInTheEditor) {
            clipboard_files = files;
            press_ctrl_v();
        } else {
            host.dropped = files;
            frame();
            host.dropped.clear();
        }
    }
    static bool into_editor(Way way) { return way == Way::CtrlVInTheEditor || way == Way::DropOnTheEditor; }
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
        ASSERT_TRUE(frames_until([&] { return decode_gate->holding(passed + 1) && notice() == "Importing 2 of 3\u2026"; }))
            << notice();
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
        const bool pasted = c.way == Way::CtrlVInTheLibrary || c.way == Way::CtrlVInTheEditor;
        EXPECT_EQ(notice().rfind(pasted ? "Cannot paste: reading huge.png: " : "Cannot open: reading huge.png: ", 0), 0u)
            << notice();
        EXPECT_NE(notice().find("the pasted pictures may take at most 1024 MiB together"), std::string::npos) << notice();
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
