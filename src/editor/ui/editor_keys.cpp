/*
 * Turns the toolkit's key and pointer state into one EditorKeys value per frame and passes it to
 * the handler that acts on it. Reading changes nothing in the editor, so that handler can also be
 * given keys made up elsewhere. Focus in a text field is only reported through `typing`; the other
 * keys are still filled in.
 */
#include "editor/ui/editor_keys.hpp"

#include <imgui.h>

#include "shell/input.hpp"

namespace kivo::editor {

using shell::Key;

namespace {

// Position is the tool's index: entry t fills keys.tools[t], so the order must follow the editor's
// tool order.
constexpr std::array<Key, kToolCount> kToolShellKeys = {Key::V, Key::G, Key::A, Key::L, Key::R, Key::P,
                                                        Key::H, Key::T, Key::N, Key::K, Key::M, Key::B,
                                                        Key::S, Key::F, Key::X, Key::C};

}  // namespace

EditorKeys read_editor_keys() {
    const shell::Modifiers mods = shell::modifiers();
    const auto pressed = [](Key k) { return shell::key_pressed(k); };
    const auto with_ctrl = [&](Key k, bool repeat = false) { return mods.ctrl && shell::key_pressed(k, repeat); };
    const auto plain = [&](Key k) { return !mods.ctrl && pressed(k); };

    EditorKeys keys;
    // The toolkit's state can't be read without a context, hence the check here and for the extra
    // mouse buttons below.
    keys.typing = ImGui::GetCurrentContext() && ImGui::GetIO().WantTextInput;
    keys.pointer_held = shell::pointer_down(shell::PointerButton::Primary) ||
                        shell::pointer_down(shell::PointerButton::Secondary) ||
                        shell::pointer_down(shell::PointerButton::Middle) ||
                        (ImGui::GetCurrentContext() && (ImGui::IsMouseDown(3) || ImGui::IsMouseDown(4)));
    keys.cut = with_ctrl(Key::X);
    keys.copy = with_ctrl(Key::C);
    keys.paste = with_ctrl(Key::V);
    keys.redo = with_ctrl(Key::Z, true) && mods.shift;
    // Shift decides between the two, so one press never sets both; holding Z repeats either.
    keys.undo = with_ctrl(Key::Z, true) && !keys.redo;
    keys.save = with_ctrl(Key::S);
    keys.select_all = with_ctrl(Key::A);
    keys.erase = pressed(Key::Delete) || pressed(Key::Backspace);
    keys.eyedropper = plain(Key::I);
    keys.escape = pressed(Key::Escape);
    for (std::size_t t = 0; t < kToolCount; ++t) keys.tools[t] = plain(kToolShellKeys[t]);
    keys.ellipse = plain(Key::E);
    keys.fit = plain(Key::Num0);
    return keys;
}

std::optional<Notice> handle_keys_and_clipboard(Editor& editor, const Waker& wake) {
    return handle_keys_and_clipboard(editor, read_editor_keys(), wake);
}

}  // namespace kivo::editor
