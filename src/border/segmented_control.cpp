/*
 * Lays out, draws and hit-tests a row of choices in one pass per frame. Label widths are measured
 * first and turned into segment widths, whose sum sizes the trough. Each segment then places an
 * invisible button and paints itself according to that button's state. The selection is not stored
 * here: the caller passes it in and applies the index returned.
 */
#include "border/segmented_control.hpp"

#include <algorithm>
#include <numeric>

#include "shell/gui.hpp"
#include "theme/fonts_setup.hpp"
#include "theme/palette.hpp"
#include "theme/widgets.hpp"

namespace kivo::border {

namespace {

constexpr float kLabelSize = 12.5f;
constexpr float kMinSlack = 10, kMaxSlack = 22;

}  // namespace

std::vector<float> segment_widths(std::span<const float> label_widths, float available) {
    // Returning here also avoids dividing by a label count of zero below.
    if (label_widths.empty()) return {};
    const float labels = std::accumulate(label_widths.begin(), label_widths.end(), 0.0f);
    // Labels of 40 and 60 with 146 available leave 146 - 6 - 100 = 40, so 20 each: widths 60 and
    // 80. With 100 available the share would be -3 and is raised to 10, so the row may be wider
    // than the room; with plenty of room the cap of 22 leaves some unused.
    const float slack =
        std::clamp((available - 2 * kSegmentInset - labels) / float(label_widths.size()), kMinSlack, kMaxSlack);
    std::vector<float> widths;
    for (float w : label_widths) widths.push_back(w + slack);
    return widths;
}

std::optional<std::size_t> segmented_row(shell::Gui& gui, std::span<const std::string> labels,
                                         std::optional<std::size_t> selected) {
    ImFont* font = gui.fonts().font(theme::kMedium, kLabelSize);
    std::vector<float> label_widths;
    for (const auto& label : labels) label_widths.push_back(font->CalcTextSizeA(kLabelSize, FLT_MAX, 0, label.c_str()).x);
    const std::vector<float> widths = segment_widths(label_widths, ImGui::GetContentRegionAvail().x);
    const float total = std::accumulate(widths.begin(), widths.end(), 0.0f) + 2 * kSegmentInset;

    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // The trough itself only reacts to hovering; its segments lie inside it.
    if (!theme::reserve_room(ImVec2(total, kSegmentHeight))) return std::nullopt;
    // The cursor past the reserved trough is kept, because placing the segments moves it; it is
    // put back at the end so that the next widget follows the whole row.
    const ImVec2 after = ImGui::GetCursorScreenPos();
    // The first label sets this row's ID scope, so rows in the same parent scope need different
    // first labels to keep their buttons apart.
    ImGui::PushID(labels.empty() ? "" : labels.front().c_str());
    ImDrawList* painter = ImGui::GetWindowDrawList();
    const ImVec2 end(origin.x + total, origin.y + kSegmentHeight);
    painter->AddRectFilled(origin, end, theme::BG_DEEP.u32(), 9);
    painter->AddRect(ImVec2(origin.x + 0.5f, origin.y + 0.5f), ImVec2(end.x - 0.5f, end.y - 0.5f),
                     theme::BORDER.u32(), 9, 0, 1);

    std::optional<std::size_t> clicked;
    float x = origin.x + kSegmentInset;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const ImVec2 min(x, origin.y + kSegmentInset);
        const ImVec2 max(x + widths[i], origin.y + kSegmentHeight - kSegmentInset);
        // Segments touch without a gap. With the origin at x 100 and widths 60 and 80 they span
        // 103 to 163 and 163 to 243, and the trough ends at 246.
        x = max.x;
        ImGui::SetCursorScreenPos(min);
        // The index keeps segments with equal labels from sharing an ID.
        ImGui::PushID(int(i));
        const bool pressed = ImGui::InvisibleButton(labels[i].c_str(), ImVec2(max.x - min.x, max.y - min.y));
        ImGui::PopID();
        // With nothing selected this is false for every index.
        const bool is_selected = selected == i;
        if (is_selected) {
            painter->AddRectFilled(min, max, theme::SURFACE_HOVER.u32(), 7);
            painter->AddRect(ImVec2(min.x + 0.5f, min.y + 0.5f), ImVec2(max.x - 0.5f, max.y - 0.5f),
                             theme::BORDER_STRONG.u32(), 7, 0, 1);
        } else if (ImGui::IsItemHovered()) {
            // The hover test refers to the last item submitted, so it must stay after this
            // segment's button and before the next one.
            painter->AddRectFilled(min, max, theme::SURFACE.u32(), 7);
        }
        const ImVec2 text(min.x + (widths[i] - label_widths[i]) / 2,
                          min.y + (max.y - min.y - font->CalcTextSizeA(kLabelSize, FLT_MAX, 0, "Ag").y) / 2);
        painter->AddText(font, kLabelSize, text, (is_selected ? theme::TEXT : theme::TEXT_MUTED).u32(),
                         labels[i].c_str());
        // A click on the current choice is dropped, so a returned index always means a change.
        if (pressed && !is_selected) clicked = i;
    }
    ImGui::SetCursorScreenPos(after);
    ImGui::PopID();
    return clicked;
}

}  // namespace kivo::border
