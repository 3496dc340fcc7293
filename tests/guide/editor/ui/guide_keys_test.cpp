// The guide editor's keys in real toolkit frames without a window.

#include <gtest/gtest.h>

#include <initializer_list>

#include "editor/editor_fixtures.hpp"
#include "editor/image_menus.hpp"
#include "editor/picture_gate.hpp"
#include "editor/picture_job.hpp"
#include "guide/editor/ui/guide_keys.hpp"
#include "guide_ui_harness.hpp"
#include "test_support/process.hpp"

namespace kivo::guide::editor {
namespace {

using shell::Key;
using testing::guide_of;
using testing::titles;

// Presses keys in headless frames and checks what handle_guide_keys does to the steps, the
// selection, the undo history and a picture being marked up. Each press takes two frames, one with
// the keys down and one with them up, and gives back the outcome of the first. Pastes go to a
// route that only counts them, so a test can tell when Ctrl+V was passed on.
struct Mods {
    bool ctrl = false, shift = false, alt = false;
};

// Each test starts with its own editor of three steps and its own folder, so that a save has
// somewhere to go.
class GuideKeysTest : public ::testing::Test {
protected:
    GuideKeysTest() : e(Waker(), dir / "g.html", guide_of(3)) {}

    // One frame with `keys` pressed, then one with them let go; `also` draws
    // whatever else the frame holds (a text field).
    PanelOutcome press(std::initializer_list<Key> keys, Mods mods = {}, const std::function<void()>& also = [] {}) {
        auto& io = h.headless().io();
        for (Key k : keys) h.headless().set_key(k, true);
        io.KeyCtrl = mods.ctrl;
        io.KeyShift = mods.shift;
        io.KeyAlt = mods.alt;
        PanelOutcome out;
        h.frame([&](shell::Gui& gui) {
            // Drawn before the keys are handled, so that a text field has its claim on the
            // keyboard when handle_guide_keys looks.
            also();
            out = handle_guide_keys(gui, e, route);
        });
        // The keys are let go and a second frame is drawn, so that pressing the same key again
        // counts as a new press and not as one held down. That frame's outcome is dropped.
        for (Key k : keys) h.headless().set_key(k, false);
        io.KeyCtrl = io.KeyShift = io.KeyAlt = false;
        h.frame([&](shell::Gui& gui) {
            also();
            handle_guide_keys(gui, e, route);
        });
        return out;
    }

