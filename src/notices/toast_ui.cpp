// Drawing the notice: a rounded card with a soft shadow, an icon and the text.

#include <algorithm>
#include <chrono>
#include <cmath>

#include <imgui.h>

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

ImVec2 text_size(ImFont* font, float size, const char* text) {
    return font->CalcTextSizeA(size, FLT_MAX, 0, text);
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
    const ImVec2 text_box = text_size(medium, kTextSize, toast.text.c_str());
    const float row_height = std::max(icon_box.y, text_box.y);
    const ImVec2 size(kPadding.left + icon_box.x + kGap + text_box.x + kPadding.right, kPadding.top + row_height + kPadding.bottom);

    const ImGuiViewport* window = ImGui::GetMainViewport();
    const ImVec2 anchor(window->Pos.x + window->Size.x * 0.5f,
                        window->Pos.y + window->Size.y + toast_offset_y(alpha) - lift);
    const ImVec2 min(std::floor(anchor.x - size.x * 0.5f), std::floor(anchor.y - size.y));
    const ImVec2 max(min.x + size.x, min.y + size.y);

    // Above every panel and pop-up of the main window.
    ImDrawList* painter = ImGui::GetForegroundDrawList();
    paint_shadow(painter, min, max, alpha);
    painter->AddRectFilled(min, max, theme::SURFACE_HOVER.u32(alpha), kRounding);
    painter->AddRect(min, max, theme::BORDER_STRONG.u32(alpha), kRounding, 0, 1.0f);
    const float mid = min.y + kPadding.top + row_height * 0.5f;
    const ImVec2 icon_at(min.x + kPadding.left, mid - icon_box.y * 0.5f);
    painter->AddText(icons, kIconSize, icon_at, (error ? theme::DANGER : kDoneColour).u32(alpha), glyph);
    painter->AddText(medium, kTextSize, ImVec2(icon_at.x + icon_box.x + kGap, mid - text_box.y * 0.5f),
                     theme::TEXT.u32(alpha), toast.text.c_str());

    // The fade runs and the notice goes on time without input.
    gui.request_repaint_after(std::chrono::milliseconds(30));
}

}  // namespace kivo::app
