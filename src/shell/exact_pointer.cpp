#include "shell/exact_pointer.hpp"

#include <iterator>

namespace kivo::shell {

namespace {

const detail::ExactPointer* current() { return static_cast<const detail::ExactPointer*>(ImGui::GetIO().UserData); }

}  // namespace

std::optional<ImVec2> exact_pointer() {
    const auto* state = current();
    return state ? state->at : std::nullopt;
}

std::optional<ImVec2> exact_press_position(int button) {
    const auto* state = current();
    if (!state || button < 0 || button >= int(std::size(state->pressed_at))) return std::nullopt;
    return state->pressed_at[button];
}

namespace detail {

void remember_exact_pointer(ImGuiIO& io) {
    auto* state = static_cast<ExactPointer*>(io.UserData);
    if (!state) return;
    // ImGui's own mark for a pointer outside the window.
    const bool valid = io.MousePos.x >= -256000.0f && io.MousePos.y >= -256000.0f;
    state->at = valid ? std::optional(io.MousePos) : std::nullopt;
    // A press is remembered where ImGui takes its click position: at the
    // frame the button is first seen down.
    for (std::size_t b = 0; b < std::size(state->down); ++b) {
        if (io.MouseDown[b] && !state->down[b]) state->pressed_at[b] = state->at;
        state->down[b] = io.MouseDown[b];
    }
}

}  // namespace detail
}  // namespace kivo::shell
