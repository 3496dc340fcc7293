/*
 * Draws the arc from the GUI's clock alone, with no state kept between frames: one function cuts
 * the time down to a whole step, the other gives the wait until the next.
 */
#include "theme/spinner.hpp"

#include <chrono>
#include <cmath>
#include <numbers>

#include <imgui.h>

#include "shell/gui.hpp"
#include "theme/palette.hpp"
#include "theme/widgets.hpp"

namespace kivo::theme {

double spinner_turn(double time) {
    const double turns = time < 0 ? 0 : time;
    // At 2.3 seconds, 0.3 * 12 is 3.6, cut to step 3: a quarter turn.
    return std::floor(std::fmod(turns, 1.0) * kSpinnerSteps) / kSpinnerSteps;
}

std::chrono::nanoseconds spinner_next_step(double time) {
    const double step = 1.0 / kSpinnerSteps;
    const double t = time < 0 ? 0 : time;
    const double left = step - std::fmod(t, step);
    // Rounded up so as not to wake before the step; at 2.3 seconds about 33.3 ms are left.
    return std::chrono::nanoseconds(std::int64_t(std::ceil(left * 1e9)));
}

void spinner(shell::Gui& gui, float size) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    if (!reserve_room(ImVec2(size, size))) return;
    const float radius = size / 2 - 1.5f;
    const ImVec2 centre(at.x + size / 2, at.y + size / 2);
    const float start = float(spinner_turn(gui.time()) * 2 * std::numbers::pi);
    ImDrawList* painter = ImGui::GetWindowDrawList();
    painter->PathArcTo(centre, radius, start, start + float(std::numbers::pi) * 1.5f, 24);
    painter->PathStroke(TEXT_MUTED.u32(), 0, 2.0f);
    // The whole window repaints with it: only when the arc moves a step.
    gui.request_repaint_after(spinner_next_step(gui.time()));
}

}  // namespace kivo::theme
