/*
 * Draws a padlock as a filled body and one open polyline for the shackle, whose points run from
 * the left foot over the arc to the right end.
 */
#include "border/ratio_lock_icon.hpp"

#include <cmath>

namespace kivo::border {

namespace {

constexpr float kShackleRadius = 3.6f;
constexpr float kBodyTop = -1.75f;

}  // namespace

std::array<ImVec2, 15> ratio_lock_shackle(ImVec2 centre, bool locked) {
    const float x = centre.x;
    const float top = centre.y + kBodyTop;
    // `t` is where the legs meet the arc. Around a centre at y 0 the body's top is -1.75, so `t`
    // is -4.75 locked and -7.25 open.
    const float t = top - (locked ? 3.0f : 5.5f);
    std::array<ImVec2, 15> points;
    points[0] = ImVec2(x - kShackleRadius, top);
    points[1] = ImVec2(x - kShackleRadius, t);
    // The upper half circle from 165 down to 15 degrees, y pointing up.
    for (int i = 0; i < 11; ++i) {
        const float degrees = 165.0f - 15.0f * float(i);
        const float radians = degrees * float(M_PI) / 180.0f;
        // The sine is subtracted because screen y grows downwards; the sixth arc point, at 90
        // degrees, is the peak.
        points[2 + i] = ImVec2(x + kShackleRadius * std::cos(radians), t - kShackleRadius * std::sin(radians));
    }
    points[13] = ImVec2(x + kShackleRadius, t);
    // Open, the right leg stops at `t` + 2, which is 3.5 above the body.
    points[14] = ImVec2(x + kShackleRadius, locked ? top : t + 2.0f);
    return points;
}

void draw_ratio_lock_icon(ImDrawList* painter, ImVec2 centre, bool locked, ImU32 colour) {
    painter->AddRectFilled(ImVec2(centre.x - 6, centre.y + kBodyTop), ImVec2(centre.x + 6, centre.y + 7.75f), colour,
                           2.0f);
    const auto shackle = ratio_lock_shackle(centre, locked);
    painter->AddPolyline(shackle.data(), int(shackle.size()), colour, ImDrawFlags_None, 1.6f);
}

}  // namespace kivo::border
