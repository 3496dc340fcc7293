/*
 * Builds the magnifier in two stages: the picture pixels around the picked one become coloured
 * polygons cut to the disc, and these are then painted over a shadow and under the centre frames,
 * the rings and the label. The disc is treated as a polygon of 96 sides, which reduces clipping to
 * a series of straight cuts. Later shapes cover earlier ones, so the order of the painting calls
 * matters.
 */
#include "loupe/loupe.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace kivo::loupe {

namespace {

constexpr int kSides = 96;
// Shown for pixels past the picture's edge.
constexpr Rgb8 kOutside = {14, 16, 20};

using Polygon = std::vector<ImVec2>;

// The angle grows with y pointing down, so the points run clockwise on screen. The clipping
// depends on this direction: reversed, it would keep the outside.
std::array<ImVec2, kSides> disc(ImVec2 c) {
    std::array<ImVec2, kSides> points;
    for (int i = 0; i < kSides; ++i) {
        const double theta = 2 * M_PI * i / kSides;
        points[i] = ImVec2(c.x + float(kRadius * std::cos(theta)), c.y + float(kRadius * std::sin(theta)));
    }
    return points;
}

// Positive when p is on the inner side of a rim side a -> b, zero on its line, negative outside.
float cross(ImVec2 a, ImVec2 b, ImVec2 p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

// Keeps the part of `subject` on the left of a -> b (the disc's side for a
// counter-clockwise walk in y-down coordinates, i.e. a clockwise one on screen).
Polygon clip(const Polygon& subject, ImVec2 a, ImVec2 b) {
    Polygon out;
    for (std::size_t i = 0; i < subject.size(); ++i) {
        const ImVec2 p = subject[i], q = subject[(i + 1) % subject.size()];
        const float dp = cross(a, b, p), dq = cross(a, b, q);
        if (dp >= 0) out.push_back(p);
        if ((dp >= 0) != (dq >= 0)) {
            // The ends lie on different sides of the line, so the divisor is not zero. With dp = 3
            // and dq = -1 the crossing is at t = 0.75 of the way from p to q.
            const float t = dp / (dp - dq);
            out.push_back(ImVec2(p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)));
        }
    }
    return out;
}

float distance(ImVec2 a, ImVec2 c) { return std::hypot(a.x - c.x, a.y - c.y); }

}  // namespace

std::vector<Cell> cells(PixelView picture, ImVec2 c, std::int32_t px, std::int32_t py) {
    // The distance from the centre to the middle of a rim side, about 59.97. A square with all
    // corners this close cannot cross the rim and skips the clipping.
    const float inner = float(kRadius * std::cos(M_PI / kSides));
    const auto rim = disc(c);
    std::vector<Cell> out;
    for (int dy = -kReach; dy <= kReach; ++dy) {
        for (int dx = -kReach; dx <= kReach; ++dx) {
            Cell cell;
            // Widened to 64 bits so that adding the offset cannot overflow near the ends of the
            // 32-bit range; negative positions are then caught before the cast to unsigned.
            const std::int64_t x = std::int64_t(px) + dx, y = std::int64_t(py) + dy;
            const bool inside = x >= 0 && y >= 0 && x < picture.width && y < picture.height;
            const Rgb8 rgb = inside ? picture.rgb(std::uint32_t(x), std::uint32_t(y)) : kOutside;
            cell.r = rgb[0], cell.g = rgb[1], cell.b = rgb[2];
            // The middle cell spans 4 points each side of the centre, and the one at dx = 7 runs
            // from 52 to 60, so the grid just reaches the rim.
            const float x0 = c.x + kCell * dx - kCell / 2, y0 = c.y + kCell * dy - kCell / 2;
            Polygon square = {{x0, y0}, {x0 + kCell, y0}, {x0 + kCell, y0 + kCell}, {x0, y0 + kCell}};
            bool whole = true;
            for (ImVec2 corner : square) whole = whole && distance(corner, c) <= inner;
            if (!whole) {
                // The disc is convex, so cutting by each side in turn leaves exactly the shared
                // part. The corner cell at dx = dy = 7 starts about 73.5 points out and is
                // dropped.
                for (int i = 0; i < kSides && square.size() >= 3; ++i) square = clip(square, rim[i], rim[(i + 1) % kSides]);
                if (square.size() < 3) continue;
            }
            cell.polygon = std::move(square);
            out.push_back(std::move(cell));
        }
    }
    return out;
}

