#include "theme/popups.hpp"

#include <algorithm>

namespace kivo::theme {

namespace {

shell::Id size_id(const char* popup) { return shell::Id("popup-size").with(popup); }

}  // namespace

ImVec2 keep_inside(ImVec2 corner, ImVec2 size, ImVec2 display) {
    return ImVec2(std::max(0.0f, std::min(corner.x, display.x - size.x)),
                  std::max(0.0f, std::min(corner.y, display.y - size.y)));
}

void next_popup_at(shell::Gui& gui, const char* id, ImVec2 corner, bool right_aligned) {
    const ImVec2 size = gui.store().get_or_insert<ImVec2>(size_id(id), ImVec2(0, 0));
    if (right_aligned) corner.x -= size.x;
    ImGui::SetNextWindowPos(keep_inside(corner, size, ImGui::GetIO().DisplaySize));
}

void remember_popup_size(shell::Gui& gui, const char* id) {
    ImVec2& kept = gui.store().get_or_insert<ImVec2>(size_id(id), ImVec2(0, 0));
    const ImVec2 size = ImGui::GetWindowSize();
    if (size.x == kept.x && size.y == kept.y) return;
    kept = size;
    // Placed with the old size this frame: one more frame puts it right.
    gui.request_repaint();
}

}  // namespace kivo::theme
