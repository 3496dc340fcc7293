// This folder holds the "Recognized text" window: the recognised text in its frame, editable, with its Copy button,
// drawn from its record and handing back what was pressed.

#include "ocr_window.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "main_window/main_frame.hpp"
#include "shell/gui.hpp"
#include "small_window/small_window.hpp"
#include "theme/widgets.hpp"

namespace kivo::app {

namespace {

constexpr const char* kCopyIcon = "\xee\x85\x8d";   // U+E14D
constexpr float kMinWindowWidth = 280;
constexpr float kBelowTopBar = 12;   // points between the top bar and the window
constexpr float kTitleRow = 28;      // the close button's height
constexpr float kTextMaxHeight = 360;
constexpr float kFrameMargin = 12;   // inside the text's frame
constexpr float kGap = 8;            // between the rows
constexpr float kButtonHeight = 34;  // the action button

// The multi-line field's room: its text's own height while that fits in
// the limit, a scroll area of the limit beyond it.
struct OcrTextBox {
    float height = 0;
};

OcrTextBox ocr_text_box(const std::string& text, float width) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float lines = float(1 + std::count(text.begin(), text.end(), '\n'));
    // The field draws its lines one font size apart, inside its frame padding.
    float height = lines * ImGui::GetFontSize() + 2 * style.FramePadding.y;
    // A line wider than the field brings a sideways scroll bar under the text.
    if (ImGui::CalcTextSize(text.c_str()).x + 2 * style.FramePadding.x > width) height += style.ScrollbarSize;
    return {std::min(std::ceil(height) + 2, kTextMaxHeight)};
}

float ocr_window_height(float text_height) {
    const ImGuiStyle& style = ImGui::GetStyle();
    return 2 * style.WindowPadding.y + kTitleRow + kGap + text_height + 2 * kFrameMargin + kGap + kButtonHeight;
}

// The text in its frame: fill, a 1-point border, round corners, a margin.
// The field inside has the frame's fill and no border of its own: one box.
void ocr_text_frame(std::string& text, const OcrTextBox& box) {
    constexpr ImU32 kFill = IM_COL32(11, 13, 17, 255);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, kFill);
    ImGui::PushStyleColor(ImGuiCol_Border, IM_COL32(40, 45, 56, 255));
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 10);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 1);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(kFrameMargin, kFrameMargin));
    if (ImGui::BeginChild("ocr_result_window", ImVec2(0, box.height + 2 * kFrameMargin), true,
                          ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoScrollbar |
                              ImGuiWindowFlags_NoScrollWithMouse)) {
        for (const ImGuiCol slot : {ImGuiCol_FrameBg, ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive})
            ImGui::PushStyleColor(slot, kFill);
        ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
        ImGui::InputTextMultiline("##ocr_text_view", &text, ImVec2(-FLT_MIN, box.height));
        ImGui::PopStyleVar();
        ImGui::PopStyleColor(3);
    }
    ImGui::EndChild();
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(2);
}

}  // namespace

OcrFrame ocr_window(shell::Gui& gui, OcrWindowState& state) {
    OcrFrame frame;
    if (!state.text) return frame;
    const ImGuiViewport* main = ImGui::GetMainViewport();
    // Under the top bar, so that none of its controls is hidden.
    ImGui::SetNextWindowPos(ImVec2(main->Pos.x + std::max(0.0f, (main->Size.x - kOcrWindowWidth) / 2),
                                   main->Pos.y + main_window::kTopBarPanelHeight + kBelowTopBar),
                            ImGuiCond_Appearing);
    // The width is the user's to change; the height follows the text.
    const OcrTextBox box =
        ocr_text_box(*state.text, std::max(0.0f, state.width - 2 * (ImGui::GetStyle().WindowPadding.x + kFrameMargin)));
    ImGui::SetNextWindowSize(ImVec2(state.width, ocr_window_height(box.height)));
    ImGui::SetNextWindowSizeConstraints(ImVec2(kMinWindowWidth, 0), ImVec2(FLT_MAX, FLT_MAX));
    if (ImGui::Begin("Recognized text", nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                         ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
        state.width = ImGui::GetWindowWidth();
        frame.close = !window_title_row(gui, "Recognized text");
        ocr_text_frame(*state.text, box);
        ImGui::SetCursorScreenPos(ImVec2(ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().y + kGap));
        frame.copy = theme::action_button(gui, kCopyIcon, "Copy text", theme::ButtonKind::Primary).clicked;
    }
    ImGui::End();
    return frame;
}

}  // namespace kivo::app
