// Marks whose size or point count is far beyond the picture cost no more
// than the picture's area: each renders in a child process within a memory
// budget, and draws what it should where it meets the picture.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "editor/child_peak.hpp"
#include "editor/render/fixtures.hpp"
#include "editor/render/render_picture.hpp"

namespace kivo::editor::render {
namespace {

using namespace testing;
using editor::testing::run_in_child;
using model::Kind;
using model::P;

constexpr std::uint32_t kW = 400, kH = 300;
constexpr long kMemoryBudgetMib = 1024;
constexpr Rgba kWhite{255, 255, 255, 255}, kRed{255, 0, 0, 255};

// A million points scribbled in loops over a span from (x0, y0), a tenth of a pixel apart.
std::vector<P> scribble(float x0, float y0, float span) {
    std::vector<P> pts(1'000'000);
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const float t = float(i);
        pts[i] = {x0 + span * (0.5f + 0.5f * std::sin(t * 0.0007f)), y0 + span * (0.5f + 0.5f * std::sin(t * 0.0011f))};
    }
    return pts;
}

// A million points zig-zagging across the whole picture, one row lower at each turn, over and over.
std::vector<P> zig_zag() {
    std::vector<P> pts(1'000'000);
    for (std::size_t i = 0; i < pts.size(); ++i) pts[i] = {i % 2 ? float(kW) : 0.0f, float(i % kH)};
    return pts;
}

struct Case {
    std::string name;
    model::Annotation mark;
    // What the corner pixel (0, 0) and the middle pixel show after drawing (none: not checked).
    Rgba corner, middle;
};

std::vector<Case> cases() {
    return {
        {"pen of a million points across the picture", mark(Kind::Pen{scribble(100, 50, 200)}), kWhite, kRed},
        {"pen zig-zagging across the picture a million times", mark(Kind::Pen{zig_zag()}), kRed, kRed},
        {"pen of a million points far outside", mark(Kind::Pen{scribble(1e30f, 1e30f, 1e29f)}), kWhite, kWhite},
        {"highlight of a million points across the picture", mark(Kind::Highlight{scribble(100, 50, 200)}), kWhite,
         Rgba{255, 145, 145, 255}},
        {"step of radius 3e38 over the picture", mark(Kind::Step{{200, 150}, 1, 3e38f}), kRed, Rgba{}},
        {"step of radius 3e38 far away", mark(Kind::Step{{-3e38f, 150}, 1, 1e38f}), kWhite, kWhite},
        {"step of radius 1e9 whose edge crosses the picture", mark(Kind::Step{{200, 150 - 1e9f}, 1, 1e9f}), kRed,
         Rgba{}},
        {"filled rectangle of 1e30", mark(Kind::Rect{{-1e30f, -1e30f}, {1e30f, 1e30f}}, kRed, 4, true), kRed, kRed},
        {"ellipse of 3e38", mark(Kind::Ellipse{{-3e38f, -3e38f}, {3e38f, 3e38f}}), kWhite, kWhite},
        {"line of 2e30 along the top edge", mark(Kind::Line{{-1e30f, 0}, {1e30f, 0}}), kRed, kWhite},
    };
}

// Test names say what a case is; its bytes say nothing.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class BoundedMarksTest : public ::testing::TestWithParam<Case> {};

TEST_P(BoundedMarksTest, RendersWithinTheMemoryBudget) {
    const Case& c = GetParam();
    const RgbaImage picture = solid(kW, kH, kWhite);
    const auto run = run_in_child([&] { (void)render_picture(picture, std::span(&c.mark, 1), {}); });
    ASSERT_TRUE(run.finished) << "the render crashed";
    EXPECT_LT(run.grown_mib, kMemoryBudgetMib);

    const RgbaImage out = render_picture(picture, std::span(&c.mark, 1), {});
    EXPECT_EQ(px(out, 0, 0), c.corner);
    if (c.middle != Rgba{}) {
        EXPECT_EQ(px(out, kW / 2, kH / 2), c.middle);
    }
}

INSTANTIATE_TEST_SUITE_P(Marks, BoundedMarksTest, ::testing::ValuesIn(cases()), [](const auto& info) {
    std::string name;
    for (char ch : info.param.name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

}  // namespace
}  // namespace kivo::editor::render
