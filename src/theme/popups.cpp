#include "theme/popups.hpp"

#include <algorithm>
#include <cmath>

#include <imgui_internal.h>

namespace kivo::theme {

namespace {

shell::Id size_id(const char* popup) { return shell::Id("popup-size").with(popup); }

// A click on `control` that ImGui gave to the open popup of a neighbour
// instead: ImGui blocks the controls under an open popup, so the click only
// closes that popup, and a second click would be needed to open this one.
bool click_past_open_popup(const char* id, const Response& control) {
    if (!control.visible || !ImGui::IsMouseClicked(ImGuiMouseButton_Left)) return false;
    if (ImGui::IsPopupOpen(id) || !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) return false;
    return ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByPopup) &&
           ImGui::IsMouseHoveringRect(control.min, control.max);
}

}  // namespace

void paint_shadow(ImDrawList* painter, ImVec2 min, ImVec2 max, float rounding, const Shadow& shadow) {
    // Layers from the widest, faintest ring inwards: where they overlap the
    // shadow darkens towards `alpha`, which a box blur of width `blur` gives.
    constexpr int kLayers = 12;
    const ImVec2 a(min.x + shadow.offset_x, min.y + shadow.offset_y);
    const ImVec2 b(max.x + shadow.offset_x, max.y + shadow.offset_y);
    const float reach = shadow.blur / 2;
    const float per_layer = 1 - std::pow(1 - shadow.alpha / 255.0f, 1.0f / kLayers);
    const ImU32 colour = IM_COL32(0, 0, 0, std::lround(per_layer * 255));
    const ImRect outside[] = {
        {ImVec2(-1e5f, -1e5f), ImVec2(1e5f, min.y)},  // above
        {ImVec2(-1e5f, max.y), ImVec2(1e5f, 1e5f)},   // below
        {ImVec2(-1e5f, min.y), ImVec2(min.x, max.y)}, // left
        {ImVec2(max.x, min.y), ImVec2(1e5f, max.y)},  // right
    };
    for (const ImRect& clip : outside) {
        painter->PushClipRect(clip.Min, clip.Max, false);
        for (int i = 0; i < kLayers; ++i) {
            const float grow = reach - 2 * reach * float(i) / float(kLayers - 1);
            painter->AddRectFilled(ImVec2(a.x - grow, a.y - grow), ImVec2(b.x + grow, b.y + grow), colour,
                                   std::max(rounding + grow, 0.0f));
        }
        painter->PopClipRect();
    }
}

void paint_window_shadow(const Shadow& shadow) {
    const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    const float rounding = ImGui::GetCurrentWindow()->WindowRounding;
    paint_shadow(ImGui::GetWindowDrawList(), pos, ImVec2(pos.x + size.x, pos.y + size.y), rounding, shadow);
}

bool begin_popup(const char* id, ImGuiWindowFlags flags) {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(kPopupMargin, kPopupMargin));
    const bool open = ImGui::BeginPopup(id, flags);
    ImGui::PopStyleVar();
    if (open) paint_window_shadow(kPopupShadow);
    return open;
}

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

bool toggle_popup(shell::Gui& gui, const char* id, const Response& control) {
    if (control.clicked) {
        if (ImGui::IsPopupOpen(id)) ImGui::CloseCurrentPopup();
        else ImGui::OpenPopup(id);
        return true;
    }
    if (!click_past_open_popup(id, control)) return true;
    // Opening replaces the neighbour's popup. Begun only next frame: a popup
    // with a window this frame would be closed again by the same click.
    ImGui::OpenPopup(id);
    gui.request_repaint();
    return false;
}

}  // namespace kivo::theme
