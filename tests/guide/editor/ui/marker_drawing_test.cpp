#include "guide/editor/ui/marker_drawing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "guide/editor/ui/draw_list_probe.hpp"
#include "theme/widget_harness.hpp"

namespace kivo::guide::editor {
namespace {

using test::bounds;
using test::drawn_vertices;
using test::of_colour;
using test::reach;
using kivo::test::WidgetHarness;

constexpr Rgb8 kCoral{255, 94, 98};
constexpr ImU32 kCoralOpaque = IM_COL32(255, 94, 98, 255);
constexpr ImU32 kWhite = IM_COL32(255, 255, 255, 255);
constexpr ImU32 kShade = IM_COL32(0, 0, 0, 140);
const ImVec2 kPoint(200, 150);
const ImVec2 kPictureMin(40, 30), kPictureMax(360, 270);

// The vertices one frame of drawing `style`'s marker puts on the draw lists.
std::vector<test::Drawn> draw_once(WidgetHarness& h, const Style& style, std::uint32_t number = 1,
                                   std::optional<float> phase = std::nullopt) {
    auto ui = [&](shell::Gui& gui) {
        draw_marker(ImGui::GetWindowDrawList(), gui, kPictureMin, kPictureMax, kPoint, style, number, phase);
    };
    h.frame(ui);  // the fonts asked for are built before the next frame
    return drawn_vertices(h.frame(ui));
}

Style style_of(MarkerKind kind, MarkerSize size) { return Style{.marker = kind, .color = kCoral, .size = size}; }

TEST(MarkerDrawing, RadiiFollowTheSize) {
    EXPECT_FLOAT_EQ(marker_radius(MarkerSize::Small), 12.0f);
    EXPECT_FLOAT_EQ(marker_radius(MarkerSize::Medium), 16.0f);
    EXPECT_FLOAT_EQ(marker_radius(MarkerSize::Large), 22.4f);
}

// How far from the point each colour of a round marker reaches, in base radii h
// and points: a stroke of width w round radius r spans r - w/2 .. r + w/2.
TEST(MarkerDrawing, RoundMarkersReachTheirRadii) {
    WidgetHarness h;
    test::exact_shapes(h);
    const struct {
        MarkerKind kind;
        ImU32 colour;
        float centre_h, half_width;  // a stroke's centre line in h, and half its width
        bool filled;                 // a disc: a fan of triangles over its rim
    } table[] = {
        {MarkerKind::Ring, IM_COL32(255, 94, 98, 51), 1.0f, 0, true},  // the 20% disc
        {MarkerKind::Ring, kWhite, 1.0f, 1.5f, false},
        {MarkerKind::Dot, kCoralOpaque, 0.5f, 0, true},
        {MarkerKind::Dot, kWhite, 0.5f, 1.25f, false},
        {MarkerKind::Number, kCoralOpaque, 1.0f, 0, true},
        {MarkerKind::Spotlight, kCoralOpaque, 2.6f, 1.5f, false},
    };
    for (MarkerSize size : {MarkerSize::Small, MarkerSize::Medium, MarkerSize::Large}) {
        const float hr = marker_radius(size);
        for (const auto& row : table) {
            SCOPED_TRACE(testing::Message() << "kind " << int(row.kind) << " size " << int(size));
            const auto vertices = of_colour(draw_once(h, style_of(row.kind, size)), row.colour);
            ASSERT_FALSE(vertices.empty());
            const auto r = reach(vertices, kPoint);
            EXPECT_NEAR(r.farthest, row.centre_h * hr + row.half_width, 0.02f);
            EXPECT_NEAR(r.nearest, row.centre_h * hr - row.half_width, 0.02f);
            // A disc of 64 rim points is 62 triangles; a stroke two for each of 64 sides.
            EXPECT_EQ(vertices.size(), row.filled ? 62u * 3u : 64u * 6u);
        }
    }
}

TEST(MarkerDrawing, LargeRingsOuterColourRingReaches26Point4) {
    WidgetHarness h;
    test::exact_shapes(h);
    const auto r = reach(of_colour(draw_once(h, style_of(MarkerKind::Ring, MarkerSize::Large)), kCoralOpaque), kPoint);
    EXPECT_NEAR(r.farthest, 26.4f, 0.02f);
    EXPECT_NEAR(r.nearest, 23.4f, 0.02f);
}

TEST(MarkerDrawing, PulseGrowsAndFades) {
    WidgetHarness h;
    test::exact_shapes(h);
    const struct {
        MarkerKind kind;
        float phase;
        float circle_h;  // the marker's own circle, in h
        std::uint8_t alpha;
    } table[] = {
        {MarkerKind::Ring, 0.0f, 1.0f, 217},  // on the marker's own circle at 0.85
        {MarkerKind::Ring, 0.5f, 1.0f, 108},
        {MarkerKind::Dot, 0.0f, 0.5f, 217},
        {MarkerKind::Number, 0.95f, 1.0f, 11},  // almost 2.3 times, almost gone
    };
    for (const auto& row : table) {
        SCOPED_TRACE(testing::Message() << "kind " << int(row.kind) << " phase " << row.phase);
        const Style style = style_of(row.kind, MarkerSize::Medium);
        const auto vertices = of_colour(draw_once(h, style, 1, row.phase), IM_COL32(255, 94, 98, row.alpha));
        ASSERT_FALSE(vertices.empty());
        const float radius = 16 * row.circle_h * (1 + 1.3f * row.phase);
        EXPECT_NEAR(reach(vertices, kPoint).farthest, radius + 1.5f, 0.02f);
        // Without a phase there is no pulse ring.
        EXPECT_TRUE(of_colour(draw_once(h, style), IM_COL32(255, 94, 98, row.alpha)).empty());
    }
}

TEST(MarkerDrawing, SpotlightShadesThePictureOutsideItsCircleAndNothingElse) {
    WidgetHarness h;  // a 400 x 300 window
    test::exact_shapes(h);
    const struct {
        ImVec2 min, max, point;
    } table[] = {
        {kPictureMin, kPictureMax, kPoint},
        {ImVec2(10, 10), ImVec2(390, 290), ImVec2(15, 20)},       // far corners
        {ImVec2(100, 100), ImVec2(900, 700), ImVec2(150, 120)},   // reaching past the window
    };
    for (const auto& row : table) {
        ImVec4 clip_before;
        auto ui = [&](shell::Gui& gui) {
            ImDrawList* list = ImGui::GetWindowDrawList();
            const ImVec2 lo = list->GetClipRectMin(), hi = list->GetClipRectMax();
            clip_before = ImVec4(lo.x, lo.y, hi.x, hi.y);
            draw_marker(list, gui, row.min, row.max, row.point, style_of(MarkerKind::Spotlight, MarkerSize::Large), 1);
        };
        h.frame(ui);
        const auto shade = of_colour(drawn_vertices(h.frame(ui)), kShade);
        ASSERT_EQ(shade.size(), 96u * 6u);  // two triangles for each of 96 segments
        float far = 0;
        for (const ImVec2 c : {row.min, row.max, ImVec2(row.min.x, row.max.y), ImVec2(row.max.x, row.min.y)})
            far = std::max(far, std::hypot(c.x - row.point.x, c.y - row.point.y));
        const auto r = reach(shade, row.point);
        EXPECT_NEAR(r.nearest, 2.6f * 22.4f, 0.01f);
        EXPECT_NEAR(r.farthest, far + 2, 0.01f);
        for (const auto& v : shade) {
            EXPECT_FLOAT_EQ(v.clip.x, std::max(clip_before.x, row.min.x));
            EXPECT_FLOAT_EQ(v.clip.y, std::max(clip_before.y, row.min.y));
            EXPECT_FLOAT_EQ(v.clip.z, std::min(clip_before.z, row.max.x));
            EXPECT_FLOAT_EQ(v.clip.w, std::min(clip_before.w, row.max.y));
        }
    }
}

TEST(MarkerDrawing, PointerIsTheTwoPolygonArrowWithAWhiteRim) {
    WidgetHarness h;
    test::exact_shapes(h);
    for (MarkerSize size : {MarkerSize::Small, MarkerSize::Medium, MarkerSize::Large}) {
        SCOPED_TRACE(int(size));
        const auto all = draw_once(h, style_of(MarkerKind::Pointer, size));
        const float d = 2.2f * marker_radius(size) / 15.6f;
        const auto fill = bounds(of_colour(all, kCoralOpaque));
        EXPECT_NEAR(fill.min.x, kPoint.x, 0.01f);  // the tip on the point
        EXPECT_NEAR(fill.min.y, kPoint.y, 0.01f);
        EXPECT_NEAR(fill.max.x, kPoint.x + 11.8f * d, 0.01f);
        EXPECT_NEAR(fill.max.y, kPoint.y + 18.0f * d, 0.01f);
        // Head and tail: 3 + 4 corners, filled as 1 + 2 triangles.
        EXPECT_EQ(of_colour(all, kCoralOpaque).size(), 9u);
        const auto rim = bounds(of_colour(all, kWhite));
        EXPECT_LT(rim.min.x, kPoint.x - 1.9f);
        EXPECT_GT(rim.max.y, kPoint.y + 18.0f * d + 1.5f);
    }
}

TEST(MarkerDrawing, HandIsTheGlyphOverEightWhiteCopies) {
    WidgetHarness h;
    for (MarkerSize size : {MarkerSize::Small, MarkerSize::Large}) {
        SCOPED_TRACE(int(size));
        const auto all = draw_once(h, style_of(MarkerKind::Hand, size));
        const auto glyph = of_colour(all, kCoralOpaque);
        ASSERT_EQ(glyph.size(), 6u);  // one textured quad
        const auto box = bounds(glyph);
        const auto white = of_colour(all, kWhite);
        ASSERT_EQ(white.size(), 8u * 6u);
        for (int i = 0; i < 8; ++i) {
            const float a = 3.14159265f / 4 * float(i);
            const ImVec2 want(box.min.x + 2 * std::cos(a), box.min.y + 2 * std::sin(a));
            const bool found = std::any_of(white.begin(), white.end(), [&](const test::Drawn& v) {
                // Text lands on whole points.
                return std::abs(v.pos.x - want.x) < 1.0f && std::abs(v.pos.y - want.y) < 1.0f;
            });
            EXPECT_TRUE(found) << "copy " << i;
        }
        // The fingertip is on the point: the glyph covers it, and the box is
        // three base radii across in the font's size.
        EXPECT_LT(box.min.x, kPoint.x);
        EXPECT_GT(box.max.x, kPoint.x);
        EXPECT_LT(box.min.y, kPoint.y + 0.1f * 3 * marker_radius(size));
        EXPECT_GT(box.max.y, kPoint.y + 0.5f * 3 * marker_radius(size));
    }
}

TEST(MarkerDrawing, NumberShowsTheStepNumberCentred) {
    WidgetHarness h;
    test::exact_shapes(h);
    float width_of_one = 0;
    for (std::uint32_t number : {1u, 12u, 1234u}) {
        SCOPED_TRACE(number);
        const auto all = draw_once(h, style_of(MarkerKind::Number, MarkerSize::Large), number);
        // The digits are the white textured quads; the rim samples the white pixel.
        const ImVec2 white_uv = ImGui::GetFontTexUvWhitePixel();
        std::vector<test::Drawn> digits;
        for (const auto& v : of_colour(all, kWhite))
            if (v.uv.x != white_uv.x || v.uv.y != white_uv.y) digits.push_back(v);
        const std::size_t count = std::to_string(number).size();
        ASSERT_EQ(digits.size(), count * 6);
        const auto box = bounds(digits);
        EXPECT_NEAR((box.min.x + box.max.x) / 2, kPoint.x, 2.0f);
        EXPECT_NEAR((box.min.y + box.max.y) / 2, kPoint.y, 3.0f);
        if (number == 1) width_of_one = box.max.x - box.min.x;
        else EXPECT_GT(box.max.x - box.min.x, width_of_one * 1.5f);
    }
}

// The ring's colour ring reaches 12 + 2.5 + 1.5 = 16 points, a little past the square.
TEST(MarkerDrawing, PreviewsFitTheirSquare) {
    WidgetHarness h;
    test::exact_shapes(h);
    const ImVec2 centre(100, 100);
    for (MarkerKind kind : {MarkerKind::Ring, MarkerKind::Dot, MarkerKind::Pointer, MarkerKind::Hand,
                            MarkerKind::Spotlight, MarkerKind::Number}) {
        SCOPED_TRACE(int(kind));
        auto ui = [&](shell::Gui& gui) { draw_marker_preview(ImGui::GetWindowDrawList(), gui, centre, kind, kCoral); };
        h.frame(ui);
        const auto coloured = of_colour(drawn_vertices(h.frame(ui)), kCoralOpaque);
        ASSERT_FALSE(coloured.empty());
        const auto box = bounds(coloured);
        EXPECT_GE(box.min.x, centre.x - 16.01f);
        EXPECT_GE(box.min.y, centre.y - 16.01f);
        EXPECT_LE(box.max.x, centre.x + 16.01f);
        EXPECT_LE(box.max.y, centre.y + 16.01f);
    }
}

}  // namespace
}  // namespace kivo::guide::editor
