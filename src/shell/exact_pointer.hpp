#pragma once
// The pointer in points with its fraction. ImGui keeps its pointer in whole
// points (it rounds it down every frame), and on a scaled desktop a point is
// more than one pixel: what must name the exact pixel under the pointer, such
// as the corners of a region dragged on the capture overlay, reads these.

#include <optional>

#include <imgui.h>

namespace kivo::shell {

// This frame's pointer in the current window; none when it is not over it.
std::optional<ImVec2> exact_pointer();
// Where `button` (0 primary, 1 secondary, 2 middle) last went down; none
// before its first press.
std::optional<ImVec2> exact_press_position(int button);

namespace detail {

// One per ImGui context: the shell points the context's io.UserData at it.
struct ExactPointer {
    std::optional<ImVec2> at;
    std::optional<ImVec2> pressed_at[5];
    bool down[5] = {};
};

// Right before ImGui::NewFrame, with the frame's input in points in `io`.
void remember_exact_pointer(ImGuiIO& io);

}  // namespace detail
}  // namespace kivo::shell
