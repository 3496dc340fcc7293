// Strokes drawn tile by tile: ordinary marks keep the single pass and its
// pixels, the tiled drawing shows the same line, and a mark that goes over
// the picture again and again costs the tiles what its visible ink does.

#include "editor/render/tiled_stroke.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "editor/render/fixtures.hpp"
#include "editor/render/render_picture.hpp"

namespace kivo::editor::render {
namespace {

using namespace testing;
using model::Kind;

constexpr std::uint32_t kW = 200, kH = 150;
const model::Effects kPlain{0, {0, 0, 0, 255}, false};

Run device_run(const std::vector<P>& points) {
    Run run;
    for (P p : points) run.push_back({p.x, p.y});
    return run;
}

// A loop of n points on a circle, gone round `turns` times.
std::vector<P> loop(float cx, float cy, float r, int n, int turns) {
    std::vector<P> pts;
    for (int i = 0; i <= n * turns; ++i) {
        const float a = 2 * 3.14159265f * float(i) / float(n);
        pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return pts;
}

struct Ordinary {
    std::string name;
    std::vector<P> points;
    model::Rgba color;
    float width;
    bool highlight = false;
};

std::vector<Ordinary> ordinary() {
    return {
        {"translucent pen crossing itself", {{20, 20}, {180, 130}, {180, 20}, {20, 130}, {100, 10}}, {30, 90, 200, 128}, 6},
        {"wide pen", {{30, 40}, {90, 110}, {150, 35}, {170, 120}}, {235, 59, 52, 255}, 40},
        {"short pen", {{50, 50}, {53, 52}}, {0, 0, 0, 255}, 4},
        {"pen going round the same loop three times", loop(100, 75, 50, 60, 3), {20, 160, 60, 150}, 8},
        {"highlight", {{15, 70}, {120, 80}, {185, 60}}, {255, 214, 0, 255}, 6, true},
    };
}

void PrintTo(const Ordinary& c, std::ostream* out) { *out << c.name; }

model::Annotation mark_of(const Ordinary& c) {
    return c.highlight ? mark(Kind::Highlight{c.points}, c.color, c.width) : mark(Kind::Pen{c.points}, c.color, c.width);
}

Paint paint_of(const Ordinary& c) {
    Paint p = solid_paint(c.color);
    if (c.highlight) p.a = 110.0 / 255.0;
    return p;
}

StrokeStyle style_of(const Ordinary& c) {
    return c.highlight ? StrokeStyle{4 * c.width, CAIRO_LINE_CAP_BUTT} : StrokeStyle{c.width, CAIRO_LINE_CAP_ROUND};
}

// The line as one stroke of the whole path: how every mark was drawn before tiles.
RgbaImage one_stroke(const RgbaImage& picture, const Ordinary& c) {
    Pixmap pm = Pixmap::from_straight(picture);
    const Paint paint = paint_of(c);
    pm.draw([&](cairo_t* cr) {
        cairo_set_source_rgba(cr, paint.r, paint.g, paint.b, paint.a);
        cairo_move_to(cr, c.points[0].x, c.points[0].y);
        for (P p : c.points) cairo_line_to(cr, p.x, p.y);
        cairo_set_line_width(cr, style_of(c).width);
        cairo_set_line_cap(cr, style_of(c).cap);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
    });
    return pm.to_straight();
}

class OrdinaryStroke : public ::testing::TestWithParam<Ordinary> {};

TEST_P(OrdinaryStroke, KeepsTheSinglePassPixels) {
    const Ordinary& c = GetParam();
    const RgbaImage picture = gradient(kW, kH);
    const model::Annotation a = mark_of(c);
    EXPECT_FALSE(needs_tiles({device_run(c.points)}, style_of(c).width, Pixmap(kW, kH)));
    const RgbaImage out = render_picture(picture, std::span(&a, 1), kPlain);
    EXPECT_EQ(out.pixels, one_stroke(picture, c).pixels);
}

// Drawn in tiles the same line shows, every join, cap and crossing in place,
// and a translucent line is no darker where it crosses itself: only the
// anti-aliased edges differ a little.
TEST_P(OrdinaryStroke, InTilesShowsTheSameLine) {
    const Ordinary& c = GetParam();
    const RgbaImage picture = solid(kW, kH, {255, 255, 255, 255});
    Pixmap pm = Pixmap::from_straight(picture);
    const TiledWork work = stroke_in_tiles(pm, {device_run(c.points)}, paint_of(c), style_of(c));
    EXPECT_GT(work.tile_strokes, 0u);
    const RgbaImage tiled = pm.to_straight(), single = one_stroke(picture, c);
    int worst = 0, inked = 0;
    for (std::size_t i = 0; i < single.pixels.size(); ++i) {
        worst = std::max(worst, std::abs(int(tiled.pixels[i]) - int(single.pixels[i])));
        inked += single.pixels[i] != 255;
    }
    EXPECT_GT(inked, 0);
    EXPECT_LE(worst, 40);
}

INSTANTIATE_TEST_SUITE_P(Marks, OrdinaryStroke, ::testing::ValuesIn(ordinary()), [](const auto& info) {
    std::string name;
    for (char ch : info.param.name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

TiledWork work_of(const Run& run, double width) {
    Pixmap pm(kW, kH);
    return stroke_in_tiles(pm, {run}, {1, 0, 0, 1}, {width, CAIRO_LINE_CAP_ROUND});
}

// A zig-zag across the picture, one row lower at each turn, from the top
// again after `rows` turns.
Run zig_zag(std::size_t points, int rows) {
    Run run(points);
    for (std::size_t i = 0; i < points; ++i) run[i] = {i % 2 ? kW - 10.0 : 10.0, 10.0 + double(i % std::size_t(rows))};
    return run;
}

TEST(TiledStroke, GoingOverTheSameLineAgainCostsNothing) {
    const TiledWork once = work_of(zig_zag(2 * 130 + 1, 130), 4);
    const TiledWork million = work_of(zig_zag(1'000'000, 130), 4);
    EXPECT_GT(once.pieces, 0u);
    EXPECT_LE(million.pieces, once.pieces);
    EXPECT_LE(million.tile_strokes, once.tile_strokes);
}

TEST(TiledStroke, ACoveredTileTakesNoMore) {
    // A wide zig-zag covers the top left tile, then a million other points scribble inside it.
    render::Run cover;
    for (int i = 0; i <= 8; ++i) cover.push_back({i % 2 ? 64.0 : 0.0, 8.0 * i});
    render::Run run = cover;
    for (int i = 0; i < 1'000'000; ++i)
        run.push_back({32 + 8 * std::sin(i * 0.0007), 32 + 8 * std::sin(i * 0.0011)});
    const TiledWork covered = work_of(cover, 40), work = work_of(run, 40);
    EXPECT_EQ(work.tile_strokes, covered.tile_strokes);
    EXPECT_LE(work.pieces, covered.pieces + kStrokeBatch);
}

}  // namespace
}  // namespace kivo::editor::render
