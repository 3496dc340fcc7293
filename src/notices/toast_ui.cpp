// Drawing the notice: a rounded card with a soft shadow, an icon and the text.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "shell/gui.hpp"
#include "theme/fonts_setup.hpp"
#include "theme/palette.hpp"
#include "toast.hpp"

namespace kivo::app {

namespace {

constexpr const char* kErrorGlyph = "\xEE\xA2\x8E";  // U+E88E, the "info" mark
constexpr const char* kDoneGlyph = "\xEE\x97\x8A";   // U+E5CA, the check mark
constexpr theme::Rgb kDoneColour{61, 214, 140};
constexpr float kIconSize = 18.0f;
constexpr float kTextSize = 13.5f;
constexpr float kGap = 8.0f;
constexpr float kRounding = 12.0f;
struct Margins {
    float left, top, right, bottom;
};
constexpr Margins kPadding{12, 9, 16, 9};
constexpr float kShadowDrop = 8.0f;  // the shadow's offset downwards
constexpr float kShadowBlur = 24.0f;
constexpr float kShadowAlpha = 120.0f / 255.0f;
constexpr int kShadowLayers = 8;

ImVec2 text_size(ImFont* font, float size, const char* text, float wrap = 0) {
    return font->CalcTextSizeA(size, FLT_MAX, wrap, text);
}

// The windows drawn over the main window's panels in this frame (Settings,
// About, a modal, a menu): every window begun this frame but the panels
// themselves, which fill the main window, the panels' own areas, and
// tooltips, which follow the pointer and hold nothing to reach for.
std::vector<ScreenBox> windows_over_panels(const ImGuiViewport* main) {
    std::vector<ScreenBox> boxes;
    for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
        if (!w->Active || w->Hidden || w->IsFallbackWindow) continue;
        if (w->Flags & (ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Tooltip)) continue;
        if (w->Size.x >= main->Size.x && w->Size.y >= main->Size.y) continue;
        boxes.push_back({w->Pos.x, w->Pos.y, w->Pos.x + w->Size.x, w->Pos.y + w->Size.y});
    }
    return boxes;
}

// The toolkit has no blurred shadows: rings of growing size and falling
// opacity stand in for a blur of `kShadowBlur` points.
void paint_shadow(ImDrawList* painter, ImVec2 min, ImVec2 max, float alpha) {
    for (int i = kShadowLayers; i >= 1; --i) {
        const float grow = kShadowBlur * 0.5f * float(i) / kShadowLayers;
        const float k = alpha * kShadowAlpha / kShadowLayers * 1.6f;
        painter->AddRectFilled(ImVec2(min.x - grow, min.y + kShadowDrop - grow),
                               ImVec2(max.x + grow, max.y + kShadowDrop + grow),
                               IM_COL32(0, 0, 0, int(k * 255.0f + 0.5f)), kRounding + grow);
    }
}

}  // namespace

void ui_toast(shell::Gui& gui, const Toast& toast, float age, float lift) {
    const float alpha = std::clamp(toast_alpha(age), 0.0f, 1.0f);
    const bool error = toast.kind == NoticeKind::Failure;
    ImFont* icons = gui.fonts().font(theme::kIcons, kIconSize);
    ImFont* medium = gui.fonts().font(theme::kMedium, kTextSize);

    const char* glyph = error ? kErrorGlyph : kDoneGlyph;
    const ImVec2 icon_box = text_size(icons, kIconSize, glyph);
    const float chrome = kPadding.left + icon_box.x + kGap + kPadding.right;
    const float line_row = std::max(icon_box.y, kTextSize);
    const float one_line_width = chrome + text_size(medium, kTextSize, toast.text.c_str()).x;

    const ImGuiViewport* window = ImGui::GetMainViewport();
    const float bottom = window->Pos.y + window->Size.y + toast_offset_y(alpha) - lift;
    const ScreenBox area{window->Pos.x, window->Pos.y, window->Pos.x + window->Size.x, window->Pos.y + window->Size.y};
    const std::vector<ScreenBox> over = windows_over_panels(window);
    const float one_line_height = kPadding.top + line_row + kPadding.bottom;
    const ToastSpot spot = toast_spot(one_line_width, bottom - one_line_height, bottom, area, over);
    // Narrowed beside a window, the text wraps onto more lines.
    const float wrap = spot.width < one_line_width ? std::max(spot.width - chrome, 1.0f) : 0.0f;
    const ImVec2 text_box = text_size(medium, kTextSize, toast.text.c_str(), wrap);
    // The icon stands level with the first line.
    const float text_drop = (line_row - kTextSize) / 2;
    const float row_height = std::max(line_row, text_drop + text_box.y);
    const ImVec2 min(spot.left, std::floor(bottom - (kPadding.top + row_height + kPadding.bottom)));
    const ImVec2 max(spot.left + spot.width, min.y + kPadding.top + row_height + kPadding.bottom);

    // Above every panel and pop-up of the main window.
    ImDrawList* painter = ImGui::GetForegroundDrawList();
    paint_shadow(painter, min, max, alpha);
    painter->AddRectFilled(min, max, theme::SURFACE_HOVER.u32(alpha), kRounding);
    painter->AddRect(min, max, theme::BORDER_STRONG.u32(alpha), kRounding, 0, 1.0f);
    const float row_top = min.y + kPadding.top;
    const ImVec2 icon_at(min.x + kPadding.left, row_top + (line_row - icon_box.y) * 0.5f);
    painter->AddText(icons, kIconSize, icon_at, (error ? theme::DANGER : kDoneColour).u32(alpha), glyph);
    painter->AddText(medium, kTextSize, ImVec2(icon_at.x + icon_box.x + kGap, row_top + text_drop),
                     theme::TEXT.u32(alpha), toast.text.c_str(), nullptr, wrap);

    // The fade runs and the notice goes on time without input.
    gui.request_repaint_after(std::chrono::milliseconds(30));
}

}  // namespace kivo::app
