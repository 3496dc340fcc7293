/*
 * Paints two clickable controls straight onto the window's draw list. Both reserve their rectangle
 * through theme::allocate_item first, then draw inside the rectangle that comes back, with colours
 * picked from its hover state or the enabled flag. They hold no state and do nothing on a click
 * themselves: the returned Response carries it to the caller. The arrow is a separate function, so
 * other buttons can use it at their own size and colour.
 */
#include "editor/ui/menu_controls.hpp"

#include <cmath>
#include <numbers>
#include <string>

#include "editor/ui/ui_text.hpp"
#include "theme/fonts_setup.hpp"

namespace kivo::editor {

namespace {

using theme::Rgb;

}  // namespace

void turn_arrow_icon(ImDrawList* p, ImVec2 c, float radius, ImU32 colour, bool clockwise) {
    constexpr float pi = std::numbers::pi_v<float>;
    // Screen y grows downward, so a rising angle runs clockwise. Both arcs cover 270 degrees and
    // stop 0.2 radians from the top: clockwise, -2pi - 0.2 + 1.5pi gives -pi/2 - 0.2, the same
    // angle as end below. Change start or sweep and end must follow, or the head leaves the arc.
    const float start = clockwise ? -(2 * pi + 0.2f) : pi + 0.2f;
    const float sweep = clockwise ? 1.5f * pi : -1.5f * pi;
    ImVec2 pts[25];
    for (int i = 0; i <= 24; ++i) {
        const float a = start + sweep * float(i) / 24.0f;
        pts[i] = ImVec2(c.x + radius * std::cos(a), c.y + radius * std::sin(a));
    }
    p->AddPolyline(pts, 25, colour, 0, std::max(0.28f * radius, 1.4f));
    const float end = clockwise ? -pi / 2 - 0.2f : -pi / 2 + 0.2f;
    const ImVec2 e(c.x + radius * std::cos(end), c.y + radius * std::sin(end));
    const ImVec2 r(std::cos(end), std::sin(end));
    const float sign = sweep > 0 ? 1.0f : -1.0f;
    // The tangent at the arc's end, flipped for a falling angle so that the head points the way
    // the arc was drawn.
    const ImVec2 t(-std::sin(end) * sign, std::cos(end) * sign);
    const float k = 0.62f * radius;
    p->AddTriangleFilled(ImVec2(e.x + 0.9f * k * t.x, e.y + 0.9f * k * t.y),
                         ImVec2(e.x + 0.75f * k * r.x, e.y + 0.75f * k * r.y),
                         ImVec2(e.x - 0.75f * k * r.x, e.y - 0.75f * k * r.y), colour);
}

theme::Response turn_button(shell::Gui&, bool clockwise, std::string_view tooltip) {
    // The tooltip is part of the item's label, so two turn buttons side by side need different
    // tooltips to stay apart.
    const theme::Response r = theme::allocate_item(std::string(tooltip) + "##turn", ImVec2(34, 30), true);
    ImDrawList* p = ImGui::GetWindowDrawList();
    p->AddRectFilled(r.min, r.max, (r.hovered ? Rgb{0x24, 0x29, 0x34} : Rgb{0x1C, 0x20, 0x28}).u32(), 8);
    p->AddRect(ImVec2(r.min.x + 0.5f, r.min.y + 0.5f), ImVec2(r.max.x - 0.5f, r.max.y - 0.5f),
               Rgb{0x28, 0x2D, 0x38}.u32(), 8, 0, 1);
    turn_arrow_icon(p, ImVec2((r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2), 7,
               (r.hovered ? theme::TEXT : theme::TEXT_MUTED).u32(), clockwise);
    if (r.hovered) {
        ui::tooltip(tooltip);
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    return r;
}

theme::Response menu_row(shell::Gui& gui, std::string_view title, std::string_view subtitle, bool enabled) {
    // The id is the accessible label: title, comma, blank, subtitle.
    const std::string label = std::string(title) + ", " + std::string(subtitle);
    const theme::Response r = theme::allocate_item(label, ImVec2(250, 42), enabled);
    ImDrawList* p = ImGui::GetWindowDrawList();
    if (r.hovered) {
        p->AddRectFilled(r.min, r.max, Rgb{0x24, 0x29, 0x34}.u32(), 8);
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    const ImU32 title_colour = enabled ? theme::TEXT.u32() : theme::TEXT_FAINT.u32();
    const ImU32 sub_colour = enabled ? theme::TEXT_MUTED.u32() : theme::TEXT_FAINT.u32();
    ImFont* medium = gui.fonts().font(theme::kMedium, 13.5f);
    p->AddText(medium, 13.5f, ImVec2(r.min.x + 12, r.min.y + 7), title_colour, title.data(),
               title.data() + title.size());
    ImFont* body = gui.fonts().font(shell::Fonts::kProportional, 11.5f);
    const float h = ui::text_box(body, 11.5f, subtitle).y;
    // The subtitle hangs from the bottom edge by its measured height, while the title hangs from
    // the top. Both views are passed with an end pointer because they need not end in a null.
    p->AddText(body, 11.5f, ImVec2(r.min.x + 12, r.max.y - 7 - h), sub_colour, subtitle.data(),
               subtitle.data() + subtitle.size());
    return r;
}

}  // namespace kivo::editor
