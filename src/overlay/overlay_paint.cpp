/*
 * Draws the result of one overlay step into an ImGui draw list. paint_frame chooses the painter by
 * the frame's paint value, and the region and screen-pick painters build on the shared helpers for
 * labels, hint bar and outline. Shapes cover those added before them, so dimming and backgrounds
 * have to come first. Selection, windows and pointer arrive in monitor coordinates and have the
 * offset f subtracted here, while the loupe's point is already in overlay coordinates. Guide lines
 * and the outline write their own vertices, because their colour varies along the line.
 */
#include "overlay/overlay_paint.hpp"

#include <algorithm>
#include <cmath>

#include "branding/brand.hpp"
#include "loupe/loupe.hpp"

namespace kivo::overlay {

namespace {

constexpr ImU32 black(int alpha) { return IM_COL32(0, 0, 0, alpha); }
constexpr ImU32 white(int alpha) { return IM_COL32(255, 255, 255, alpha); }
constexpr ImU32 kDim = IM_COL32(0, 0, 0, 110);

// The font's size in points: the atlas holds it at the screen's pixel size
// and its scale brings it back.
float point_size(const ImFont* font) { return font->FontSize * font->Scale; }

// The width limit of FLT_MAX and the wrap width of 0 turn wrapping off, so a long text is measured
// at its full width.
ImVec2 text_size(ImFont* font, std::string_view text) {
    return font->CalcTextSizeA(point_size(font), FLT_MAX, 0, text.data(), text.data() + text.size());
}

void add_text(ImDrawList* painter, ImFont* font, ImVec2 at, ImU32 colour, std::string_view text) {
    // The end pointer is passed because a string_view need not end in a null character.
    painter->AddText(font, point_size(font), at, colour, text.data(), text.data() + text.size());
}

// Rounded-rectangle outline, clockwise from the top-left corner's arc.
std::vector<ImVec2> rounded_rect(const Rect& g, float r) {
    std::vector<ImVec2> points;
    constexpr int kArc = 8;
    const ImVec2 centres[4] = {{g.x0 + r, g.y0 + r}, {g.x1 - r, g.y0 + r}, {g.x1 - r, g.y1 - r}, {g.x0 + r, g.y1 - r}};
    for (int corner = 0; corner < 4; ++corner) {
        // With y pointing down, growing angles run clockwise. The first arc goes from the leftmost
        // point, at pi, to the topmost, at 3 pi / 2.
        const double start = M_PI + corner * M_PI / 2;
        // Both ends of the arc are included, nine points per corner; the straight sides arise from
        // joining one arc's last point to the next arc's first.
        for (int i = 0; i <= kArc; ++i) {
            const double a = start + (M_PI / 2) * i / kArc;
            points.push_back(ImVec2(centres[corner].x + r * float(std::cos(a)), centres[corner].y + r * float(std::sin(a))));
        }
    }
    return points;
}

ImU32 to_colour(const Rgba8& c) { return IM_COL32(c[0], c[1], c[2], c[3]); }

// The strips above and below span the full width, and those at the sides fill only the height
// between them. They must not overlap, since the colour is translucent and would darken twice.
void dim_around(ImDrawList* painter, const Rect& u, const Rect& s) {
    painter->AddRectFilled(ImVec2(u.x0, u.y0), ImVec2(u.x1, s.y0), kDim);
    painter->AddRectFilled(ImVec2(u.x0, s.y1), ImVec2(u.x1, u.y1), kDim);
    painter->AddRectFilled(ImVec2(u.x0, s.y0), ImVec2(s.x0, s.y1), kDim);
    painter->AddRectFilled(ImVec2(s.x1, s.y0), ImVec2(u.x1, s.y1), kDim);
}

void draw_magnifier(ImDrawList* painter, const OverlayState& state, Vec2 p, Vec2 q, const Rect& u,
                    ImTextureID picture, ImFont* font) {
    auto m = magnifier_box(state, p, q, Vec2{u.x1, u.y1});
    if (!m) return;
    const float w = float(state.shot.image.width), h = float(state.shot.image.height);
    const ImVec2 b(m->box.x, m->box.y);
    painter->AddRectFilled(ImVec2(b.x - 2, b.y - 2), ImVec2(b.x + 152, b.y + 152), black(255), 4);
    // Shows 25 by 25 pixels at 6 points each. For pixel 100 the range is 88 to 113, which puts
    // that pixel at 72 to 78 in the box, just where the small marker is drawn. The positions are
    // divided by the picture's size, so the texture has to cover exactly the picture.
    painter->AddImage(picture, b, ImVec2(b.x + 150, b.y + 150), ImVec2((m->pixel_x - 12) / w, (m->pixel_y - 12) / h),
                      ImVec2((m->pixel_x + 13) / w, (m->pixel_y + 13) / h));
    painter->AddRect(ImVec2(b.x + 72, b.y + 72), ImVec2(b.x + 78, b.y + 78), IM_COL32(190, 86, 177, 255), 0, 0, 1.5f);
    painter->AddRect(b, ImVec2(b.x + 150, b.y + 150), white(255), 4, 0, 2);
    // The label sits 6 points under the box, in the room that magnifier_box keeps free when it
    // chooses the side.
    draw_label(painter, b.x, b.y + 156,
               magnifier_label(state.shot.image.view(), std::uint32_t(m->pixel_x), std::uint32_t(m->pixel_y)), font);
}

void paint_region(ImDrawList* painter, const OverlayState& state, const OverlayFrame& frame, Vec2 f, const Rect& u,
                  ImTextureID picture, const PaintFonts& fonts, double time) {
    std::optional<Rect> s;
    std::string label;
    // The selection is tested first because overlay_step still reports a hovered window during a
    // drag.
    if (frame.selection) {
        s = Rect{frame.selection->x0 - f.x, frame.selection->y0 - f.y, frame.selection->x1 - f.x,
                 frame.selection->y1 - f.y};
        label = size_label(state, *frame.selection);
    } else if (frame.hovered) {
        // The index refers to this shot's window list, which must not change between the step and
        // the painting.
        const auto& w = state.shot.windows[*frame.hovered];
        s = Rect{w.x - f.x, w.y - f.y, w.x + w.width - f.x, w.y + w.height - f.y};
        label = w.label;
    }
    if (s) {
        dim_around(painter, u, *s);
        draw_selection_outline(painter, *s, outline_phase(state.animations, time));
        // The label goes 28 points above the rectangle. If that is off the top it is held 4 points
        // below the screen's edge: with the screen at 0 and a rectangle at 10, it lands at 4 and
        // not at -18.
        draw_label(painter, s->x0, std::max(s->y0 - 28, u.y0 + 4), label, fonts.label);
    } else {
        painter->AddRectFilled(ImVec2(u.x0, u.y0), ImVec2(u.x1, u.y1), kDim);
    }
    if (frame.on_monitor) {
        // on_monitor is true only when the pointer has a value, so it can be read without a check.
        const Vec2 p = *frame.pointer;
        const Vec2 q{p.x - f.x, p.y - f.y};
        // The guides help to place the press, and they stop once a rectangle is being dragged.
        if (!frame.selection) {
            draw_guide_line(painter, ImVec2(u.x0, q.y), ImVec2(u.x1, q.y), u);
            draw_guide_line(painter, ImVec2(q.x, u.y0), ImVec2(q.x, u.y1), u);
        }
        draw_magnifier(painter, state, p, q, u, picture, fonts.label);
    }
    draw_hint_bar(painter, u, hint_text(state), fonts.hint);
}

void paint_screen_pick(ImDrawList* painter, const OverlayState& state, const OverlayFrame& frame, const Rect& u,
                       const PaintFonts& fonts, double time) {
    painter->AddRectFilled(ImVec2(u.x0, u.y0), ImVec2(u.x1, u.y1), black(frame.on_monitor ? 40 : 130));
    // The outline reaches 3 points beyond its rectangle, so the inset of 7 leaves 4 points to the
    // screen's edge.
    if (frame.on_monitor)
        draw_selection_outline(painter, Rect{u.x0 + 7, u.y0 + 7, u.x1 - 7, u.y1 - 7},
                               outline_phase(state.animations, time));
    // Kept in a named string because the table below holds only a view of it.
    const std::string monitor = monitor_text(state);
    struct Line {
        std::string_view text;
        ImFont* font;
        ImU32 colour;
    };
    const Line lines[3] = {{"Click to capture this screen", fonts.card_title, white(255)},
                           {monitor, fonts.card_text, white(200)},
                           {"Or click another screen", fonts.card_small, white(140)}};
    float width = 0, height = 0;
    ImVec2 sizes[3];
    // All lines are measured before anything is drawn, since the card lies under the text but
    // takes its size from it.
    for (int i = 0; i < 3; ++i) {
        sizes[i] = text_size(lines[i].font, lines[i].text);
        width = std::max(width, sizes[i].x);
        height += sizes[i].y;
    }
    const ImVec2 c((u.x0 + u.x1) / 2, (u.y0 + u.y1) / 2);
    const ImVec2 card0(c.x - width / 2 - 32, c.y - height / 2 - 24);
    painter->AddRectFilled(card0, ImVec2(c.x + width / 2 + 32, c.y + height / 2 + 24), black(200), 16);
    const float gaps[3] = {24, 10, 14};
    float y = card0.y;
    for (int i = 0; i < 3; ++i) {
        y += gaps[i];
        add_text(painter, lines[i].font, ImVec2(c.x - sizes[i].x / 2, y), lines[i].colour, lines[i].text);
        y += sizes[i].y;
    }
    draw_hint_bar(painter, u, hint_text(state), fonts.hint);
}

}  // namespace

void draw_hint_bar(ImDrawList* painter, const Rect& u, std::string_view text, ImFont* font) {
    const ImVec2 size = text_size(font, text);
    // The text's middle stays 40 points below the top whatever the font's height. On a 1000-point
    // screen from 0, a text 200 wide starts at 400 and its bar runs from 386 to 614.
    const ImVec2 at((u.x0 + u.x1) / 2 - size.x / 2, u.y0 + 40 - size.y / 2);
    painter->AddRectFilled(ImVec2(at.x - 14, at.y - 8), ImVec2(at.x + size.x + 14, at.y + size.y + 8), black(190), 8);
    add_text(painter, font, at, white(255), text);
}

void draw_label(ImDrawList* painter, float x, float y, std::string_view text, ImFont* font) {
    // Without this, a window with no label would get a small empty box.
    if (text.empty()) return;
    const ImVec2 size = text_size(font, text);
    painter->AddRectFilled(ImVec2(x, y), ImVec2(x + size.x + 12, y + size.y + 8), black(200), 4);
    add_text(painter, font, ImVec2(x + 6, y + 4), white(255), text);
}

void draw_guide_line(ImDrawList* painter, ImVec2 a, ImVec2 b, const Rect& u) {
    ImVec2 n(b.x - a.x, b.y - a.y);
    const float length = std::hypot(n.x, n.y);
    // A line of no length keeps a zero direction, which avoids the division and gives a quad
    // without area.
    if (length > 0) n = ImVec2(n.x / length, n.y / length);
    // Half a point to each side makes the line one point thick.
    const ImVec2 h(n.y / 2, -n.x / 2);
    const ImVec2 v[4] = {{a.x + h.x, a.y + h.y}, {b.x + h.x, b.y + h.y}, {b.x - h.x, b.y - h.y}, {a.x - h.x, a.y - h.y}};
    auto colour = [&](ImVec2 p) {
        // Averages the progress across and down the screen, 0 at the top left and 1 at the bottom
        // right. A full-width line at half height thus runs from 0.25 to 0.75. The lower bound of
        // 1 on the sizes prevents a division by zero.
        const float t = std::clamp(((p.x - u.x0) / std::max(u.x1 - u.x0, 1.0f) + (p.y - u.y0) / std::max(u.y1 - u.y0, 1.0f)) / 2,
                                   0.0f, 1.0f);
        auto channel = [](float value) {
            const float c = std::clamp(std::round(value), 0.0f, 255.0f);
            // Adding 0.5 before the cut to int rounds to the nearest: 255 gives 217.25 and so 217.
            return int(std::clamp(c * 0.85f + 0.5f, 0.0f, 255.0f));
        };
        return IM_COL32(channel(255 - 131 * t), channel(94 - 17 * t), channel(98 + 157 * t), 217);
    };
    // The atlas's white pixel leaves the vertex colour as it is, so the quad can share a draw call
    // with text.
    const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
    painter->PrimReserve(6, 4);
    // Read after PrimReserve, which may start a new vertex offset, and before the vertices are
    // written, as each write advances it. The counts reserved must match the writes below.
    const auto base = ImDrawIdx(painter->_VtxCurrentIdx);
    for (const ImVec2& p : v) painter->PrimWriteVtx(p, uv, colour(p));
    for (int i : {0, 1, 2, 0, 2, 3}) painter->PrimWriteIdx(ImDrawIdx(base + i));
}

std::vector<ImVec2> selection_outline_points(const Rect& r) {
    // Growing by 1.5 points, half the outline's thickness, puts the drawn line outside the
    // rectangle, so it covers none of the selected picture.
    const Rect g{r.x0 - 1.5f, r.y0 - 1.5f, r.x1 + 1.5f, r.y1 + 1.5f};
    // The corner is 7 points, or half the shorter side if that is less, plus the growth. A 100 by
    // 10 rectangle gets 5 + 1.5 = 6.5, exactly half of the grown height of 13.
    float radius = std::max(0.0f, std::min({(r.y1 - r.y0) / 2, (r.x1 - r.x0) / 2, 7.0f})) + 1.5f;
    radius = std::min(radius, std::min(g.x1 - g.x0, g.y1 - g.y0) / 2);
    const std::vector<ImVec2> outline = rounded_rect(g, radius);
    std::vector<ImVec2> points;
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const ImVec2 a = outline[i], b = outline[(i + 1) % outline.size()];
        const float length = std::hypot(b.x - a.x, b.y - a.y);
        // A side of 95 points becomes 10 steps of 9.5. The lower bound keeps one point for
        // coinciding neighbours, and the upper one limits long sides: 1920 points become 128 steps
        // of 15.
        const int k = std::clamp(int(std::ceil(length / 10)), 1, 128);
        // Stops short of the end point, which the next edge adds as its start.
        for (int j = 0; j < k; ++j) {
            const float t = float(j) / float(k);
            points.push_back(ImVec2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t));
        }
    }
    return points;
}

