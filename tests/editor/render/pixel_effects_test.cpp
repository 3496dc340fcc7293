#include "editor/render/pixel_effects.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "editor/render/fixtures.hpp"

namespace kivo::editor::render {
namespace {

using model::Kind;
using testing::px;
using testing::mark;
using Px = testing::Rgba;

TEST(ApplyPixelEffects, EachEffectSeesTheOnesBefore) {
    const RgbaImage src = testing::gradient(40, 30);
    // A spotlight listed twice dims the outside twice, truncating after each step.
    const std::vector twice{mark(Kind::Spotlight{{10, 10}, {20, 20}}), mark(Kind::Spotlight{{10, 10}, {20, 20}})};
    const RgbaImage dimmed = apply_pixel_effects(src, twice);
    const auto c = src.at(2, 2)[0];
    EXPECT_EQ(dimmed.at(2, 2)[0], std::uint8_t(float(std::uint8_t(float(c) * 0.4f)) * 0.4f));
    EXPECT_EQ(px(dimmed, 15, 15), px(src, 15, 15));

    // A fill after a pixelate matches the averaged block, not the original pixels.
    const std::vector blocks{mark(Kind::Blur{{0, 0}, {40, 30}, model::BlurStyle::Pixelate, 100}),
                             mark(Kind::Fill{{1, 1}, 0, {}}, {9, 8, 7, 255})};
    const RgbaImage filled = apply_pixel_effects(src, blocks);
    // k = 8, strength 100: 16 pixel blocks; the fill takes the whole first block.
    for (std::uint32_t y = 0; y < 16; ++y)
        for (std::uint32_t x = 0; x < 16; ++x) ASSERT_EQ(px(filled, x, y), (Px{9, 8, 7, 255}));
}

TEST(ApplyPixelEffects, RotationIsIgnoredAndOtherKindsPassOver) {
    const RgbaImage src = testing::gradient(40, 30);
    const std::vector upright{mark(Kind::Blur{{5, 5}, {30, 20}, model::BlurStyle::Gaussian, 50})};
    std::vector turned = upright;
    turned[0].rotation = 0.7f;
    EXPECT_EQ(apply_pixel_effects(src, upright), apply_pixel_effects(src, turned));
    const std::vector drawn{mark(Kind::Rect{{0, 0}, {40, 30}}), mark(Kind::Stamp{{20, 15}, 20, model::StampShape::Star}),
                            mark(Kind::Text{{1, 1}, "x", 12, true})};
    EXPECT_EQ(apply_pixel_effects(src, drawn), src);
    // A fill whose seed is outside changes nothing.
    EXPECT_EQ(apply_pixel_effects(src, std::vector{mark(Kind::Fill{{-1, 3}, 255, {}})}), src);
}

TEST(StaleRegions, TheChangedMarksAndWhatOverlapsThemTransitively) {
    using R = PixelRegion;
    const auto blur = [](float x0, float y0, float x1, float y1) {
        return mark(Kind::Blur{{x0, y0}, {x1, y1}, model::BlurStyle::Gaussian, 50});
    };
    const model::Annotation a = blur(10, 10, 50, 40), far = blur(200, 150, 260, 190);
    const model::Annotation arrow = mark(Kind::Arrow{{0, 0}, {300, 200}});
    struct Case {
        const char* name;
        std::vector<model::Annotation> before, after;
        std::vector<R> want;
    };
    const std::vector<Case> cases{
        {"nothing changed", {a, far}, {a, far}, {}},
        {"only a drawn mark changed", {a}, {a, arrow}, {}},
        {"moved apart: two rectangles", {a, far}, {blur(100, 100, 120, 130), far}, {{10, 10, 50, 40}, {100, 100, 120, 130}}},
        {"moved onto itself: one", {a}, {blur(20, 20, 60, 45)}, {{10, 10, 60, 45}}},
        {"a later mark overlapping takes its whole rectangle", {a, blur(40, 30, 90, 80)},
         {blur(12, 10, 50, 40), blur(40, 30, 90, 80)}, {{10, 10, 90, 80}}},
        {"cut to the picture", {}, {blur(-20, 250, 330, 400)}, {{0, 250, 300, 300}}},
        {"a spotlight reaches everything", {a, mark(Kind::Spotlight{{0, 0}, {5, 5}})},
         {blur(12, 10, 50, 40), mark(Kind::Spotlight{{0, 0}, {5, 5}})}, {{0, 0, 300, 300}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto got = stale_regions(k.before, k.after, 300, 300);
        const auto order = [](const R& l, const R& r) { return std::tie(l.x0, l.y0) < std::tie(r.x0, r.y0); };
        std::sort(got.begin(), got.end(), order);
        EXPECT_EQ(got, k.want);
    }
}

}  // namespace
}  // namespace kivo::editor::render
