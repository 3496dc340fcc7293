/*
 * Answers key, pointer and wheel questions from the current ImGui context, and passes pointer
 * shapes to it. Keys are translated to indices, then looked up in ImGui's state for the frame.
 * Shapes without an ImGui cursor are noted beside ImGui, per context and stamped with the frame
 * number: set_pointer_shape writes the note, pointer_shape reads it and take_named_pointer_shape
 * removes it. Because the stamp must match, the last has to be called before the next NewFrame
 * raises the count.
 */
#include "shell/input.hpp"

#include <cfloat>
#include <unordered_map>

#include <GLFW/glfw3.h>

namespace kivo::shell {

namespace {

// ImGui's state calls go through the current context pointer, so callers test this first; without
// a context, keys and buttons read as up.
bool has_context() { return ImGui::GetCurrentContext() != nullptr; }

}  // namespace

// ImGui's key array is indexed by GLFW's key codes.
int toolkit_key_index(Key key) {
    // The three range tests need Key to keep its letters, digits and function keys first, in that
    // order and consecutive like GLFW's codes. Key::Num3 is 29 and Num0 is 26, so it gives
    // GLFW_KEY_0 + 3.
    const int k = int(key);
    if (key <= Key::Z) return GLFW_KEY_A + k;
    if (key <= Key::Num9) return GLFW_KEY_0 + (k - int(Key::Num0));
    if (key <= Key::F12) return GLFW_KEY_F1 + (k - int(Key::F1));
    switch (key) {
        case Key::Escape: return GLFW_KEY_ESCAPE;
        case Key::Enter: return GLFW_KEY_ENTER;
        case Key::KeypadEnter: return GLFW_KEY_KP_ENTER;
        case Key::Tab: return GLFW_KEY_TAB;
        case Key::Backspace: return GLFW_KEY_BACKSPACE;
        case Key::Delete: return GLFW_KEY_DELETE;
        case Key::Insert: return GLFW_KEY_INSERT;
        case Key::Space: return GLFW_KEY_SPACE;
        case Key::Left: return GLFW_KEY_LEFT;
        case Key::Right: return GLFW_KEY_RIGHT;
        case Key::Up: return GLFW_KEY_UP;
        case Key::Down: return GLFW_KEY_DOWN;
        case Key::Home: return GLFW_KEY_HOME;
        case Key::End: return GLFW_KEY_END;
        case Key::PageUp: return GLFW_KEY_PAGE_UP;
        case Key::PageDown: return GLFW_KEY_PAGE_DOWN;
        case Key::Minus: return GLFW_KEY_MINUS;
        case Key::Equals: return GLFW_KEY_EQUAL;
        case Key::Plus: return GLFW_KEY_EQUAL;  // the key printing "+" is given as the "=" key
        case Key::KeypadMinus: return GLFW_KEY_KP_SUBTRACT;
        case Key::KeypadPlus: return GLFW_KEY_KP_ADD;
        default: return -1;
    }
}

bool key_down(Key key) { return has_context() && ImGui::IsKeyDown(toolkit_key_index(key)); }

bool key_pressed(Key key, bool repeat) { return has_context() && ImGui::IsKeyPressed(toolkit_key_index(key), repeat); }

bool key_released(Key key) { return has_context() && ImGui::IsKeyReleased(toolkit_key_index(key)); }

// Equals and Plus share one index, so taking either takes the other too. Only the hold time is
// altered: key_down still reports the key as held.
bool take_key_press(Key key, bool repeat) {
    if (!key_pressed(key, repeat)) return false;
    // A held key that is no longer new: neither a press nor a repeat this frame.
    ImGui::GetIO().KeysDownDuration[toolkit_key_index(key)] = FLT_MIN;
    return true;
}

Modifiers modifiers() {
    if (!has_context()) return {};
    const ImGuiIO& io = ImGui::GetIO();
    return {io.KeyCtrl, io.KeyShift, io.KeyAlt, io.KeySuper};
}

std::optional<ImVec2> pointer_position() {
    // ImGui uses hugely negative coordinates for an absent pointer; the check keeps them from
    // being returned as a position.
    if (!has_context() || !ImGui::IsMousePosValid()) return std::nullopt;
    return ImGui::GetIO().MousePos;
}

bool pointer_down(PointerButton b) { return has_context() && ImGui::IsMouseDown(int(b)); }
bool pointer_pressed(PointerButton b) { return has_context() && ImGui::IsMouseClicked(int(b)); }
bool pointer_released(PointerButton b) { return has_context() && ImGui::IsMouseReleased(int(b)); }

ImVec2 scroll_delta() {
    if (!has_context()) return {};
    const ImGuiIO& io = ImGui::GetIO();
    return {io.MouseWheelH, io.MouseWheel};
}


namespace {

// The shapes that ImGui cannot show, per ImGui context, with the
// frame they were asked for in.
struct NamedShape {
    PointerShape shape = PointerShape::Default;
    // Matches no frame, since ImGui counts from 0, so a default entry means no named shape.
    int frame = -1;
};
std::unordered_map<ImGuiContext*, NamedShape>& named_shapes() {
    static std::unordered_map<ImGuiContext*, NamedShape> shapes;
    return shapes;
}

bool toolkit_has(PointerShape shape) {
    return shape != PointerShape::Grab && shape != PointerShape::Grabbing && shape != PointerShape::Crosshair;
}

// Grab, Grabbing and Crosshair fall to the arrow, and take_named_pointer_shape relies on that: it
// reads another cursor as a later request.
ImGuiMouseCursor toolkit_cursor(PointerShape shape) {
    switch (shape) {
        case PointerShape::Text: return ImGuiMouseCursor_TextInput;
        case PointerShape::Move: return ImGuiMouseCursor_ResizeAll;
        case PointerShape::ResizeNS: return ImGuiMouseCursor_ResizeNS;
        case PointerShape::ResizeEW: return ImGuiMouseCursor_ResizeEW;
        case PointerShape::ResizeNESW: return ImGuiMouseCursor_ResizeNESW;
        case PointerShape::ResizeNWSE: return ImGuiMouseCursor_ResizeNWSE;
        case PointerShape::Hand: return ImGuiMouseCursor_Hand;
        case PointerShape::Hidden: return ImGuiMouseCursor_None;
        default: return ImGuiMouseCursor_Arrow;
    }
}

}  // namespace

void set_pointer_shape(PointerShape shape) {
    if (!has_context()) return;
    ImGui::SetMouseCursor(toolkit_cursor(shape));
    NamedShape& named = named_shapes()[ImGui::GetCurrentContext()];
    // A stock shape overwrites the note, or an earlier Grab would win over it. Grab in frame 120
    // stores {Grab, 120}; Hand later in that frame resets the entry to frame -1, so pointer_shape
    // goes on to ImGui's cursor and gives Hand.
    named = toolkit_has(shape) ? NamedShape{} : NamedShape{shape, ImGui::GetFrameCount()};
}

PointerShape pointer_shape() {
    if (!has_context()) return PointerShape::Default;
    const auto it = named_shapes().find(ImGui::GetCurrentContext());
    if (it != named_shapes().end() && it->second.frame == ImGui::GetFrameCount()) return it->second.shape;
    switch (ImGui::GetMouseCursor()) {
        case ImGuiMouseCursor_TextInput: return PointerShape::Text;
        case ImGuiMouseCursor_ResizeAll: return PointerShape::Move;
        case ImGuiMouseCursor_ResizeNS: return PointerShape::ResizeNS;
        case ImGuiMouseCursor_ResizeEW: return PointerShape::ResizeEW;
        case ImGuiMouseCursor_ResizeNESW: return PointerShape::ResizeNESW;
        case ImGuiMouseCursor_ResizeNWSE: return PointerShape::ResizeNWSE;
        case ImGuiMouseCursor_Hand: return PointerShape::Hand;
        case ImGuiMouseCursor_None: return PointerShape::Hidden;
        default: return PointerShape::Default;
    }
}

std::optional<PointerShape> take_named_pointer_shape() {
    if (!has_context()) return std::nullopt;
    const auto it = named_shapes().find(ImGui::GetCurrentContext());
    if (it == named_shapes().end()) return std::nullopt;
    // Copied first, because erasing the entry invalidates the iterator. The entry goes even when
    // its frame is stale.
    const NamedShape named = it->second;
    named_shapes().erase(it);
    // Only a request of the frame that is ending counts; an ImGui shape asked later replaced it.
    if (named.frame != ImGui::GetFrameCount() || ImGui::GetMouseCursor() != ImGuiMouseCursor_Arrow) return std::nullopt;
    return named.shape;
}

}  // namespace kivo::shell
