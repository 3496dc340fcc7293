/*
 * Checks the lock icon's geometry, first as the shackle's 15 points and then as painted vertices.
 * Point 0 is the foot of the left leg, points 1 to 13 run over the arc from 180 to 0 degrees in
 * steps of 15, and point 14 ends the right leg. Y grows downwards, so the top is the smallest y.
 */
#include "border/ratio_lock_icon.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace kivo::border {
namespace {

float top_of(const std::array<ImVec2, 15>& points) {
    float y = 1e9f;
    for (const auto& p : points) y = std::min(y, p.y);
    return y;
}

TEST(RatioLockIcon, LockedShackleClosesOnTheBody) {
    const auto s = ratio_lock_shackle(ImVec2(0, 0), true);
    EXPECT_FLOAT_EQ(s[0].x, -3.6f);
    EXPECT_FLOAT_EQ(s[0].y, -1.75f);
    EXPECT_FLOAT_EQ(s[1].y, -4.75f);
    // The arc's centre is at -4.75 and its radius is 3.6, so the top is at -8.35.
    EXPECT_NEAR(top_of(s), -8.35f, 1e-4);
    EXPECT_NEAR(s[7].x, 0, 1e-5);  // the 90 degree point
    EXPECT_NEAR(s[7].y, -8.35f, 1e-4);
    EXPECT_FLOAT_EQ(s[13].x, 3.6f);
    EXPECT_FLOAT_EQ(s[13].y, -4.75f);
    EXPECT_FLOAT_EQ(s[14].x, 3.6f);
    EXPECT_FLOAT_EQ(s[14].y, -1.75f);
}

TEST(RatioLockIcon, OpenShackleLeavesAGap) {
    const auto s = ratio_lock_shackle(ImVec2(10, 20), false);
    EXPECT_FLOAT_EQ(s[0].y, 20 - 1.75f);
    // Opening lifts the arc by 2.5, from -4.75 to -7.25, while the left foot stays at -1.75. The
    // right leg ends at -5.25, which leaves 3.5 open.
    EXPECT_FLOAT_EQ(s[1].y, 20 - 7.25f);
    EXPECT_NEAR(top_of(s), 20 - 10.85f, 1e-4);
    EXPECT_FLOAT_EQ(s[14].x, 13.6f);
    EXPECT_FLOAT_EQ(s[14].y, 20 - 5.25f);
    // Arc points at 165 and 15 degrees mirror each other.
    EXPECT_NEAR(s[2].x - 10, -(s[12].x - 10), 1e-4);
    EXPECT_NEAR(s[2].y, s[12].y, 1e-4);
}

TEST(RatioLockIcon, PaintsBodyAndShackle) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(100, 100);
    unsigned char* pixels;
    int w, h;
    // Builds the font atlas, which must exist before `NewFrame` when no renderer backend does it.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ImGui::NewFrame();
    ImDrawList* list = ImGui::GetForegroundDrawList();
    draw_ratio_lock_icon(list, ImVec2(50, 50), true, IM_COL32(1, 2, 3, 255));
    // The bounds start inverted, so finding no matching vertex fails the checks below.
    float min_x = 1e9f, max_x = -1e9f, min_y = 1e9f, max_y = -1e9f;
    for (const ImDrawVert& v : list->VtxBuffer) {
        if ((v.col & 0x00FFFFFF) != IM_COL32(1, 2, 3, 0)) continue;
        if ((v.col >> 24) == 0) continue;  // anti-aliasing fringe
        min_x = std::min(min_x, v.pos.x), max_x = std::max(max_x, v.pos.x);
        min_y = std::min(min_y, v.pos.y), max_y = std::max(max_y, v.pos.y);
    }
    // Opaque vertices sit half a point inside the anti-aliased edge.
    constexpr float kFringe = 0.5f;
    EXPECT_NEAR(min_x, 44 + kFringe, 0.01);
    EXPECT_NEAR(max_x, 56 - kFringe, 0.01);
    EXPECT_NEAR(max_y, 57.75 - kFringe, 0.01);
    EXPECT_NEAR(min_y, 50 - 8.35 - 0.8 + kFringe, 0.05);  // the arc's top less half the stroke
    ImGui::Render();
    ImGui::DestroyContext();
}

}  // namespace
}  // namespace kivo::border
