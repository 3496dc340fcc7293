/*
 * Text and grouping helpers that work at the current cursor. Both group helpers run a callback
 * first and measure it afterwards: one then paints a box behind it, the other keeps the width to
 * place the next frame.
 */
#include "main_window/look.hpp"

#include <algorithm>
#include <cmath>

#include "shell/gui.hpp"

namespace kivo::main_window {

void label(ImFont* font, float size, theme::Rgb colour, std::string_view text) {
    const ImVec2 box = text_size(font, size, text);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(box);
    // The end pointer is needed because a string_view need not end in a null character.
    ImGui::GetWindowDrawList()->AddText(font, size, at, colour.u32(), text.data(), text.data() + text.size());
}

float framed_box(const std::function<void()>& items) {
    constexpr float kMargin = 4, kRadius = 15;
    ImDrawList* painter = ImGui::GetWindowDrawList();
    // The box's size is known only after the items are drawn, so they go to channel 1 and the fill
    // to channel 0, which the merge puts underneath. The items must not split this draw list
    // again.
    painter->ChannelsSplit(2);
    painter->ChannelsSetCurrent(1);
    const ImVec2 start = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(start.x + kMargin, start.y + kMargin));
    ImGui::BeginGroup();
    items();
    ImGui::EndGroup();
    const ImVec2 inner_max = ImGui::GetItemRectMax();
    painter->ChannelsSetCurrent(0);
    const ImVec2 max(inner_max.x + kMargin, inner_max.y + kMargin);
    painter->AddRectFilled(start, max, kBoxFill.u32(), kRadius);
    painter->AddRect(ImVec2(start.x + 0.5f, start.y + 0.5f), ImVec2(max.x - 0.5f, max.y - 0.5f), theme::BORDER.u32(),
                     kRadius, 0, 1);
    painter->ChannelsMerge();
    // Submits the whole box as one item, margins included: items 100 points wide return 108.
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(max.x - start.x, max.y - start.y));
    return max.x - start.x;
}

void right_aligned(shell::Gui& gui, shell::Id id, float right_edge, const std::function<void()>& items) {
    float& remembered = gui.store().get_or_insert<float>(id, 0.0f);
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    // Unknown width (the first frame): drawn past the edge, measured, placed next frame.
    const float left = remembered > 0 ? std::max(cursor.x, right_edge - remembered) : right_edge;
    ImGui::SetCursorScreenPos(ImVec2(std::round(left * 32) / 32, cursor.y));
    ImGui::BeginGroup();
    items();
    ImGui::EndGroup();
    const float width = ImGui::GetItemRectSize().x;
    // Changes of up to half a point are ignored, so tiny differences do not keep asking for
    // frames.
    if (std::fabs(width - remembered) > 0.5f) {
        remembered = width;
        gui.request_repaint();
    }
}

}  // namespace kivo::main_window