void draw(ImDrawList* painter, PixelView picture, ImVec2 c, std::int32_t px, std::int32_t py,
          std::string_view label, ImFont* font) {
    // A soft shadow: rings of falling alpha over about 18 points.
    constexpr int kShadowSteps = 6;
    // Goes from the largest ring inwards, so the overlapping fills add up towards the disc: radius
    // 69 with alpha 7 first, radius 61.5 with alpha 45 last.
    for (int i = kShadowSteps; i >= 1; --i) {
        const float grow = 9.0f * float(i) / kShadowSteps;
        const int alpha = int(90.0f / kShadowSteps * float(kShadowSteps - i + 1) / 2.0f);
        painter->AddCircleFilled(ImVec2(c.x, c.y + 4), kRadius + grow, IM_COL32(0, 0, 0, alpha), kSides);
    }
    painter->AddCircleFilled(ImVec2(c.x, c.y + 4), kRadius, IM_COL32(0, 0, 0, 90), kSides);

    const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
    for (const Cell& cell : cells(picture, c, px, py)) {
        const ImU32 colour = IM_COL32(cell.r, cell.g, cell.b, 255);
        const int n = int(cell.polygon.size());
        // A convex polygon of n points is a fan of n - 2 triangles around its first point, and the
        // writes below must fill exactly what is reserved. Reserving comes before reading the
        // current index, because it may start a new vertex offset and reset that index.
        painter->PrimReserve((n - 2) * 3, n);
        const auto base = ImDrawIdx(painter->_VtxCurrentIdx);
        for (const ImVec2& p : cell.polygon) painter->PrimWriteVtx(p, uv, colour);
        for (int i = 1; i + 1 < n; ++i) {
            painter->PrimWriteIdx(base);
            painter->PrimWriteIdx(ImDrawIdx(base + i));
            painter->PrimWriteIdx(ImDrawIdx(base + i + 1));
        }
    }

    // The centre pixel: a light frame, then a dark one around it.
    painter->AddRect(ImVec2(c.x - 4.5f, c.y - 4.5f), ImVec2(c.x + 4.5f, c.y + 4.5f), IM_COL32(255, 255, 255, 230), 0, 0, 1);
    painter->AddRect(ImVec2(c.x - 5.5f, c.y - 5.5f), ImVec2(c.x + 5.5f, c.y + 5.5f), IM_COL32(0, 0, 0, 140), 0, 0, 1);
    painter->AddCircle(c, kRadius, IM_COL32(48, 48, 48, 255), kSides, 2);
    painter->AddCircle(c, 58.5f, IM_COL32(255, 255, 255, 70), kSides, 1);

    if (label.empty()) return;
    if (!font) font = ImGui::GetFont();
    const char* begin = label.data();
    const char* end = begin + label.size();
    const ImVec2 text = font->CalcTextSizeA(12.0f, FLT_MAX, 0, begin, end);
    const ImVec2 pill(text.x + 16, text.y + 6);
    const ImVec2 centre(c.x, c.y + 27);
    const ImVec2 p0(centre.x - pill.x / 2, centre.y - pill.y / 2);
    const float rounding = std::clamp(std::floor(pill.y / 2), 0.0f, 255.0f);
    painter->AddRectFilled(p0, ImVec2(p0.x + pill.x, p0.y + pill.y), IM_COL32(30, 30, 34, 215), rounding);
    painter->AddText(font, 12.0f, ImVec2(centre.x - text.x / 2, centre.y - text.y / 2), IM_COL32_WHITE, begin, end);
}

}  // namespace kivo::loupe
