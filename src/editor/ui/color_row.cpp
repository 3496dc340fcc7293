// The colour section of the tools panel: the preset swatches, the custom
// colour button with its picker popup, the hexadecimal field and the
// eyedropper button.

#include <algorithm>
#include <array>

#include "editor/hsv.hpp"
#include "editor/option_rows.hpp"
#include "editor/ui/tools_panel.hpp"
#include "editor/ui/ui_text.hpp"
#include "theme/popups.hpp"
#include "theme/widgets.hpp"

namespace kivo::editor {

namespace {

using theme::Rgb;

constexpr Rgb kOutline{0x38, 0x3F, 0x4E};
constexpr float kSquare = 30;
constexpr float kPickerWidth = 220, kSquareHeight = 130, kHueHeight = 12;

// Draws with full alpha whatever c[3] holds, so swatches and the picker's gradients hide nothing
// behind them.
ImU32 opaque(Straight c) { return IM_COL32(c[0], c[1], c[2], 255); }
ImU32 premultiplied_u32(Premultiplied c) {
    // The toolkit blends straight colours; show the straight form.
    const Straight s = to_straight(c);
    return IM_COL32(s[0], s[1], s[2], s[3]);
}

// Reads the state of the last submitted item, so it must be called before another item follows.
void hand_while_hovered() {
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
}

// A press held on the last item: the pointer's fraction of its width and height.
bool held_fraction(ImVec2 min, ImVec2 max, float& fx, float& fy) {
    // An item stays active while the button is held, even once the pointer has left it, so the
    // fractions can fall below 0 or above 1. In a 220 px wide item, a pointer 55 px from the left
    // gives 0.25. When nothing is held, fx and fy keep their old values.
    if (!ImGui::IsItemActive()) return false;
    const ImVec2 m = ImGui::GetIO().MousePos;
    fx = (m.x - min.x) / (max.x - min.x);
    fy = (m.y - min.y) / (max.y - min.y);
    return true;
}

}  // namespace

void color_swatches(shell::Gui&, float width, Editor& editor) {
    // Without horizontal spacing, cells of width / 8 sit edge to edge: at width 240 each is 30 px
    // and eight fill the row.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, ImGui::GetStyle().ItemSpacing.y));
    const Straight current = to_straight(editor.color);
    std::optional<Straight> clicked;
    for (std::size_t i = 0; i < kSwatchColors.size(); ++i) {
        const Straight c = kSwatchColors[i];
        if (i > 0) ImGui::SameLine();
        // The swatches share one label, so the index is what tells their ids apart.
        ImGui::PushID(int(i));
        if (ImGui::InvisibleButton("##swatch", ImVec2(width / 8, 24))) clicked = c;
        hand_while_hovered();
        const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        const ImVec2 centre((min.x + max.x) / 2, (min.y + max.y) / 2);
        ImDrawList* p = ImGui::GetWindowDrawList();
        // The 2 px ring at radius 11 spans 10 to 12, which leaves a gap of 2 px around the disc of
        // radius 8.
        if (c == current) p->AddCircle(centre, 11, theme::ACCENT.u32(), 0, 2);
        p->AddCircleFilled(centre, 8, opaque(c));
        if (i >= 6) p->AddCircle(centre, 8, kOutline.u32(), 0, 1);
        ImGui::PopID();
    }
    ImGui::PopStyleVar();
    // Applied once the row is drawn and the style restored; the ring moves to the new swatch in
    // the next frame.
    if (clicked) pick_swatch(editor, *clicked);
}

void color_popup(shell::Gui& gui, Editor& editor, float width) {
    // Custom colour button with the picker popup to its left.
    const bool clicked = ImGui::InvisibleButton("Custom color", ImVec2(kSquare, kSquare));
    // Hover state and corners belong to the last item, so they are taken before the popup or the
    // text field submits others.
    const bool hovered = ImGui::IsItemHovered();
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    ImDrawList* p = ImGui::GetWindowDrawList();
    p->AddRectFilled(min, max, premultiplied_u32(editor.color), 7);
    const float line = hovered ? 2.0f : 1.0f;
    // A stroke is centred on its path; moving it in by half its width keeps it inside the button,
    // 1 px in for the 2 px hover line.
    p->AddRect(ImVec2(min.x + line / 2, min.y + line / 2), ImVec2(max.x - line / 2, max.y - line / 2),
               hovered ? theme::ACCENT.u32() : kOutline.u32(), 7, 0, line);
    if (hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ui::tooltip("Custom color");
    }
    // Beside the panel, to its left, and on the window however tall it is.
    theme::Response control;
    // The button is a bare toolkit item, so the response the popup expects is filled in by hand.
    control.clicked = clicked;
    control.visible = ImGui::IsItemVisible();
    control.min = min;
    control.max = max;
    theme::toggled_popup(gui, "color-picker", control, ImVec2(min.x - 10, min.y), [&] { color_picker(gui, editor); },
                         true);

    // The hexadecimal field.
    ImGui::SameLine();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // What the two squares, the two gaps and 8 px more leave over: at width 240 and spacing 8 that
    // is 240 - 60 - 16 - 8 = 156. It never goes under 20.
    ImGui::SetNextItemWidth(std::max(width - kSquare - kSquare - 2 * spacing - 8, 20.0f));
    // Seven characters and the closing zero; copying at most size() - 1 into a zeroed buffer keeps
    // that zero.
    std::array<char, 8> buffer{};
    const std::string shown = editor.color_text ? *editor.color_text : hex_text(to_straight(editor.color));
    std::copy_n(shown.begin(), std::min(shown.size(), buffer.size() - 1), buffer.begin());
    const bool enter = ImGui::InputText("##hex", buffer.data(), buffer.size(), ImGuiInputTextFlags_EnterReturnsTrue);
    // The last argument is true when the entry ends, by Enter or by losing focus, and false in
    // each frame it is still being edited. In the frame focus is lost the item is no longer
    // active, so only the first branch catches it.
    if (enter || ImGui::IsItemDeactivated())
        type_color_text(editor, buffer.data(), true);
    else if (ImGui::IsItemActive())
        type_color_text(editor, buffer.data(), false);
    // Comes after the final text has been handed over above, and runs in each frame the field is
    // without focus.
    if (!ImGui::IsItemActive()) leave_color_text(editor);

    // The eyedropper.
    ImGui::SameLine();
    // Read before the click is handled, so the tooltip and the ring agree within one frame.
    const bool on = editor.eyedropper.has_value();
    const theme::Response r = theme::icon_button(gui, ui::glyph(0xE3B8),
                                                 on ? "Cancel (Esc)" : "Pick a color from the image (I)", kSquare, true);
    if (on)
        p->AddRect(ImVec2(r.min.x + 0.75f, r.min.y + 0.75f), ImVec2(r.max.x - 0.75f, r.max.y - 0.75f),
                   theme::ACCENT.u32(), 8, 0, 1.5f);
    if (r.clicked) editor.toggle_eyedropper();
}

void color_picker(shell::Gui&, Editor& editor) {
    // Only saturation and value are used from here. The hue comes from shown_hue, since a grey or
    // black has no hue that could be worked back from its colour.
    const Hsv hsv = to_hsv(to_straight(editor.color));
    const float hue = shown_hue(editor);
    ImDrawList* p = ImGui::GetWindowDrawList();

    // Saturation-value square.
    ImGui::InvisibleButton("##sv", ImVec2(kPickerWidth, kSquareHeight));
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    // The toolkit draws shapes through the font texture; its white pixel leaves the vertex colours
    // unchanged.
    const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
    const auto vertex_colour = [&](float h, float s, float v) { return opaque(from_hsv({h, s, v})); };
    // Must match exactly what is written below: 1536 indices and 289 vertices. The grid is needed
    // because colours blend linearly inside a triangle, while saturation and value multiply, so
    // two large triangles would show their diagonal.
    p->PrimReserve(16 * 16 * 6, 17 * 17);
    // Taken after the reservation, which may restart the vertex numbering when 16-bit indices run
    // out.
    const ImDrawIdx first = ImDrawIdx(p->_VtxCurrentIdx);
    // Saturation grows to the right and value falls downwards: i = 4, j = 8 is vertex 17 * 4 + 8 =
    // 76, with saturation 0.5 and value 0.75.
    for (int i = 0; i <= 16; ++i)
        for (int j = 0; j <= 16; ++j)
            p->PrimWriteVtx(ImVec2(a.x + j / 16.0f * (b.x - a.x), a.y + i / 16.0f * (b.y - a.y)), uv,
                            vertex_colour(hue, j / 16.0f, 1 - i / 16.0f));
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j) {
            // k is the cell's top left corner, k + 1 its right neighbour and k + 17 the vertex
            // below. The last cell has k = 270 and ends at k + 18 = 288, the last vertex.
            const ImDrawIdx k = ImDrawIdx(first + 17 * i + j);
            p->PrimWriteIdx(k), p->PrimWriteIdx(ImDrawIdx(k + 1)), p->PrimWriteIdx(ImDrawIdx(k + 17));
            p->PrimWriteIdx(ImDrawIdx(k + 1)), p->PrimWriteIdx(ImDrawIdx(k + 18)), p->PrimWriteIdx(ImDrawIdx(k + 17));
        }
    p->AddRect(a, b, IM_COL32(56, 63, 78, 255), 0, 0, 1);
    // Value is measured from the bottom: saturation 0.25 and value 0.9 put the marker 55 px right
    // and 13 px down. The wider dark circle under the white one keeps it visible on pale colours.
    const ImVec2 marker(a.x + hsv.s * (b.x - a.x), a.y + (1 - hsv.v) * (b.y - a.y));
    p->AddCircle(marker, 6, IM_COL32(0, 0, 0, 120), 0, 2.5f);
    p->AddCircle(marker, 6, IM_COL32_WHITE, 0, 1.5f);
    float fx = 0, fy = 0;
    const bool sv_held = held_fraction(a, b, fx, fy);
    // Copied because the hue bar reuses fx and fy. sv_y still counts from the top, where value is
    // 1.
    const float sv_x = fx, sv_y = fy;

