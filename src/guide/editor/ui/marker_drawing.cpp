/*
 * Paints step markers and their chooser previews as shapes and icon glyphs on an ImGui draw list.
 * The full marker takes every size from one base radius, and later shapes cover earlier ones, so
 * the order of calls within a marker is part of its look. The preview reuses the full marker for
 * the ring, dot and number, and draws the other kinds with sizes of its own to suit its small
 * square. The spotlight writes its triangles straight into the list's buffers, where the reserved
 * and written counts must agree.
 */
#include "guide/editor/ui/marker_drawing.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>

#include "shell/gui.hpp"
#include "theme/fonts_setup.hpp"
#include "theme/widgets.hpp"

namespace kivo::guide::editor {
namespace {

constexpr float kPi = 3.14159265358979f;
// Enough for a smooth edge on the largest spotlight circle.
constexpr int kCircleSegments = 64;
constexpr int kShadeSegments = 96;
constexpr ImU32 kWhite = IM_COL32(255, 255, 255, 255);
constexpr ImU32 kShade = IM_COL32(0, 0, 0, 140);
// A hand with the index finger raised; the offsets put the fingertip on the point.
const std::string kHandGlyph = "\uEBB9";
constexpr float kHandDx = 0.154f, kHandDy = 0.342f;

ImU32 opaque(Rgb8 c) { return IM_COL32(c[0], c[1], c[2], 255); }

ImU32 with_opacity(Rgb8 c, float k) {
    // Rounded and then limited to a byte: 0.2 gives 51.
    const auto a = static_cast<std::uint8_t>(std::clamp(std::lround(255.0f * k), 0l, 255l));
    return IM_COL32(c[0], c[1], c[2], a);
}

// ImGui's own circles stroke half a point inside the radius; markers are
// measured to the exact radius.
void circle_path(ImDrawList* list, ImVec2 centre, float radius) {
    // Only adds points to the list's current path. The caller must fill or stroke at once, which
    // also empties the path for the next shape. The first point is not repeated, so a stroke needs
    // the closed flag.
    for (int i = 0; i < kCircleSegments; ++i) {
        const float a = 2 * kPi * float(i) / kCircleSegments;
        list->PathLineTo(ImVec2(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)));
    }
}

void fill_circle(ImDrawList* list, ImVec2 centre, float radius, ImU32 colour) {
    circle_path(list, centre, radius);
    list->PathFillConvex(colour);
}

void stroke_circle(ImDrawList* list, ImVec2 centre, float radius, ImU32 colour, float width) {
    circle_path(list, centre, radius);
    list->PathStroke(colour, ImDrawFlags_Closed, width);
}

void pulse(ImDrawList* list, ImVec2 centre, float radius, Rgb8 colour, std::optional<float> phase) {
    if (!phase) return;
    // The ring starts on the marker's edge at opacity 0.85 and ends at 2.3 times the radius, fully
    // clear. Halfway, a radius of 16 has grown to 26.4 and the opacity is 0.425.
    const float e = *phase;
    stroke_circle(list, centre, radius * (1 + 1.3f * e), with_opacity(colour, 0.85f * (1 - e)), 3);
}

// ImGui fills smoothly only polygons wound clockwise on screen.
void fill_clockwise(ImDrawList* list, std::span<ImVec2> points, ImU32 colour) {
    // This sum is twice the signed area. With y growing downwards it is positive for clockwise
    // points, so a negative one means the order must be turned round. That happens in the caller's
    // own array.
    float area = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const ImVec2 a = points[i], b = points[(i + 1) % points.size()];
        area += a.x * b.y - b.x * a.y;
    }
    if (area < 0) std::reverse(points.begin(), points.end());
    list->AddConvexPolyFilled(points.data(), int(points.size()), colour);
}

