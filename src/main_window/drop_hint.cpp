#include "main_window/drop_hint.hpp"

#include <cfloat>
#include <chrono>
#include <cmath>

#include <imgui.h>

#include "shell/gui.hpp"
#include "theme/palette.hpp"

namespace kivo::main_window {

namespace {

constexpr float kTextSize = 22;
// The card the words stand on: opaque, so that the window's own labels,
// dimmed beneath, never read through the letters.
constexpr float kCardPaddingX = 28, kCardPaddingY = 18;
constexpr float kCardRounding = 14;

}  // namespace

void ui_drop_hint(shell::Gui& gui) {
    const ImGuiViewport* window = ImGui::GetMainViewport();
    const ImVec2 max(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y);
    ImFont* font = gui.fonts().font(shell::Fonts::kProportional, kTextSize);
    const ImVec2 text = font->CalcTextSizeA(kTextSize, FLT_MAX, 0, kDropHintText);
    const ImVec2 at(std::floor(window->Pos.x + (window->Size.x - text.x) * 0.5f),
                    std::floor(window->Pos.y + (window->Size.y - text.y) * 0.5f));
    const ImVec2 card_min(at.x - kCardPaddingX, at.y - kCardPaddingY);
    const ImVec2 card_max(at.x + text.x + kCardPaddingX, at.y + text.y + kCardPaddingY);
    ImDrawList* painter = ImGui::GetForegroundDrawList();
    painter->AddRectFilled(window->Pos, max, IM_COL32(0, 0, 0, 150));
    painter->AddRectFilled(card_min, card_max, theme::SURFACE.u32(), kCardRounding);
    painter->AddRect(card_min, card_max, theme::BORDER_STRONG.u32(), kCardRounding, 0, 1.0f);
    painter->AddText(font, kTextSize, at, IM_COL32_WHITE, kDropHintText);
    // A source that dies sends nothing more: asking again finds it gone.
    gui.request_repaint_after(std::chrono::milliseconds(250));
}

}  // namespace kivo::main_window