    // The gap comes to 6 px plus one item spacing: with a spacing of 4, it is 4 + 2 + 4 = 10.
    ImGui::Dummy(ImVec2(0, 6 - ImGui::GetStyle().ItemSpacing.y));

    // Hue bar.
    ImGui::InvisibleButton("##hue", ImVec2(kPickerWidth, kHueHeight));
    const ImVec2 c = ImGui::GetItemRectMin(), d = ImGui::GetItemRectMax();
    // 36 steps put a vertex on each sixth of the hue circle, where the blend changes direction, so
    // linear blending between columns stays exact.
    p->PrimReserve(36 * 6, 37 * 2);
    const ImDrawIdx start = ImDrawIdx(p->_VtxCurrentIdx);
    for (int j = 0; j <= 36; ++j) {
        const float x = c.x + j / 36.0f * (d.x - c.x);
        const ImU32 col = vertex_colour(j / 36.0f, 1, 1);
        p->PrimWriteVtx(ImVec2(x, c.y), uv, col);
        p->PrimWriteVtx(ImVec2(x, d.y), uv, col);
    }
    for (int j = 0; j < 36; ++j) {
        // Even vertices lie on the top edge and odd ones on the bottom; the last step has k = 70
        // and ends at vertex 73.
        const ImDrawIdx k = ImDrawIdx(start + 2 * j);
        p->PrimWriteIdx(k), p->PrimWriteIdx(ImDrawIdx(k + 1)), p->PrimWriteIdx(ImDrawIdx(k + 2));
        p->PrimWriteIdx(ImDrawIdx(k + 1)), p->PrimWriteIdx(ImDrawIdx(k + 3)), p->PrimWriteIdx(ImDrawIdx(k + 2));
    }
    const float hx = c.x + hue * (d.x - c.x);
    p->AddRectFilled(ImVec2(hx - 2.5f, c.y - 3), ImVec2(hx + 2.5f, d.y + 3), IM_COL32_WHITE, 2);
    p->AddRect(ImVec2(hx - 2.5f, c.y - 3), ImVec2(hx + 2.5f, d.y + 3), IM_COL32(0, 0, 0, 140), 2, 0, 1);
    const bool hue_held = held_fraction(c, d, fx, fy);

    // Applied after both controls are drawn, so one frame shows one colour throughout. Both calls
    // repeat in each frame of a hold, moved or not.
    if (sv_held) pick_saturation_value(editor, sv_x, sv_y);
    if (hue_held) pick_hue(editor, fx);
}

}  // namespace kivo::editor