void draw_hand(ImDrawList* list, shell::Gui& gui, ImVec2 point, float h, Rgb8 colour) {
    // For a medium marker the glyph is 48 points, and its centre lies about 7.4 right of and 16.4
    // below the marked point.
    const float size = 3 * h;
    const ImVec2 centre(point.x + kHandDx * size, point.y + kHandDy * size);
    ImFont* font = gui.fonts().font(theme::kIcons, size);
    // Eight white copies, each 2 points out and 45 degrees apart, form the rim. The coloured glyph
    // must come after them or it would be covered.
    for (int i = 0; i < 8; ++i) {
        const float a = kPi / 4 * float(i);
        const ImVec2 at(centre.x + 2 * std::cos(a), centre.y + 2 * std::sin(a));
        theme::text_centred(list, font, size, at, kWhite, kHandGlyph);
    }
    theme::text_centred(list, font, size, centre, opaque(colour), kHandGlyph);
}

}  // namespace

float marker_radius(MarkerSize size) {
    switch (size) {
        case MarkerSize::Small: return 16 * 0.75f;
        case MarkerSize::Medium: return 16 * 1.0f;
        case MarkerSize::Large: return 16 * 1.4f;
    }
    return 16;
}

void draw_marker(ImDrawList* list, shell::Gui& gui, ImVec2 picture_min, ImVec2 picture_max, ImVec2 point,
                 const Style& style, std::uint32_t number, std::optional<float> pulse_phase) {
    const float h = marker_radius(style.size);
    const Rgb8 c = style.color;
    switch (style.marker) {
        case MarkerKind::Ring:
            // The pulse goes first so the marker lies over it. At radius 16 the coloured ring
            // spans 17 to 20 and the white one 14.5 to 17.5; drawn last, the white one wins the
            // half point they share.
            pulse(list, point, h, c, pulse_phase);
            fill_circle(list, point, h, with_opacity(c, 0.2f));
            stroke_circle(list, point, h + 2.5f, opaque(c), 3);
            stroke_circle(list, point, h, kWhite, 3);
            break;
        case MarkerKind::Dot:
            pulse(list, point, h / 2, c, pulse_phase);
            fill_circle(list, point, h / 2, opaque(c));
            stroke_circle(list, point, h / 2, kWhite, 2.5f);
            break;
        case MarkerKind::Pointer: draw_pointer_glyph(list, point, 2.2f * h, opaque(c)); break;
        case MarkerKind::Hand: draw_hand(list, gui, point, h, c); break;
        case MarkerKind::Spotlight:
            draw_marker_circle(list, picture_min, picture_max, point, 2.6f * h);
            stroke_circle(list, point, 2.6f * h, opaque(c), 3);
            break;
        case MarkerKind::Number: {
            pulse(list, point, h, c, pulse_phase);
            fill_circle(list, point, h, opaque(c));
            stroke_circle(list, point, h, kWhite, 2.5f);
            const float size = 1.05f * h;
            theme::text_centred(list, gui.fonts().font(theme::kBold, size), size, point, kWhite,
                                std::to_string(number));
            break;
        }
    }
}

