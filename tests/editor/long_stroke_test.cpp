// A stroke of very many points is drawn for the canvas into one picture of its
// coverage: where it lies, how wide and how dark it is must be what the saved
// picture shows, whatever its points hold.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "editor/editor_fixtures.hpp"
#include "editor/long_stroke.hpp"
#include "editor/render/render_picture.hpp"

namespace kivo::editor {
namespace {

using namespace testing;

// A zig-zag of `n` points between x = 20 and x = 180, drifting down from y = 20.
std::vector<P> zig_zag(std::size_t n) {
    std::vector<P> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = {i % 2 ? 180.0f : 20.0f, 20 + float(i) * 100.0f / float(n)};
    return out;
}

// A wandering line of `n` points 3 pixels apart inside 20..780 x 20..580.
std::vector<P> wander(std::size_t n) {
    std::vector<P> out(n);
    float x = 400, y = 300, angle = 0;
    std::uint32_t seed = 1;
    for (std::size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        angle += (float(seed >> 8) / float(1u << 24) - 0.5f) * 0.6f;
        x += 3 * std::cos(angle), y += 3 * std::sin(angle);
        if (x < 20 || x > 780) angle = 3.14159265f - angle, x = std::clamp(x, 20.0f, 780.0f);
        if (y < 20 || y > 580) angle = -angle, y = std::clamp(y, 20.0f, 580.0f);
        out[i] = {x, y};
    }
    return out;
}

// The alpha of `picture` at picture point (x, y), or 0 outside it.
int alpha_at(const StrokePicture& s, float x, float y) {
    const float sx = float(s.pixels.width) / (s.box.max_x - s.box.min_x);
    const float sy = float(s.pixels.height) / (s.box.max_y - s.box.min_y);
    const long px = long(std::floor((x - s.box.min_x) * sx)), py = long(std::floor((y - s.box.min_y) * sy));
    if (px < 0 || py < 0 || px >= long(s.pixels.width) || py >= long(s.pixels.height)) return 0;
    return s.pixels.at(std::uint32_t(px), std::uint32_t(py))[3];
}

// The pixels a picture of `width` x `height` with `pen` saved has inked, and
// how many of them `drawn` covers far otherwise (inked on one side and hardly
// on the other).
std::pair<std::size_t, std::size_t> against_saved(const Annotation& pen, const StrokePicture& drawn,
                                                  std::uint32_t width, std::uint32_t height) {
    const RgbaImage saved = render::render_picture(solid(width, height, {0, 0, 0, 0}), {&pen, 1}, plain_effects());
    std::size_t inked = 0, differ = 0;
    for (std::uint32_t y = 0; y < saved.height; ++y)
        for (std::uint32_t x = 0; x < saved.width; ++x) {
            const int want = saved.at(x, y)[3], got = alpha_at(drawn, float(x) + 0.5f, float(y) + 0.5f);
            inked += want > 0;
            differ += std::abs(want - got) > 160;
        }
    return {inked, differ};
}

TEST(LongStroke, OnlyStrokesOfVeryManyPointsAreLong) {
    EXPECT_FALSE(is_long_stroke(mark(Kind::Pen{zig_zag(kLongStrokePoints)})));
    EXPECT_TRUE(is_long_stroke(mark(Kind::Pen{zig_zag(kLongStrokePoints + 1)})));
    EXPECT_TRUE(is_long_stroke(mark(Kind::Highlight{zig_zag(kLongStrokePoints + 1)})));
    EXPECT_FALSE(is_long_stroke(arrow({0, 0}, {10, 10})));
}

// At zoom 1 the coverage is the one the saved picture has, but for the
// anti-aliased rims.
TEST(LongStroke, CoversWhatTheSavedPictureCovers) {
    const Annotation pen = mark(Kind::Pen{wander(kLongStrokePoints + 1)}, {200, 30, 30, 255}, 1.5f);
    const StrokePicture drawn = draw_long_stroke(pen, 1.0f);
    ASSERT_FALSE(drawn.pixels.empty());
    const auto [inked, differ] = against_saved(pen, drawn, 800, 600);
    ASSERT_GT(inked, 50000u);
    ASSERT_LT(inked, 400000u) << "the line leaves gaps, where a wrong width would show";
    EXPECT_LT(double(differ) / double(inked), 0.02) << differ << " of " << inked << " inked pixels differ";
    // The colour is the mark's everywhere: no dark rims where it fades out when stretched.
    for (std::size_t i = 0; i < drawn.pixels.pixels.size(); i += 4)
        ASSERT_EQ(drawn.pixels.pixels[i], 200) << "pixel " << i / 4;
}

// A translucent stroke gone over a thousand times is as light as gone over once,
// as saved; a highlighter is four times its width at its own alpha.
TEST(LongStroke, CrossingsAreNoDarkerAndTheHighlighterIsWideAndLight) {
    const Annotation pen = mark(Kind::Pen{zig_zag(kLongStrokePoints + 1)}, {0, 0, 255, 128}, 3);
    const StrokePicture p = draw_long_stroke(pen, 1.0f);
    EXPECT_EQ(alpha_at(p, 100.5f, 60.5f), 128);
    EXPECT_EQ(alpha_at(p, 100.5f, 130.5f), 0) << "below the last point";

    std::vector<P> level(kLongStrokePoints + 1);
    for (std::size_t i = 0; i < level.size(); ++i) level[i] = {20 + float(i % 160), 50};
    const StrokePicture h = draw_long_stroke(mark(Kind::Highlight{level}, {255, 214, 0, 255}, 3), 1.0f);
    EXPECT_EQ(alpha_at(h, 100.5f, 50.5f), 110);
    EXPECT_EQ(alpha_at(h, 100.5f, 50.5f + 5), 110) << "half of four times the width is 6";
    EXPECT_EQ(alpha_at(h, 100.5f, 50.5f + 8), 0);
}

// A stroke seen small is at least one screen pixel wide; one zoomed far in, or
// reaching far off, is drawn into a bounded picture; points that are not
// numbers break the line and nothing else.
TEST(LongStroke, StaysWithinItsBoundsWhateverThePointsHold) {
    const Annotation pen = mark(Kind::Pen{zig_zag(kLongStrokePoints + 1)}, {0, 0, 0, 255}, 0.1f);
    const StrokePicture small = draw_long_stroke(pen, 0.25f);
    EXPECT_EQ(small.pixels.width, std::uint32_t(std::ceil((160 + 2 * (2 + 4)) * 0.25f)));
    EXPECT_EQ(alpha_at(small, 100, 60), 255) << "the zig-zag's middle is covered";

    const StrokePicture near = draw_long_stroke(pen, 64.0f);
    EXPECT_LE(std::uint64_t(near.pixels.width) * near.pixels.height, kLongStrokePixels);
    EXPECT_GT(near.pixels.width, 1000u);

    std::vector<P> far = zig_zag(kLongStrokePoints + 1);
    far.push_back({1e30f, -1e30f});
    far.push_back({std::numeric_limits<float>::quiet_NaN(), 0});
    const StrokePicture wide = draw_long_stroke(mark(Kind::Pen{far}), 1.0f);
    EXPECT_LE(wide.pixels.width, kLongStrokeSide);
    EXPECT_LE(std::uint64_t(wide.pixels.width) * wide.pixels.height, kLongStrokePixels);

    std::vector<P> none(kLongStrokePoints + 1, P{std::numeric_limits<float>::infinity(), 0});
    EXPECT_TRUE(draw_long_stroke(mark(Kind::Pen{none}), 1.0f).pixels.empty());
    EXPECT_TRUE(draw_long_stroke(pen, 0.0f).pixels.empty());
}

// Lines reaching 50,000 pixels past a 400 x 300 picture, drawn for the
// picture alone, are drawn at the zoom there, as the saved picture has them.
TEST(LongStroke, APartDrawnAloneIsAtTheZoomAndAsSaved) {
    const Annotation pen = far_lines_pen({100, 200, 300}, 3);
    const StrokePicture part = draw_long_stroke(pen, 1.0f, kLongStrokePixels, model::Box{0, 0, 400, 300});
    ASSERT_FALSE(part.pixels.empty());
    EXPECT_GE(part.box.min_y, 0);
    EXPECT_LE(part.box.max_y, 300);
    EXPECT_NEAR(float(part.pixels.width) / (part.box.max_x - part.box.min_x), 1.0f, 0.01f) << "drawn smaller";
    EXPECT_NEAR(float(part.pixels.height) / (part.box.max_y - part.box.min_y), 1.0f, 0.01f) << "drawn smaller";
    for (const float y : {0.5f, 150.5f, 299.5f}) {
        EXPECT_EQ(alpha_at(part, 200.5f, y), 255) << "the middle line at " << y;
        EXPECT_EQ(alpha_at(part, 202.5f, y), 0) << "wider than its width at " << y;
    }
    const auto [inked, differ] = against_saved(pen, part, 400, 300);
    ASSERT_GT(inked, 3u * 3 * 300);
    EXPECT_LT(double(differ) / double(inked), 0.02) << differ << " of " << inked << " inked pixels differ";
    EXPECT_TRUE(draw_long_stroke(pen, 1.0f, kLongStrokePixels, model::Box{0, 0, 90, 300}).pixels.empty())
        << "its box does not reach there";
}

}  // namespace
}  // namespace kivo::editor
