#pragma once
// A window's input events in the order they came, cut into the batches that
// frames take. ImGui 1.86 keeps key and button state, not events: two changes
// of one key in one frame, or a Ctrl let go in the frame its Z went down,
// would merge and the key would never be seen pressed, or not with its Ctrl.
// So a frame takes events only while none would merge with one it took, and
// the rest waits for the frames after it. Internal to the shell.

#include <array>
#include <deque>
#include <vector>

#include <imgui.h>

#include "shell/input.hpp"

namespace kivo::shell {

struct InputEvent {
    enum class Kind { Move, Button, Wheel, Key, Char };
    Kind kind = Kind::Move;
    int code = 0;             // the button, the key (ImGui's key index) or the character
    bool down = false;        // Button, Key
    bool modifier = false;    // Key: Ctrl, Shift, Alt or Super itself
    ImVec2 at;                // Move, Button: where the pointer was
    ImVec2 wheel;             // Wheel: notches (x, y)
    Modifiers mods;           // Key, Button: held just after the event

    static InputEvent move(ImVec2 at) { return {Kind::Move, 0, false, false, at, {}, {}}; }
    static InputEvent button(int button, bool down, ImVec2 at, Modifiers mods) {
        return {Kind::Button, button, down, false, at, {}, mods};
    }
    static InputEvent scroll(ImVec2 notches) { return {Kind::Wheel, 0, false, false, {}, notches, {}}; }
    static InputEvent key(int key, bool down, Modifiers mods, bool modifier = false) {
        return {Kind::Key, key, down, modifier, {}, {}, mods};
    }
    static InputEvent character(unsigned c) { return {Kind::Char, int(c), false, false, {}, {}, {}}; }
};

inline constexpr int kPointerButtons = 5;

// What one frame gives ImGui.
struct FrameInput {
    std::vector<std::pair<int, bool>> keys;  // key changes, at most one per key
    std::vector<unsigned> characters;
    Modifiers mods;                          // held through the frame's key presses
    ImVec2 wheel;
    bool clicked = false;                    // a button went down or up
    ImVec2 pointer;                          // where the pointer events so far left it
    std::array<bool, kPointerButtons> buttons{};  // down, as the events so far left them
};

class InputQueue {
public:
    // Wheel events take the modifiers of the key events before them.
    void push(InputEvent event);
    bool empty() const { return events_.empty(); }

    // The next frame's events. Each key changes at most once in a frame, and
    // at most one key other than a modifier goes down; the modifiers do not
    // change after a key press or the wheel has been taken; a button's press
    // or release has a frame of its own (a drag's last moves come the frame
    // before it, with the button still down), and the frame after it takes no
    // keys or characters: ImGui moves the keyboard's focus a frame after the
    // click that asked for it, and typing that follows the click goes to
    // where it put it.
    FrameInput take_frame();

private:
    std::deque<InputEvent> events_;
    Modifiers tail_mods_;   // after the last event pushed
    Modifiers mods_;        // after the last event taken
    ImVec2 pointer_;
    std::array<bool, kPointerButtons> buttons_{};
    bool after_button_ = false;  // the last frame took a button event
};

// Gives ImGui a frame's keys, characters, modifiers and wheel; before its NewFrame.
void give_keys(const FrameInput& input, ImGuiIO& io);
// Gives ImGui where the frame's pointer events left the pointer and its buttons.
void give_pointer(const FrameInput& input, ImGuiIO& io);

}  // namespace kivo::shell