void draw_marker_circle(ImDrawList* list, ImVec2 rect_min, ImVec2 rect_max, ImVec2 centre, float radius) {
    // The shade is a band from the circle out past the farthest corner, cut to the rectangle by
    // the clip. The 2 extra points allow for the straight outer edges, which run slightly inside a
    // true circle.
    float far = 0;
    for (const ImVec2 corner : {rect_min, rect_max, ImVec2(rect_min.x, rect_max.y), ImVec2(rect_max.x, rect_min.y)})
        far = std::max(far, std::hypot(corner.x - centre.x, corner.y - centre.y));
    const float outer = far + 2;

    list->PushClipRect(rect_min, rect_max, true);
    // Every vertex uses the font texture's white pixel, so the shade colour comes out unchanged.
    const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
    // Must match the writes below exactly: 576 indices and 194 vertices. The first pair of
    // vertices is written again at the end, so the last quad needs no wrapping index.
    list->PrimReserve(kShadeSegments * 6, (kShadeSegments + 1) * 2);
    // Read after PrimReserve, which can restart the vertex numbering, and before the writes, which
    // advance it.
    const auto base = static_cast<ImDrawIdx>(list->_VtxCurrentIdx);
    for (int i = 0; i <= kShadeSegments; ++i) {
        const float a = 2 * kPi * float(i) / kShadeSegments;
        const float cx = std::cos(a), sy = std::sin(a);
        list->PrimWriteVtx(ImVec2(centre.x + radius * cx, centre.y + radius * sy), uv, kShade);
        list->PrimWriteVtx(ImVec2(centre.x + outer * cx, centre.y + outer * sy), uv, kShade);
    }
    for (int i = 0; i < kShadeSegments; ++i) {
        // Even vertices lie on the inner circle and odd ones on the outer. The first quad is the
        // triangles 0, 1, 2 and 1, 3, 2; neighbours share an edge without overlapping, so the
        // translucent shade stays even.
        const auto inner = static_cast<ImDrawIdx>(base + 2 * i), outer_i = static_cast<ImDrawIdx>(inner + 1);
        const auto next_inner = static_cast<ImDrawIdx>(inner + 2), next_outer = static_cast<ImDrawIdx>(inner + 3);
        for (ImDrawIdx idx : {inner, outer_i, next_inner, outer_i, next_outer, next_inner}) list->PrimWriteIdx(idx);
    }
    list->PopClipRect();
}

void draw_pointer_glyph(ImDrawList* list, ImVec2 tip, float size, ImU32 colour) {
    // The head is 15.6 units tall, so `size` is the head's height. The tail reaches down to 18
    // units, past that size.
    const float d = size / 15.6f;
    auto at = [&](float x, float y) { return ImVec2(tip.x + x * d, tip.y + y * d); };
    std::array<ImVec2, 3> head{at(0, 0), at(0, 15.6f), at(11.8f, 10.3f)};
    std::array<ImVec2, 4> tail{at(3.0f, 10.6f), at(6.2f, 9.8f), at(9.4f, 16.6f), at(6.4f, 18.0f)};
    // Both rims are drawn before either fill, otherwise the tail's rim would cut a white line
    // across the head. About 2 of the 4 points stay visible outside the fill.
    list->AddPolyline(head.data(), int(head.size()), kWhite, ImDrawFlags_Closed, 4);
    list->AddPolyline(tail.data(), int(tail.size()), kWhite, ImDrawFlags_Closed, 4);
    fill_clockwise(list, head, colour);
    fill_clockwise(list, tail, colour);
}

void draw_marker_preview(ImDrawList* list, shell::Gui& gui, ImVec2 centre, MarkerKind kind, Rgb8 colour) {
    const ImVec2 min(centre.x - 15, centre.y - 15), max(centre.x + 15, centre.y + 15);
    const Style small{.marker = kind, .color = colour, .size = MarkerSize::Small};
    switch (kind) {
        case MarkerKind::Ring:
        case MarkerKind::Dot:
        case MarkerKind::Number: draw_marker(list, gui, min, max, centre, small, 1); break;
        // The glyph hangs right of and below its tip, about 13.6 by 20.8 points at size 18, so the
        // tip moves up and left to bring the arrow near the middle.
        case MarkerKind::Pointer: draw_pointer_glyph(list, ImVec2(centre.x - 5, centre.y - 9), 18, opaque(colour)); break;
        case MarkerKind::Hand:
            theme::text_centred(list, gui.fonts().font(theme::kIcons, 28), 28, centre, opaque(colour), kHandGlyph);
            break;
        case MarkerKind::Spotlight: {
            const ImVec2 inset_min(min.x + 1, min.y + 1), inset_max(max.x - 1, max.y - 1);
            list->AddRectFilled(inset_min, inset_max, IM_COL32(150, 150, 150, 255), 4);
            // The full marker's small spotlight would have a radius of 31.2 and leave nothing dark
            // in this square, so a radius of 7 is used over a grey ground.
            draw_marker_circle(list, inset_min, inset_max, centre, 7);
            stroke_circle(list, centre, 7, opaque(colour), 2);
            break;
        }
    }
}

}  // namespace kivo::guide::editor
