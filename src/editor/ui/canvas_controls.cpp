/*
 * Paints small canvas decorations: a two-coloured dashed outline and text labels on a dark box.
 * Both outline passes share one dash walker, and labels are measured and drawn with the same font
 * and size so that the box fits its text.
 */
#include "editor/ui/canvas_controls.hpp"

#include <cmath>

#include "theme/fonts_setup.hpp"

namespace kivo::editor {

namespace {

constexpr float kLabelSize = 12.0f;

// Dashes along a closed path: on where (distance + shift) mod period < dash.
void paint_dashes(ImDrawList* list, const std::array<ImVec2, 4>& pts, float dash, float gap, float shift, ImU32 color) {
    const float period = dash + gap;
    float travelled = 0.0f;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const ImVec2 a = pts[i], b = pts[(i + 1) % pts.size()];
        const float len = std::hypot(b.x - a.x, b.y - a.y);
        float s = 0.0f;
        while (s < len) {
            // The distance runs on across corners, so a dash bends round them. With dash 6 and gap
            // 4, a side of 8 ends 2 into a gap and the next side begins with the other 2.
            const float phase = std::fmod(travelled + s + shift, period);
            const bool on = phase < dash;
            const float run = std::min((on ? dash : period) - phase, len - s);
            if (on && run > 0.0f) {
                const float t0 = s / len, t1 = (s + run) / len;
                list->AddLine({a.x + (b.x - a.x) * t0, a.y + (b.y - a.y) * t0},
                              {a.x + (b.x - a.x) * t1, a.y + (b.y - a.y) * t1}, color, 1.5f);
            }
            // The floor is for a run that rounding has brought to zero, which would leave s where
            // it is.
            s += std::max(run, 1e-3f);
        }
        travelled += len;
    }
}

ImFont* label_font(shell::Fonts& fonts) { return fonts.font(theme::kMedium, kLabelSize); }

}  // namespace

void paint_dashed_quad(ImDrawList* list, const std::array<ImVec2, 4>& corners) {
    paint_dashes(list, corners, 6.0f, 4.0f, 0.0f, kAccent);
    paint_dashes(list, corners, 4.0f, 6.0f, 4.0f, kWhite);  // on where the accent pass is off
}

ImVec2 label_text_size(shell::Fonts& fonts, std::string_view text) {
    // The huge width limit and a wrap width of 0 keep the text from being wrapped.
    return label_font(fonts)->CalcTextSizeA(kLabelSize, 1e9f, 0.0f, text.data(), text.data() + text.size());
}

// The position is the text's top left corner, and the box extends 7 points sideways and 4 up and
// down: a 40 x 12 text at (100, 50) gets a box from (93, 46) to (147, 66).
void paint_label(ImDrawList* list, shell::Fonts& fonts, ImVec2 pos, std::string_view text) {
    const ImVec2 size = label_text_size(fonts, text);
    list->AddRectFilled({pos.x - 7, pos.y - 4}, {pos.x + size.x + 7, pos.y + size.y + 4}, IM_COL32(0, 0, 0, 200), 6.0f);
    list->AddText(label_font(fonts), kLabelSize, pos, kWhite, text.data(), text.data() + text.size());
}

}  // namespace kivo::editor
