// A resize of the open picture runs on its worker: frames go on while it is
// held, it lands as one undo step with its notice, and closing the picture
// meanwhile waits for it and saves the resized picture.

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "core/image_codecs.hpp"
#include "editor/image_menus.hpp"
#include "editor/picture_gate.hpp"
#include "fake_shell.hpp"
#include "test_support/process.hpp"

namespace kivo::app {
namespace {

class PictureJobTest : public ::testing::Test, public testing::AppFixture {
protected:
    PictureJobTest() {
        app->services.start_picture_job = [this](editor::Editor& e, editor::PictureChange change, Waker) {
            editor::start_picture_job(e, gate.hold(std::move(change)), gate.waker());
        };
        EXPECT_TRUE(app->import_image(RgbaImage::filled(61, 40, 0xFF336699)));
        e = app->open_editor();
        EXPECT_TRUE(e);
        EXPECT_TRUE(test_support::wait_until([&] {
            frame();
            return !e->save_job;
        }));
    }
    ~PictureJobTest() override { gate.release(); }

    void ask_for_resize(float factor) { app->apply_menu_outcome({.picture_change = editor::resize_change(*e, factor)}); }
    std::string notice() const { return app->toast ? app->toast->text : ""; }
    // One frame with `key` going down (with Ctrl when asked), then one with it up.
    void press(shell::Key key, bool ctrl = false) {
        headless.io().KeyCtrl = ctrl;
        headless.set_key(key, true);
        frame();
        headless.set_key(key, false);
        headless.io().KeyCtrl = false;
        frame();
    }

    editor::testing::PictureGate gate;
    editor::Editor* e = nullptr;
};

TEST_F(PictureJobTest, FramesGoOnWhileTheResizeIsHeldAndItLandsAsOneStep) {
    const editor::SharedPicture before = e->picture;
    ask_for_resize(1.5f);
    for (int i = 0; i < 3; ++i) frame();
    ASSERT_EQ(app->open_editor(), e);
    EXPECT_TRUE(e->busy());
    EXPECT_EQ(e->picture, before);

    gate.release();
    gate.wait_woken();
    frame();
    EXPECT_FALSE(e->busy());
    EXPECT_EQ(e->picture->width, 92u);
    EXPECT_EQ(e->picture->height, 60u);
    EXPECT_EQ(e->undo_stack.size(), 1u);
    EXPECT_EQ(notice(), "Resized to 92 × 60 px");
}

// Keys pressed while the resize runs are not lost: they act once it has
// landed, in their order, as they did when the resize held the frame.
TEST_F(PictureJobTest, KeysPressedWhileTheResizeRunsActAfterItInTheirOrder) {
    ask_for_resize(1.5f);
    frame();
    press(shell::Key::R);  // the Shape tool
    press(shell::Key::Z, true);  // undo: the resize once it has landed
    press(shell::Key::Z, true);  // undo again: nothing more to undo
    EXPECT_TRUE(e->busy());
    EXPECT_NE(e->tool, editor::Tool::Shape);
    EXPECT_EQ(e->picture->width, 61u);

    gate.release();
    gate.wait_woken();
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_TRUE(e->held_keys.empty());
    EXPECT_EQ(e->tool, editor::Tool::Shape);
    EXPECT_EQ(e->picture->width, 61u);
    EXPECT_EQ(e->picture->height, 40u);
    EXPECT_TRUE(e->undo_stack.empty());
    EXPECT_EQ(e->redo_stack.size(), 1u);
}

TEST_F(PictureJobTest, ClosingWhileTheResizeRunsSavesTheResizedPicture) {
    const std::filesystem::path path = e->path;
    ask_for_resize(0.5f);
    frame();
    std::jthread release([this] { gate.release(); });
    app->close_open_item(headless.gui());
    EXPECT_FALSE(app->open_editor());
    const auto saved = decode_image_file(path);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->width, 31u);
    EXPECT_EQ(saved->height, 20u);
}

// A picture dropped on the editor while the resize runs is read at once, but
// pasted only once the resize has landed: onto the resized picture.
TEST_F(PictureJobTest, APictureDroppedMeanwhileIsPastedOntoTheResizedPicture) {
    const auto png = encode_png(RgbaImage::filled(20, 10, 0xFF00FF00));
    ASSERT_TRUE(png);
    const std::filesystem::path dropped = folder.path() / "dropped.png";
    std::ofstream(dropped, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    ask_for_resize(2.0f);
    host.dropped = {dropped};
    frame();
    host.dropped.clear();
    ASSERT_TRUE(test_support::wait_until([&] {
        frame();
        return decode_gate->passed() == 1;
    }));
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_TRUE(e->annotations.empty()) << "nothing is pasted onto the picture being resized";

    gate.release();
    gate.wait_woken();
    ASSERT_TRUE(test_support::wait_until([&] {
        frame();
        return !e->annotations.empty();
    }));
    EXPECT_EQ(e->picture->width, 122u);
    EXPECT_EQ(e->undo_stack.size(), 2u) << "the resize, then the paste";
    e->undo();
    EXPECT_EQ(e->picture->width, 122u) << "undoing the paste keeps the resize";
}

}  // namespace
}  // namespace kivo::app
