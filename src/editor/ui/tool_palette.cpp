/*
 * Draws the grid of tool buttons and makes a clicked one the editor's current tool. tool_palette
 * walks the tool values in numeric order, and tool_button handles one button's input, hover fade,
 * background, icon, tooltip and click. An icon is text from the icon font, or strokes from
 * drawn_icon where the glyph table holds 0. Both tables are indexed by the tool's number, so a
 * change in the order of Tool must be repeated in them.
 */
#include <array>
#include <cmath>
#include <string>

#include "editor/panel_plan.hpp"
#include "editor/ui/tools_panel.hpp"
#include "editor/ui/ui_text.hpp"
#include "theme/fonts_setup.hpp"
#include "theme/gradient_rect.hpp"

namespace kivo::editor {

namespace {

using theme::Rgb;

constexpr float kButton = 46, kRadius = 11, kGlyphSize = 23, kStroke = 2;
constexpr std::array<char, kToolCount> kKeyNames = {'V', 'G', 'A', 'L', 'R', 'P', 'H', 'T',
                                                     'N', 'K', 'M', 'B', 'S', 'F', 'X', 'C'};
// Icon-font glyphs; 0 for the icons drawn as shapes.
constexpr std::array<char32_t, kToolCount> kGlyphs = {0xF82F, 0, 0xE941, 0xF108, 0, 0xF097, 0xE6D1, 0xE264,
                                                      0xE400, 0, 0xE8B6, 0xE3A5, 0xE25F, 0, 0, 0xE3BE};

// Adds t times `step` to each channel of `base`, so t = 0 gives `base` and t = 1 gives their sum:
// 28 with step 8 is 32 at t = 0.5 and 36 at full hover. The clamp comes before the narrowing to 8
// bits, which would otherwise wrap a sum above 255.
Rgb channel_mix(float t, Rgb base, Rgb step) {
    const auto c = [t](int b, int s) { return std::uint8_t(std::clamp(std::lround(b + s * t), 0l, 255l)); };
    return {c(base.r, step.r), c(base.g, step.g), c(base.b, step.b)};
}

ImVec2 at(ImVec2 c, float x, float y) { return ImVec2(c.x + x, c.y + y); }

// The closed square c ± 8.5 in dashes of 4 and gaps of 2.5, clockwise from the top left.
void dashed_square(ImDrawList* p, ImVec2 c, ImU32 col) {
    const ImVec2 corners[5] = {at(c, -8.5f, -8.5f), at(c, 8.5f, -8.5f), at(c, 8.5f, 8.5f), at(c, -8.5f, 8.5f),
                               at(c, -8.5f, -8.5f)};
    // The phase carries over the corners, so the pattern runs on unbroken. The first side holds
    // dash, gap, dash, gap, dash (4 + 2.5 + 4 + 2.5 + 4 = 17) and the second therefore starts with
    // a gap.
    float phase = 0;  // distance into the current dash-gap period
    for (int side = 0; side < 4; ++side) {
        const ImVec2 a = corners[side], b = corners[side + 1];
        // Twice 8.5; it has to change together with the corners above.
        const float len = 17.0f;
        float pos = 0;
        while (pos < len) {
            const bool dash = phase < 4.0f;
            const float left = dash ? 4.0f - phase : 6.5f - phase;
            // A piece ends at the corner at the latest. The second side ends 1.5 into a dash, and
            // the third side draws the remaining 2.5.
            const float step = std::min(left, len - pos);
            if (dash) {
                const float t0 = pos / len, t1 = (pos + step) / len;
                p->AddLine(ImVec2(a.x + (b.x - a.x) * t0, a.y + (b.y - a.y) * t0),
                           ImVec2(a.x + (b.x - a.x) * t1, a.y + (b.y - a.y) * t1), col, kStroke);
            }
            pos += step;
            phase = std::fmod(phase + step, 6.5f);
        }
    }
}

void drawn_icon(ImDrawList* p, Tool tool, ImVec2 c, ImU32 col) {
    switch (tool) {
        case Tool::Marquee: dashed_square(p, c, col); break;
        case Tool::Shape:
            p->AddRect(at(c, -10, -9.5f), at(c, 3.5f, 3), col, 2, 0, kStroke);
            p->AddCircle(at(c, 3.5f, 3.5f), 6.5f, col, 0, kStroke);
            break;
        case Tool::Stamp: {
            p->AddCircle(c, 9.5f, col, 0, kStroke);
            const ImVec2 check[3] = {at(c, -4.5f, 0.5f), at(c, -1.2f, 3.8f), at(c, 4.8f, -3.2f)};
            p->AddPolyline(check, 3, col, 0, kStroke);
            break;
        }
        case Tool::Fill: {
            // The filled triangle shares three corners with the outline below, so the bucket looks
            // partly full.
            p->AddTriangleFilled(at(c, -9, -1), at(c, 5.5f, -0.5f), at(c, -1.5f, 6.5f), col);
            const ImVec2 bucket[4] = {at(c, -9, -1), at(c, -2, -8), at(c, 5.5f, -0.5f), at(c, -1.5f, 6.5f)};
            p->AddPolyline(bucket, 4, col, ImDrawFlags_Closed, kStroke);
            p->AddTriangleFilled(at(c, 8, 0.5f), at(c, 10.6f, 5.2f), at(c, 5.4f, 5.2f), col);
            p->AddCircleFilled(at(c, 8, 6), 2.6f, col);
            break;
        }
        case Tool::Eraser: {
            // The filled end lies within the outline: two corners are shared, and the other two
            // sit on its long edges about 39% of the way along.
            const ImVec2 end[4] = {at(c, -9.546f, 1.682f), at(c, -4.596f, -3.268f), at(c, 1.768f, 3.096f),
                                   at(c, -3.182f, 8.046f)};
            p->AddConvexPolyFilled(end, 4, col);
            const ImVec2 whole[4] = {at(c, -9.546f, 1.682f), at(c, 3.182f, -11.046f), at(c, 9.546f, -4.682f),
                                     at(c, -3.182f, 8.046f)};
            p->AddPolyline(whole, 4, col, ImDrawFlags_Closed, kStroke);
            p->AddLine(at(c, -9, 9.5f), at(c, 9, 9.5f), col, 1.6f);
            break;
        }
        // Reached by no tool that has a glyph; a tool with 0 in kGlyphs and no case here would get
        // an empty button.
        default: break;
    }
}

void tool_button(shell::Gui& gui, Editor& editor, Tool tool) {
    const std::size_t i = std::size_t(tool);
    // All buttons use the label "##tool"; the pushed index is what gives each its own ID, which
    // also keys its hover fade.
    ImGui::PushID(int(i));
    const ImGuiID id = ImGui::GetID("##tool");
    const bool clicked = ImGui::InvisibleButton("##tool", ImVec2(kButton, kButton));
    const bool hovered = ImGui::IsItemHovered();
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    const float t = gui.animate_bool(shell::Id::from_raw(id).with("hover"), hovered, 0.12f);
    ImDrawList* p = ImGui::GetWindowDrawList();
    ImU32 icon;
    if (editor.tool == tool) {
        theme::paint_gradient_rect(gui, p, min, max, std::uint8_t(kRadius), IM_COL32_WHITE);
        icon = IM_COL32_WHITE;
    } else {
        p->AddRectFilled(min, max, channel_mix(t, {28, 32, 40}, {8, 9, 12}).u32(), kRadius);
        p->AddRect(ImVec2(min.x + 0.5f, min.y + 0.5f), ImVec2(max.x - 0.5f, max.y - 0.5f),
                   channel_mix(t, {40, 45, 56}, {16, 18, 22}).u32(), kRadius, 0, 1);
        icon = channel_mix(t, {139, 147, 167}, {97, 91, 76}).u32();
    }
    const ImVec2 c((min.x + max.x) / 2, (min.y + max.y) / 2);
    if (kGlyphs[i]) {
        const std::string g = ui::glyph(kGlyphs[i]);
        ImFont* font = gui.fonts().font(theme::kIcons, kGlyphSize);
        // The glyph is centred by its measured box, not by the nominal font size.
        const ImVec2 box = ui::text_box(font, kGlyphSize, g);
        p->AddText(font, kGlyphSize, ImVec2(c.x - box.x / 2, c.y - box.y / 2), icon, g.c_str());
    } else {
        drawn_icon(p, tool, c, icon);
    }
    if (hovered) ui::tooltip(std::string(tool_label(tool)) + "   " + kKeyNames[i]);
    // Applied after the painting above, so this button still shows its old look for the current
    // frame.
    if (clicked) editor.set_tool(tool);
    ImGui::PopID();
}

}  // namespace

void tool_palette(shell::Gui& gui, Editor& editor) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 8));
    for (std::size_t i = 0; i < kToolCount; ++i) {
        // Indexes 0, 4, 8 and so on start a new row. A row of four takes 4 × 46 + 3 × 8 = 208
        // points.
        if (i % 4 != 0) ImGui::SameLine();
        tool_button(gui, editor, Tool(i));
    }
    ImGui::PopStyleVar();
}

}  // namespace kivo::editor
