#include "theme/spinner.hpp"

#include <chrono>
#include <cmath>
#include <numbers>

#include <imgui.h>

#include "shell/gui.hpp"
#include "theme/palette.hpp"
#include "theme/widgets.hpp"

namespace kivo::theme {

void spinner(shell::Gui& gui, float size) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    if (!reserve_room(ImVec2(size, size))) return;
    const float radius = size / 2 - 1.5f;
    const ImVec2 centre(at.x + size / 2, at.y + size / 2);
    const float start = float(std::fmod(gui.time(), 1.0) * 2 * std::numbers::pi);
    ImDrawList* painter = ImGui::GetWindowDrawList();
    painter->PathArcTo(centre, radius, start, start + float(std::numbers::pi) * 1.5f, 24);
    painter->PathStroke(TEXT_MUTED.u32(), 0, 2.0f);
    gui.request_repaint_after(std::chrono::milliseconds(16));
}

}  // namespace kivo::theme
