// The key handler in real toolkit frames without a window.

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "editor/render/render_picture.hpp"
#include "editor/ui/editor_keys.hpp"
#include "editor/editor_fixtures.hpp"
#include "shell/headless.hpp"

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
            out = handle_keys_and_clipboard(e);
        });
        for (Key k : keys) h.set_key(k, false);
        h.io().KeyCtrl = h.io().KeyShift = false;
        h.frame([&](shell::Gui&) {
            also();
            handle_keys_and_clipboard(e);
        });
        return out;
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
