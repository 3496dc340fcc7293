#pragma once
// Pointer and key state of the viewport being drawn (the current ImGui
// context), in the shell's own key names.

#include <optional>

#include <imgui.h>

namespace kivo::shell {

enum class Key {
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Escape, Enter, KeypadEnter, Tab, Backspace, Delete, Insert, Space,
    Left, Right, Up, Down, Home, End, PageUp, PageDown,
    Minus, Equals, Plus, KeypadMinus, KeypadPlus,
};

struct Modifiers {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool super = false;
    bool operator==(const Modifiers&) const = default;
};

enum class PointerButton { Primary = 0, Secondary = 1, Middle = 2 };

// The index of `key` in ImGui's io.KeysDown array.
int toolkit_key_index(Key key);

bool key_down(Key key);
// Went down this frame (`repeat`: also the key-repeat presses while held).
bool key_pressed(Key key, bool repeat = false);
bool key_released(Key key);
// Like key_pressed, and takes the press out of this frame's input, so that
// no code that runs after it in the frame sees the press again.
bool take_key_press(Key key, bool repeat = false);
Modifiers modifiers();

// None when the pointer is outside the viewport.
std::optional<ImVec2> pointer_position();
bool pointer_down(PointerButton button);
bool pointer_pressed(PointerButton button);
bool pointer_released(PointerButton button);
ImVec2 scroll_delta();  // wheel notches this frame (x, y)

// Pointer shapes, including those the window layer has no stock cursor for
// (the shell shows them as named X cursors).
enum class PointerShape {
    Default, Text, Move, ResizeNS, ResizeEW, ResizeNESW, ResizeNWSE, Hand, Grab, Grabbing, Crosshair, Hidden,
};
// Sets the shape for the rest of this frame (a later call wins).
void set_pointer_shape(PointerShape shape);
// The shape asked for so far in this frame.
PointerShape pointer_shape();
// For the shell: the named shape asked for in the frame that just ended, if
// ImGui cannot show it itself; clears the request.
std::optional<PointerShape> take_named_pointer_shape();

}  // namespace kivo::shell