void draw_selection_outline(ImDrawList* painter, const Rect& r, double phase) {
    const std::vector<ImVec2> points = selection_outline_points(r);
    const auto gradient = branding::brand_gradient_color((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2, phase);
    // One segment at a time, so that each point keeps its own colour.
    for (std::size_t i = 0; i < points.size(); ++i) {
        // The index wraps around so that the last segment closes the outline.
        const ImVec2 a = points[i], b = points[(i + 1) % points.size()];
        const ImU32 ca = to_colour(gradient(a.x, a.y)), cb = to_colour(gradient(b.x, b.y));
        ImVec2 n(b.x - a.x, b.y - a.y);
        const float length = std::hypot(n.x, n.y);
        // Coinciding points have no direction, and the divisions below need a length above zero.
        if (length <= 0) continue;
        // 1.5 points each side, a little longer so that the joins close.
        const ImVec2 h(-n.y / length * 1.5f, n.x / length * 1.5f);
        const ImVec2 e(n.x / length * 0.75f, n.y / length * 0.75f);
        const ImVec2 a0(a.x - e.x, a.y - e.y), b0(b.x + e.x, b.y + e.y);
        const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
        painter->PrimReserve(6, 4);
        const auto base = ImDrawIdx(painter->_VtxCurrentIdx);
        painter->PrimWriteVtx(ImVec2(a0.x + h.x, a0.y + h.y), uv, ca);
        painter->PrimWriteVtx(ImVec2(b0.x + h.x, b0.y + h.y), uv, cb);
        painter->PrimWriteVtx(ImVec2(b0.x - h.x, b0.y - h.y), uv, cb);
        painter->PrimWriteVtx(ImVec2(a0.x - h.x, a0.y - h.y), uv, ca);
        for (int idx : {0, 1, 2, 0, 2, 3}) painter->PrimWriteIdx(ImDrawIdx(base + idx));
    }
}

void paint_frame(ImDrawList* painter, const OverlayState& state, const OverlayFrame& frame, Vec2 f, const Rect& u,
                 ImTextureID picture, const PaintFonts& fonts, double time) {
    switch (frame.paint) {
        case Paint::Nothing: break;
        case Paint::Region: paint_region(painter, state, frame, f, u, picture, fonts, time); break;
        case Paint::ScreenPick: paint_screen_pick(painter, state, frame, u, fonts, time); break;
        // Paints the hint bar and then, through the fall-through, the loupe. A copied colour shows
        // the loupe alone.
        case Paint::ColorHint:
            draw_hint_bar(painter, u, hint_text(state), fonts.hint);
            [[fallthrough]];
        case Paint::ColorCopied:
            // There is no loupe while the pointer is off this monitor.
            if (frame.loupe)
                loupe::draw(painter, state.shot.image.view(), ImVec2(frame.loupe->at.x, frame.loupe->at.y),
                            frame.loupe->pixel_x, frame.loupe->pixel_y, frame.loupe->label, fonts.loupe);
            break;
    }
}

}  // namespace kivo::overlay
