// This folder holds the recording bars (video and guide), the session the video bar drives and the frame around the region.

#include "bar_window.hpp"

#include <cfloat>
#include <cmath>

#include "recording_bar_ui.hpp"
#include "shell/gui.hpp"
#include "theme/widgets.hpp"

namespace kivo::app {

namespace {

constexpr ImU32 kFill = IM_COL32(17, 19, 24, 255);
const ImVec2 kPadding{14, 9};
constexpr ImU32 kTimeColour = IM_COL32(236, 238, 243, 255);
constexpr ImU32 kWordsColour = IM_COL32(139, 147, 167, 255);
constexpr float kLightCell = 16;
constexpr float kLightRadius = 6;
constexpr float kHaloGrowth = 3;  // the halo breathes between 6 and 9 points

// One text of the row at `x`, centred on `middle`; returns its width.
float paint_text(ImFont* font, float size, float x, float middle, ImU32 colour, const std::string& text) {
    const ImVec2 box = font->CalcTextSizeA(size, FLT_MAX, 0, text.c_str());
    ImGui::GetWindowDrawList()->AddText(font, size, ImVec2(x, middle - box.y / 2), colour, text.c_str());
    return box.x;
}

}  // namespace

BarButtons::BarButtons(float right, float middle) : right_(right), middle_(middle) {}

// Each call takes its slot off the row's right edge, then the gap beyond it, so the next call
// starts in the right place. With a right edge of 400 and a spacing of 8, the button covers 366 to
// 400 and the next one ends at 358.
bool BarButtons::button(shell::Gui& gui, const char* glyph, std::string_view tooltip) {
    right_ -= kBarButtonSize;
    ImGui::SetCursorScreenPos(ImVec2(right_, middle_ - kBarButtonSize / 2));
    right_ -= ImGui::GetStyle().ItemSpacing.x;
    // The glyph serves as the ID scope, so buttons sharing a row need different glyphs to stay
    // distinct to ImGui.
    ImGui::PushID(glyph);
    const theme::Response r = theme::icon_button(gui, glyph, {}, kBarButtonSize, true);
    ImGui::PopID();
    // Only remembered here: until the last button is placed, the left end of the group is not
    // known.
    if (r.hovered) hovered_tooltip_ = tooltip;
    return r.clicked;
}

// Call it after the last button, while the bar's window is still open. By then right_ lies one gap
// left of the leftmost button, and the pivot (1, 0.5) puts the tooltip's right edge there, centred
// on the row. An empty tooltip shows nothing.
void BarButtons::finish() {
    if (hovered_tooltip_.empty()) return;
    ImGui::SetNextWindowPos(ImVec2(right_, middle_), ImGuiCond_Always, ImVec2(1.0f, 0.5f));
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(hovered_tooltip_.data(), hovered_tooltip_.data() + hovered_tooltip_.size());
    ImGui::EndTooltip();
}

BarRow begin_bar_window(const char* id) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(viewport->Size);
    // Begin reads these styles, so they are pushed before it and popped straight after, which
    // keeps the bar's padding and fill off the tooltip opened later.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, kPadding);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, kFill);
    ImGui::Begin(id, nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 room = ImGui::GetContentRegionAvail();
    // In a 400 x 52 viewport at the origin, the padding leaves left 14, right 386 and middle 9 +
    // 34 / 2 = 26.
    return {at.x, at.x + room.x, at.y + room.y / 2};
}

void paint_bar_status(shell::Gui& gui, const BarStatus& status, float x, float middle) {
    ImDrawList* painter = ImGui::GetWindowDrawList();
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    const ImVec2 light(x + kLightCell / 2, middle);
    if (status.halo != 0) {
        // Maps the sine from -1..1 to 0..1, so the halo never shrinks below the light, which is
        // painted over its centre.
        const float breath = 0.5f + 0.5f * std::sin(3.0f * float(gui.time()));
        painter->AddCircleFilled(light, kLightRadius + kHaloGrowth * breath, status.halo, 24);
    }
    painter->AddCircleFilled(light, kLightRadius, status.light, 24);
    x += kLightCell + gap;
    ImFont* mono = gui.fonts().font(shell::Fonts::kMonospace, kBarTimeSize);
    x += paint_text(mono, kBarTimeSize, x, middle, kTimeColour, status.time) + gap;
    paint_text(ImGui::GetFont(), ImGui::GetFontSize(), x, middle, kWordsColour, status.words);
}

}  // namespace kivo::app
