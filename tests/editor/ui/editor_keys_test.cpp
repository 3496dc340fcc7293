// The key handler in real toolkit frames without a window.

#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <latch>
#include <memory>
#include <thread>
#include <utility>

#include "editor/model/geometry.hpp"
#include "editor/render/render_picture.hpp"
#include "editor/ui/editor_keys.hpp"
#include "editor/editor_fixtures.hpp"
#include "shell/headless.hpp"
#include "test_support/process.hpp"

namespace kivo::editor {
namespace {

using namespace testing;
using shell::Key;

class EditorKeysTest : public ::testing::Test {
protected:
    // One frame with `keys` held down (pressed in this frame) and Ctrl/Shift as given.
    std::optional<Notice> press(std::initializer_list<Key> keys, bool ctrl = false, bool shift = false,
                 const std::function<void()>& also = [] {}) {
        for (Key k : keys) h.set_key(k, true);
        h.io().KeyCtrl = ctrl;
        h.io().KeyShift = shift;
        std::optional<Notice> out;
        h.frame([&](shell::Gui&) {
            also();
            out = apply_keys();
        });
        for (Key k : keys) h.set_key(k, false);
        h.io().KeyCtrl = h.io().KeyShift = false;
        h.frame([&](shell::Gui&) {
            also();
            apply_keys();
        });
        return out;
    }
    // The frame's keys as the host applies them: held back while the editor holds keys.
    std::optional<Notice> apply_keys() {
        return handle_keys_and_clipboard(e, hold_keys_while_busy(e, read_editor_keys()), {});
    }