    test_support::TempDir dir;
    ::kivo::test::WidgetHarness h;
    GuideEditor e;
    // How many pastes were handed to the host.
    int routed = 0;
    // Counts and does nothing else, like a host that leaves the paste alone.
    PasteRoute route = [this] { ++routed; };
};

TEST_F(GuideKeysTest, ArrowsSelectAndAltArrowsMove) {
    struct Case {
        const char* name;
        std::size_t selected;
        Key key;
        bool alt;
        std::size_t expected_selected;
        std::vector<std::string> expected;
    };
    const std::vector<std::string> same = {"step 0", "step 1", "step 2"};
    const Case cases[] = {
        {"up", 1, Key::Up, false, 0, same},
        {"left", 1, Key::Left, false, 0, same},
        {"up on the first", 0, Key::Up, false, 0, same},
        {"down", 1, Key::Down, false, 2, same},
        {"right", 0, Key::Right, false, 1, same},
        {"down on the last", 2, Key::Down, false, 2, same},
        {"alt up", 1, Key::Up, true, 0, {"step 1", "step 0", "step 2"}},
        {"alt up on the first", 0, Key::Up, true, 0, same},
        {"alt down", 0, Key::Down, true, 1, {"step 1", "step 0", "step 2"}},
        {"alt down on the last", 2, Key::Down, true, 2, same},
    };
    for (const Case& c : cases) {
        // The steps, the selection and the undo history are set anew for each row, so the expected
        // undo count is that of a single press.
        e.doc = guide_of(3);
        e.selected = c.selected;
        e.undo_stack.clear();
        press({c.key}, {.alt = c.alt});
        EXPECT_EQ(e.selected, c.expected_selected) << c.name;
        EXPECT_EQ(titles(e), c.expected) << c.name;
        // Selecting is not an edit, and neither is a move stopped at either end; just the moves
        // that change the order add an undo entry.
        EXPECT_EQ(e.undo_stack.size(), c.expected == same ? 0u : 1u) << c.name;
    }
}

TEST_F(GuideKeysTest, DeleteAndBackspace) {
    // The last step is selected, so deleting it has to bring the selection back to a step that
    // exists. Backspace then removes "step 1", which shows that it went to the new last one.
    e.selected = 2;
    EXPECT_EQ(press({Key::Delete}), (PanelOutcome::done("Step deleted \u2014 Ctrl+Z to undo")));
    EXPECT_EQ(titles(e), (std::vector<std::string>{"step 0", "step 1"}));
    press({Key::Backspace});
    EXPECT_EQ(titles(e), (std::vector<std::string>{"step 0"}));
    EXPECT_EQ(press({Key::Delete}), (PanelOutcome::failed("A guide needs at least one step")));
    EXPECT_EQ(titles(e), (std::vector<std::string>{"step 0"}));
}

TEST_F(GuideKeysTest, CtrlZUndoesAndCtrlShiftZRedoesOnly) {
    // The first move gives 1, 2, 0 and the second 2, 1, 0, so there are two separate entries to
    // undo and redo.
    e.move_step(0, 2);
    e.move_step(0, 1);
    const auto moved = titles(e);
    press({Key::Z}, {.ctrl = true});
    press({Key::Z}, {.ctrl = true});
    EXPECT_EQ(titles(e), (std::vector<std::string>{"step 0", "step 1", "step 2"}));
    press({Key::Z}, {.ctrl = true, .shift = true});
    // Ctrl+Shift+Z also contains Ctrl+Z. Two undone moves less one redone leaves 1; if the same
    // press were undone again, 2 would remain.
    EXPECT_EQ(e.redo_stack.size(), 1u) << "redone once, not undone again";
    press({Key::Z}, {.ctrl = true, .shift = true});
    EXPECT_EQ(titles(e), moved);
    press({Key::Z}, {.ctrl = true, .shift = true});
    EXPECT_EQ(titles(e), moved) << "nothing left to redo";
}

TEST_F(GuideKeysTest, WhileATextFieldHasTheKeyboardOnlyCtrlSActs) {
    std::string text;
    text.reserve(32);
    const auto field = [&] {
        ImGui::Begin("panel");
        // Focus is asked for only when the window first shows; asking in each frame would hide a
        // key that took it away.
        if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
        ImGui::InputText("##caption", text.data(), text.capacity() + 1);
        ImGui::End();
    };
    // Two frames before the first key: the first asks for the focus, and the second lets the field
    // take it.
    h.frame([&](shell::Gui&) { field(); });
    h.frame([&](shell::Gui&) { field(); });
    e.selected = 1;
    // Moving a step selects it, so the selection is now 0 with one undo entry. Both must still
    // hold after the keys below.
    e.move_step(2, 0);
    const auto before = titles(e);
    for (Key k : {Key::Up, Key::Down, Key::Left, Key::Right, Key::Delete, Key::Backspace}) {
        press({k}, {}, field);
        press({k}, {.alt = true}, field);
    }
    press({Key::Z}, {.ctrl = true}, field);
    press({Key::Z}, {.ctrl = true, .shift = true}, field);
    EXPECT_EQ(titles(e), before);
    EXPECT_EQ(e.selected, 0u);
    EXPECT_EQ(e.undo_stack.size(), 1u);
    EXPECT_FALSE(e.saving());
    press({Key::S}, {.ctrl = true}, field);
    EXPECT_TRUE(e.saving()) << "Ctrl+S saves whatever has the keyboard";
    // The save goes on after the key press, and poll_save is called in the wait so that its end is
    // taken in before the editor is destroyed.
    ASSERT_TRUE(test_support::wait_until([&] {
        e.poll_save();
        return !e.saving();
    }));
}

TEST_F(GuideKeysTest, WhilePictureIsMarkedUpKeysGoToItAndCtrlEnterKeeps) {
    ASSERT_TRUE(e.start_picture_edit(1, std::make_shared<::kivo::editor::testing::FakeClipboard>()));
    auto& picture = *e.picture_edit->editor;
    // The mark and the dirty flag are set by hand, so that keeping the picture has a change to
    // keep.
    picture.annotations.push_back(::kivo::editor::testing::rect({2, 2}, {30, 30}));
    picture.dirty = true;
    e.selected = 1;
    press({Key::Up});
    press({Key::Delete});
    EXPECT_EQ(e.selected, 1u);
    EXPECT_EQ(e.doc.steps.size(), 3u) << "the steps are not the keys' while a picture is marked up";
    ASSERT_TRUE(e.picture_edit);
    // Held from before the key press, so that a picture replaced by keeping can be told from the
    // old one.
    const ShotRef before = e.doc.steps[1].shot;
    press({Key::Enter}, {.ctrl = true});
    EXPECT_FALSE(e.picture_edit);
    EXPECT_NE(e.doc.steps[1].shot, before) << "kept";
    EXPECT_TRUE(e.doc.steps[1].edit);

    // Ctrl+S keeps the picture too, and saves nothing while it does.
    ASSERT_TRUE(e.start_picture_edit(0, std::make_shared<::kivo::editor::testing::FakeClipboard>()));
    e.picture_edit->editor->annotations.push_back(::kivo::editor::testing::rect({4, 4}, {20, 20}));
    e.picture_edit->editor->dirty = true;
    press({Key::S}, {.ctrl = true});
    EXPECT_FALSE(e.picture_edit);
    EXPECT_TRUE(e.doc.steps[0].edit);
    EXPECT_FALSE(e.saving());
}

// Ctrl+V while a picture is marked up is the host's to carry out (it reads
// the clipboard off the UI thread); the picture editor never reads it itself,
// even when the host leaves the paste alone.
TEST_F(GuideKeysTest, CtrlVInAPictureBeingMarkedUpIsHandedToTheHost) {
    auto clipboard = std::make_shared<::kivo::editor::testing::FakeClipboard>();
    // The clipboard holds a picture, so a paste carried out by the editor itself would show up as
    // an annotation.
    clipboard->bitmap = RgbaImage::filled(10, 10, 0xFF0000FFu);
    ASSERT_TRUE(e.start_picture_edit(1, clipboard));
    press({Key::V}, {.ctrl = true});
    EXPECT_EQ(routed, 1);
    EXPECT_FALSE(e.picture_edit->editor->paste_requested) << "the request was left for the next frame";
    EXPECT_TRUE(e.picture_edit->editor->annotations.empty()) << "the clipboard was not read in the frame";

    // Without a picture edit, Ctrl+V is nobody's.
    ASSERT_TRUE(e.finish_picture_edit(false));
    press({Key::V}, {.ctrl = true});
    EXPECT_EQ(routed, 1);
}

// Ctrl+S while a turn of the picture is still at work: the turn lands first
// and the kept picture is the turned one.
TEST_F(GuideKeysTest, KeepingWhileATurnIsAtWorkKeepsTheTurn) {
    ASSERT_TRUE(e.start_picture_edit(1, std::make_shared<::kivo::editor::testing::FakeClipboard>()));
    auto& picture = *e.picture_edit->editor;
    const std::uint32_t width = picture.picture->width, height = picture.picture->height;
    // The sides must differ, or a turn could not be seen. The fixture's pictures are 396 by 120,
    // so the kept one has to be 120 by 396.
    ASSERT_NE(width, height);
    ::kivo::editor::testing::PictureGate gate;
    ::kivo::editor::start_picture_job(picture, gate.hold(::kivo::editor::rotate_change(true)), gate.waker());
    // The gate opens just before the key press and nothing waits for the turn here, so keeping the
    // picture has to bring it in first.
    gate.release();
    press({Key::S}, {.ctrl = true});
    EXPECT_FALSE(e.picture_edit);
    const GuideStep& step = e.doc.steps[1];
    ASSERT_TRUE(step.shot);
    EXPECT_EQ(step.shot->width, height) << "the picture kept is the turned one";
    EXPECT_EQ(step.shot->height, width);
}

}  // namespace
}  // namespace kivo::guide::editor
