// What the painter adds to a draw list: the renderer's geometry at screen
// scale, strokes never under one point, turned marks and the dashed outline.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "editor/editor_fixtures.hpp"
#include "editor/ui/canvas_controls.hpp"
#include "editor/ui/painter.hpp"
#include "shell/headless.hpp"
#include "theme/fonts_setup.hpp"

namespace kivo::editor {
namespace {

using namespace testing;

// A copy of a draw vertex's position and colour, so that tests can read it after the frame has
// ended; the texture coordinate is dropped.
struct Vertex {
    ImVec2 pos;
    ImU32 col;
};

class PainterTest : public ::testing::Test {
protected:
    PainterTest() { theme::register_fonts(h.gui().fonts()); }

    // The vertices that `paint` adds, without anti-aliasing fringes.
    std::vector<Vertex> painted(const std::function<void(Painter&)>& paint) {
        // Filled inside the frame callback by copying, because ImGui reuses the window's draw list
        // in later frames.
        std::vector<Vertex> out;
        h.frame([&](shell::Gui& gui) {
            ImGui::Begin("p");
            ImDrawList* list = ImGui::GetWindowDrawList();
            // Fringes would add extra transparent vertices and break the exact counts and corner
            // indices the tests rely on. ImGui resets these flags each frame, so they are cleared
            // on every call.
            list->Flags &= ~(ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedFill |
                             ImDrawListFlags_AntiAliasedLinesUseTex);
            Painter p{list, &gui.fonts()};
            // The whole plane is in view: what lies outside the clip rectangle is left out.
            list->PushClipRect({-1e4f, -1e4f}, {1e4f, 1e4f});
            // The window's own background and title bar are already in the buffer, so only
            // vertices from this index on belong to `paint`.
            const int first = list->VtxBuffer.Size;
            paint(p);
            list->PopClipRect();
            for (int i = first; i < list->VtxBuffer.Size; ++i) out.push_back({list->VtxBuffer[i].pos, list->VtxBuffer[i].col});
            ImGui::End();
        });
        return out;
    }

    // The width of a thick line's quad (its four vertices).
    static float quad_width(const std::vector<Vertex>& v, std::size_t first) {
        // ImGui emits a line's quad as start, end, end, start, so corners 0 and 3 face each other
        // across the line's start. The caller must make sure that `first + 3` exists.
        return std::hypot(v[first].pos.x - v[first + 3].pos.x, v[first].pos.y - v[first + 3].pos.y);
    }