    shell::HeadlessGui h;
    Fixture f;
    Editor e = f.make(gradient(60, 40));
};

TEST_F(EditorKeysTest, CtrlShiftZRedoesOnly) {
    e.push_undo();
    e.annotations.push_back(arrow({1, 1}, {30, 30}));
    e.push_undo();
    e.annotations.push_back(arrow({2, 2}, {30, 30}));
    press({Key::Z}, true);
    press({Key::Z}, true);
    EXPECT_TRUE(e.annotations.empty());
    press({Key::Z}, true, true);
    EXPECT_EQ(e.annotations.size(), 1u) << "redone once, not undone again";
    EXPECT_EQ(e.tool, Tool::Arrow) << "no letter fired with Ctrl";
}

TEST_F(EditorKeysTest, LettersGoToTheFocusedTextBox) {
    std::string text;
    const auto text_box = [&] {
        ImGui::Begin("panel");
        if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
        ImGui::InputText("##t", text.data(), text.capacity() + 1);
        ImGui::End();
    };
    text.reserve(16);
    h.frame([&](shell::Gui&) { text_box(); });
    h.frame([&](shell::Gui&) { text_box(); });
    press({Key::X}, false, false, text_box);
    EXPECT_EQ(e.tool, Tool::Arrow) << "X typed, not the eraser";

    e.editing = 0;  // typing into a mark
    e.annotations = {mark(Kind::Text{{5, 5}, "x", 12.0f, false})};
    press({Key::X});
    EXPECT_EQ(e.tool, Tool::Arrow);
    e.editing.reset();
    press({Key::X});
    EXPECT_EQ(e.tool, Tool::Eraser);
}

TEST_F(EditorKeysTest, EscapeLeavesTheEyedropperFirst) {
    e.annotations = {arrow({1, 1}, {30, 30})};
    e.selected = 0;
    press({Key::I});
    ASSERT_TRUE(e.eyedropper);
    press({Key::Escape});
    EXPECT_FALSE(e.eyedropper);
    EXPECT_EQ(e.selected, 0u);
    press({Key::Escape});
    EXPECT_FALSE(e.selected);
}

TEST_F(EditorKeysTest, ShapeKeys) {
    e.annotations = {mark(Kind::Ellipse{{5, 5}, {30, 30}})};
    e.select_element(0);
    press({Key::E});
    EXPECT_EQ(e.tool, Tool::Shape);
    EXPECT_TRUE(e.ellipse);
    EXPECT_EQ(e.selected, 0u) << "a selected ellipse stays selected";
    press({Key::R});
    EXPECT_FALSE(e.ellipse);
    EXPECT_FALSE(e.selected);
    press({Key::E});
    EXPECT_TRUE(e.ellipse);
    press({Key::Num0});
    EXPECT_TRUE(e.fit);
    press({Key::B});
    EXPECT_EQ(e.tool, Tool::Blur);
}

TEST_F(EditorKeysTest, CutCopyPasteAndDelete) {
    e.annotations = {arrow({10, 10}, {30, 10})};
    EXPECT_EQ(press({Key::C}, true), Notice::done("Image copied to clipboard"));
    EXPECT_EQ(*f.clipboard->bitmap, render::render_picture(*e.picture, e.annotations, e.effects));

    e.selected = 0;
    EXPECT_EQ(press({Key::X}, true), Notice::done("Element cut — paste to place it"));
    EXPECT_TRUE(e.annotations.empty());
    e.finish_element_copy();
    // Its picture went on the clipboard: whether it is still there only a
    // read tells, which the host makes on a worker.
    EXPECT_EQ(press({Key::V}, true), std::nullopt);
    EXPECT_TRUE(std::exchange(e.paste_requested, false));
    EXPECT_TRUE(e.annotations.empty()) << "pasted before the clipboard was read";
    ASSERT_TRUE(e.paste_element(f.clipboard->fingerprint()));
    ASSERT_EQ(e.annotations.size(), 1u);
    EXPECT_EQ(e.annotations[0].kind.get<Kind::Arrow>()->a, (P{26, 26}));

    press({Key::Delete});
    EXPECT_TRUE(e.annotations.empty());
    EXPECT_EQ(press({Key::A}, true), std::nullopt);
    EXPECT_EQ(e.tool, Tool::Marquee);
    EXPECT_EQ(e.area_rect(), (AreaRect{0, 0, 60, 40}));
}

// A mark whose copy put no picture on the clipboard (a blur outside the
// picture) pastes at Ctrl+V itself while nobody has copied since; once
// someone has, the host is asked to read the clipboard.
TEST_F(EditorKeysTest, CtrlVPastesAMarkThatLeftTheClipboardAsItWas) {
    e.annotations = {blur({70, 5}, {90, 30})};
    e.selected = 0;
    EXPECT_EQ(press({Key::C}, true), Notice::done("Element copied — paste to duplicate it"));
    e.finish_element_copy();
    EXPECT_EQ(press({Key::V}, true), Notice::done("Element pasted"));
    EXPECT_FALSE(e.paste_requested);
    EXPECT_EQ(e.annotations.size(), 2u);

    f.clipboard->other_program_copies(RgbaImage::filled(4, 4));
    EXPECT_EQ(press({Key::V}, true), std::nullopt);
    EXPECT_TRUE(e.paste_requested);
    EXPECT_EQ(e.annotations.size(), 2u);
    EXPECT_FALSE(e.copied);
}

TEST_F(EditorKeysTest, CtrlSAsksForASave) {
    press({Key::S}, true);
    EXPECT_TRUE(e.save_requested);
    EXPECT_NE(e.tool, Tool::Spotlight);
}

// Holds the clipboard's puts and watches until the test lets them through,
// and counts those made on the test's own thread: those are not held, so
// that the test fails instead of hanging.
class ClipboardGate {
public:
    explicit ClipboardGate(FakeClipboard& clipboard) {
        clipboard.hold = [state = state_] {
            if (std::this_thread::get_id() == state->ui) {
                ++state->on_ui_thread;
                return;
            }
            state->open.wait();
        };
    }
    ~ClipboardGate() { release(); }
    void release() {
        if (!state_->released.exchange(true)) state_->open.count_down();
    }
    int on_ui_thread() const { return state_->on_ui_thread; }

private:
    struct State {
        std::thread::id ui = std::this_thread::get_id();
        std::latch open{1};
        std::atomic<bool> released = false;
        std::atomic<int> on_ui_thread = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Ctrl+C of a mark says so at once: its picture is made and put on the
// clipboard by a worker, from the mark as it was at the press, whatever is
// edited meanwhile. A Ctrl+V in the meantime waits for the copy, then pastes
// the mark copied (after the host's read of the clipboard, when the copy put
// its picture there).
class ElementCopyKeysTest : public EditorKeysTest {
protected:
    void copy_while_the_clipboard_is_held(const Annotation& copied, bool puts_picture) {
        // What the clipboard gets: the picture of a copy nothing disturbed.
        Fixture reference;
        Editor untouched = reference.make(gradient(60, 40));
        untouched.annotations = {copied};
        (void)untouched.copy_selection(0);
        ASSERT_TRUE(test_support::wait_until([&] { return reference.clipboard->puts == (puts_picture ? 1 : 0); }));

        ClipboardGate gate(*f.clipboard);
        e.annotations = {copied};
        e.selected = 0;
        EXPECT_EQ(press({Key::C}, true), Notice::done("Element copied — paste to duplicate it"));
        // Moved, recoloured and covered by another mark before the copy is done.
        model::translate(e.annotations[0], 7, 3);
        e.annotations[0].color = {0, 0, 255, 255};
        e.annotations.push_back(mark(Kind::Rect{{0, 0}, {60, 40}}, {0, 255, 0, 255}, 3));
        EXPECT_EQ(press({Key::V}, true), std::nullopt);
        EXPECT_EQ(e.annotations.size(), 2u) << "pasted before the copy was done";
        EXPECT_FALSE(e.paste_requested) << "the clipboard is read before the copy is done";

        gate.release();
        std::optional<Notice> said;
        ASSERT_TRUE(test_support::wait_until([&] {
            h.frame([&](shell::Gui&) {
                if (auto n = apply_keys()) said = n;
            });
            return said || e.paste_requested;
        })) << "the paste never went ahead";
        EXPECT_EQ(gate.on_ui_thread(), 0) << "the copy's picture was put on the clipboard on the UI thread";
        if (puts_picture) {
            ASSERT_TRUE(f.clipboard->bitmap);
            EXPECT_TRUE(*f.clipboard->bitmap == *reference.clipboard->bitmap)
                << "the picture copied is not of the mark as it was at the press";
            EXPECT_TRUE(std::exchange(e.paste_requested, false));
            ASSERT_TRUE(e.paste_element(f.clipboard->fingerprint()));
        } else {
            EXPECT_EQ(f.clipboard->puts, 0);
            EXPECT_EQ(said, Notice::done("Element pasted"));
        }
        ASSERT_EQ(e.annotations.size(), 3u);
        const Annotation& pasted = e.annotations[2];
        EXPECT_EQ(model::bounds(pasted).min_x, model::bounds(copied).min_x + 16.0f) << "not the mark copied";
        EXPECT_EQ(pasted.color, copied.color) << "not the mark copied";
    }
};

TEST_F(ElementCopyKeysTest, ALine) {
    copy_while_the_clipboard_is_held(mark(Kind::Line{{5, 20}, {55, 20}}, {255, 0, 0, 255}, 4), true);
}

TEST_F(ElementCopyKeysTest, ABlur) { copy_while_the_clipboard_is_held(blur({10, 5}, {40, 30}), true); }

TEST_F(ElementCopyKeysTest, ABlurWhollyOutsideThePicture) {
    copy_while_the_clipboard_is_held(blur({100, 5}, {140, 30}), false);
}

// Keys pressed while a paste waits for a mark's copy act after the paste, in
// their order: Delete then removes the pasted mark, not the one copied (a
// mark that puts no picture on the clipboard, so that it pastes without a
// read once the copy is done).
TEST_F(ElementCopyKeysTest, KeysAfterAWaitingPasteActAfterIt) {
    const Annotation outside = blur({100, 5}, {140, 30});
    e.annotations = {outside};
    e.selected = 0;
    ClipboardGate gate(*f.clipboard);
    press({Key::C}, true);
    press({Key::V}, true);
    EXPECT_EQ(press({Key::Delete}), std::nullopt);
    EXPECT_EQ(e.annotations.size(), 1u) << "deleted before the paste";
    gate.release();
    ASSERT_TRUE(test_support::wait_until([&] {
        h.frame([&](shell::Gui&) { apply_keys(); });
        return !e.paste_after_copy && e.held_keys.empty();
    }));
    ASSERT_EQ(e.annotations.size(), 1u);
    EXPECT_EQ(e.annotations[0], outside) << "Delete acted before the paste";
}

TEST_F(EditorKeysTest, AMenuNoticeShowsWhenNoKeyMadeOne) {
    e.notice = Notice::failed("from a menu");
    EXPECT_EQ(press({}), Notice::failed("from a menu")) << "with the kind it was made with";
    e.notice = Notice::failed("from a menu");
    EXPECT_EQ(press({Key::C}, true), Notice::done("Image copied to clipboard"));
    EXPECT_FALSE(e.notice);
}

TEST_F(EditorKeysTest, ReleasedButtonsEndTheGesture) {
    e.gesture_undo_pushed = true;
    h.io().MouseDown[0] = true;
    h.frame([&](shell::Gui&) { handle_keys_and_clipboard(e); });
    EXPECT_TRUE(e.gesture_undo_pushed);
    h.io().MouseDown[0] = false;
    h.frame([&](shell::Gui&) { handle_keys_and_clipboard(e); });
    EXPECT_FALSE(e.gesture_undo_pushed);
}

}  // namespace
}  // namespace kivo::editor
