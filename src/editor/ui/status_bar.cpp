/*
 * Lays out one row of zoom controls and the tool's hint; the zoom buttons call into the editor at
 * once, while fit only sets a flag on it.
 */
#include <algorithm>
#include <string>

#include "editor/ui/tools_panel.hpp"
#include "editor/ui/ui_text.hpp"
#include "editor/zoom_bar.hpp"
#include "theme/fonts_setup.hpp"
#include "theme/widgets.hpp"

namespace kivo::editor {

void show_status_bar(shell::Gui& gui, Editor& e) {
    // The percentage and the 1:1 button share this scale, held at 1 or more: 2 stays 2, 0 becomes
    // 1.
    const float pixels_per_point = std::max(ImGui::GetIO().DisplayFramebufferScale.x, 1.0f);
    if (theme::icon_button(gui, ui::glyph(0xE900), "Zoom out", 28, true).clicked) zoom_out(e);
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ui::font_text(gui, theme::kMedium, 12.5f, zoom_percent(e.zoom, pixels_per_point), theme::TEXT);
    ImGui::SameLine();
    if (theme::icon_button(gui, ui::glyph(0xE8FF), "Zoom in", 28, true).clicked) zoom_in(e);
    ImGui::SameLine();
    if (theme::icon_button(gui, ui::glyph(0xEA10), "Fit to window (0)", 28, true).clicked) e.fit = true;
    ImGui::SameLine();
    ImGui::PushFont(gui.fonts().font(theme::kMedium, 12));
    // A bare text button: no fill and no outline in any state.
    for (const ImGuiCol slot : {ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive})
        ImGui::PushStyleColor(slot, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
    const bool one_to_one = ImGui::Button("1:1");
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(3);
    ImGui::PopFont();
    // Asks about the last item submitted, so it has to stay between the button and the hint text.
    if (ImGui::IsItemHovered()) ui::tooltip("Actual size");
    if (one_to_one) actual_size(e, pixels_per_point);
    // An explicit spacing replaces the style's own, so that is added back: 8 gives a gap of 18.
    ImGui::SameLine(0, 10 + ImGui::GetStyle().ItemSpacing.x);
    ui::colored_text(tool_hint(e), theme::TEXT_FAINT);
}

}  // namespace kivo::editor