    shell::HeadlessGui h;
    LayerTextures layers;
};

TEST_F(PainterTest, ArrowHeadIsShortOnAShortArrow) {
    // Length 10 and stroke 4: the head is the smaller of 4 x 4 + 8 = 24 and 0.6 x 10 = 6, so the
    // shaft ends at 20 - 0.8 x 6 = 15.2.
    const Annotation a = arrow({10, 50}, {20, 50}, 4);
    const auto v = painted([&](Painter& p) { paint_annotation(p, a, Mapping{{0, 0}, 1.0f}, false, layers); });
    ASSERT_EQ(v.size(), 7u) << "a shaft quad and a head triangle";
    float shaft_end = 0;
    for (int i = 0; i < 4; ++i) shaft_end = std::max(shaft_end, v[std::size_t(i)].pos.x);
    EXPECT_NEAR(shaft_end, 20 - 4.8f, 1e-3) << "the shaft stops 0.8 of the head before the tip";
    EXPECT_NEAR(v[4].pos.x, 20, 1e-4) << "tip";
    EXPECT_NEAR(v[5].pos.x, 14, 1e-4) << "the head is 0.6 x 10 long, not 4 x 4 + 8";
    // Vertices 5 and 6 are the head's back corners, each 0.55 x 6 = 3.3 off the axis, 6.6 apart.
    EXPECT_NEAR(std::abs(v[5].pos.y - v[6].pos.y), 2 * 0.55f * 6, 1e-4);
}

TEST_F(PainterTest, StrokesAreNeverThinnerThanOnePoint) {
    // At scale 2 the stroke would be 0.2 x 2 = 0.4 points and is raised to 1; at scale 10 it is 2
    // points, above the minimum, and stays as it is.
    const Annotation line = mark(Kind::Line{{0, 0}, {50, 0}}, {0, 0, 255, 255}, 0.2f);
    const auto at_2 = painted([&](Painter& p) { paint_annotation(p, line, Mapping{{0, 0}, 2.0f}, false, layers); });
    ASSERT_EQ(at_2.size(), 4u);
    EXPECT_NEAR(quad_width(at_2, 0), 1.0f, 1e-3);
    const auto at_10 = painted([&](Painter& p) { paint_annotation(p, line, Mapping{{0, 0}, 10.0f}, false, layers); });
    EXPECT_NEAR(quad_width(at_10, 0), 2.0f, 1e-3);
}

TEST_F(PainterTest, HighlightIsTranslucentAndClearMarksAddNothing) {
    const Annotation hl = mark(Kind::Highlight{{{0, 0}, {40, 0}}}, {255, 214, 0, 255}, 2);
    const auto v = painted([&](Painter& p) { paint_annotation(p, hl, Mapping{{0, 0}, 1.0f}, false, layers); });
    ASSERT_FALSE(v.empty());
    // Alpha is the top byte of the packed colour, so the shift alone isolates it. The mark's own
    // alpha of 255 is replaced by 110.
    EXPECT_EQ(v[0].col >> IM_COL32_A_SHIFT, 110u);
    EXPECT_NEAR(quad_width(v, 0), 8.0f, 1e-3) << "four times the stroke";
    for (const Annotation& clear : {blur({0, 0}, {9, 9}), mark(Kind::Spotlight{{0, 0}, {9, 9}}),
                                    mark(Kind::Rect{{0, 0}, {9, 9}}, {1, 2, 3, 0})})
        EXPECT_TRUE(painted([&](Painter& p) { paint_annotation(p, clear, Mapping{{0, 0}, 1.0f}, false, layers); }).empty());
}

TEST_F(PainterTest, TurnedVerticesGoRoundTheCentreClockwise) {
    const auto v = painted([&](Painter& p) {
        const int first = p.list->VtxBuffer.Size;
        p.list->AddRectFilled({0, 0}, {20, 10}, IM_COL32_WHITE);
        // With y pointing down, a positive quarter turn maps an offset (x, y) from the centre to
        // (-y, x): the corner (0, 0) is at (-10, -5), goes to (5, -10) and lands on (15, -5).
        rotate_vertices(p.list, first, {10, 5}, std::numbers::pi_v<float> / 2);
    });
    ASSERT_EQ(v.size(), 4u);
    EXPECT_NEAR(v[0].pos.x, 15, 1e-4) << "the top-left corner turns to the top-right";
    EXPECT_NEAR(v[0].pos.y, -5, 1e-4);
}

TEST_F(PainterTest, DashedOutlineAlternatesAccentAndWhiteWithoutGaps) {
    const auto v = painted([&](Painter& p) {
        paint_dashed_quad(p.list, {ImVec2{0, 0}, ImVec2{20, 0}, ImVec2{20, 20}, ImVec2{0, 20}});
    });
    float accent = 0, white = 0;
    // Each dash is one quad of four vertices, and corners 0 and 1 span its length. Every colour
    // other than the accent is counted as white.
    for (std::size_t i = 0; i + 3 < v.size(); i += 4) {
        const float len = std::hypot(v[i].pos.x - v[i + 1].pos.x, v[i].pos.y - v[i + 1].pos.y);
        (v[i].col == kAccent ? accent : white) += len;
    }
    // The 80-point path holds eight periods of 10, giving 8 x 6 = 48 accent and 8 x 4 = 32 white.
    // A gap would make a sum fall short.
    EXPECT_NEAR(accent, 48, 1e-2) << "6 of every 10 points of an 80-point path";
    EXPECT_NEAR(white, 32, 1e-2);
}

TEST_F(PainterTest, TextBoxPlacesTheCaretAfterATrailingLineFeed) {
    const auto v = painted([&](Painter& p) {
        paint_text_box(p, {100, 100}, "ab\n", 20, 1.0f, IM_COL32_WHITE, IM_COL32(0, 0, 255, 255),
                       TextEditState{0, 0, 3});
    });
    ASSERT_GE(v.size(), 4u);
    // The caret is drawn last, so its quad is the final four vertices; the size check above keeps
    // this subtraction from wrapping.
    const Vertex* caret = &v[v.size() - 4];
    EXPECT_NEAR(caret->pos.x, 100, 1.0f) << "at the left edge of the empty last line";
    // The first line starts at y = 100 with size 20, so a caret left on that line would begin near
    // 100 and fail.
    EXPECT_GT(caret->pos.y, 110.0f);
}

}  // namespace
}  // namespace kivo::editor
