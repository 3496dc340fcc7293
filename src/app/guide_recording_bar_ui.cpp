#include <cfloat>
#include <cmath>

#include <imgui.h>

#include "app/guide_recording_bar.hpp"
#include "app/recording_bar.hpp"
#include "app/recording_bar_ui.hpp"
#include "shell/gui.hpp"
#include "theme/widgets.hpp"

namespace kivo::app {

namespace {

constexpr ImU32 kFill = IM_COL32(17, 19, 24, 255);
const ImVec2 kPadding{14, 9};
constexpr ImU32 kLight = IM_COL32(255, 94, 122, 255);
constexpr ImU32 kHalo = IM_COL32(255, 94, 122, 64);  // the light at a quarter
constexpr ImU32 kTimeColour = IM_COL32(236, 238, 243, 255);
constexpr ImU32 kCounterColour = IM_COL32(139, 147, 167, 255);
constexpr float kLightCell = 16;
constexpr float kLightRadius = 6;
constexpr float kHaloGrowth = 3;  // the halo breathes between 6 and 9 points
constexpr float kTimeSize = 16;

constexpr const char* kDiscardGlyph = "\xEE\x97\x8D";  // U+E5CD
constexpr const char* kStopGlyph = "\xEE\x81\x87";     // U+E047

// One text of the row at `x`, centred on `middle`; returns its width.
float paint_text(ImFont* font, float size, float x, float middle, ImU32 colour, const std::string& text) {
    const ImVec2 box = font->CalcTextSizeA(size, FLT_MAX, 0, text.c_str());
    ImGui::GetWindowDrawList()->AddText(font, size, ImVec2(x, middle - box.y / 2), colour, text.c_str());
    return box.x;
}

void paint_status(shell::Gui& gui, const GuideBarView& view, float x, float middle) {
    ImDrawList* painter = ImGui::GetWindowDrawList();
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    const ImVec2 light(x + kLightCell / 2, middle);
    const float breath = 0.5f + 0.5f * std::sin(3.0f * float(gui.time()));
    painter->AddCircleFilled(light, kLightRadius + kHaloGrowth * breath, kHalo, 24);
    painter->AddCircleFilled(light, kLightRadius, kLight, 24);
    x += kLightCell + gap;
    ImFont* mono = gui.fonts().font(shell::Fonts::kMonospace, kTimeSize);
    x += paint_text(mono, kTimeSize, x, middle, kTimeColour, elapsed_text(view.elapsed)) + gap;
    paint_text(ImGui::GetFont(), ImGui::GetFontSize(), x, middle, kCounterColour, step_counter_text(view.steps));
}

GuideBarResult buttons(shell::Gui& gui, const GuideBarView& view, float right, float middle) {
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    const float left = right - 2 * kBarButtonSize - gap;
    GuideBarResult result = GuideBarResult::None;
    ImGui::SetCursorScreenPos(ImVec2(left, middle - kBarButtonSize / 2));
    if (theme::icon_button(gui, kDiscardGlyph, "Discard", kBarButtonSize, true).clicked)
        result = GuideBarResult::Discard;
    ImGui::SetCursorScreenPos(ImVec2(left + kBarButtonSize + gap, middle - kBarButtonSize / 2));
    if (theme::icon_button(gui, kStopGlyph, view.stop_tooltip, kBarButtonSize, true).clicked)
        result = GuideBarResult::Stop;
    return result;
}

}  // namespace

GuideBarResult ui_guide_recording_bar(shell::Gui& gui, const GuideBarView& view) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(viewport->Size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, kPadding);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, kFill);
    ImGui::Begin("##guide-recording-bar", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);

    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 room = ImGui::GetContentRegionAvail();
    const float middle = at.y + room.y / 2;
    paint_status(gui, view, at.x, middle);
    const GuideBarResult result = buttons(gui, view, at.x + room.x, middle);
    ImGui::End();
    return result;
}

}  // namespace kivo::app
