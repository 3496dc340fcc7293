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

// A Gaussian blur first in the list reads the picture itself instead of a
// copy of it: the result is what applying every mark to a copy gives, for
// strong and weak blurs, whole and partial, too thin to blur, after marks
// that are not effects and before other effects.
TEST(ApplyPixelEffects, FirstBlurReadFromThePictureGivesWhatACopyGives) {
    using model::BlurStyle;
    const RgbaImage src = testing::generated(131, 97, [](std::uint32_t x, std::uint32_t y) {
        return Px{std::uint8_t(x * 13 ^ y * 7), std::uint8_t(y * 5 + x), std::uint8_t((x / 9 + y / 7) % 2 * 255),
                  std::uint8_t(200 + x % 56)};
    });
    const auto blur = [](float x0, float y0, float x1, float y1, float strength) {
        return mark(Kind::Blur{{x0, y0}, {x1, y1}, BlurStyle::Gaussian, strength});
    };
    const std::vector<std::vector<model::Annotation>> cases{
        {blur(0, 0, 131, 97, 100)},                               // shrunk, whole picture
        {blur(17, 9, 120, 80, 100)},                              // shrunk, part
        {blur(17, 9, 60, 40, 30)},                                // blurred where it lies
        {blur(30, 30, 31, 70, 100)},                              // one pixel wide: unchanged
        {mark(Kind::Arrow{{0, 0}, {50, 50}}), blur(-20, 5, 90, 200, 100), mark(Kind::Spotlight{{40, 40}, {70, 70}})},
        {mark(Kind::Blur{{5, 5}, {80, 60}, BlurStyle::Pixelate, 50}), blur(0, 0, 100, 90, 100)},
        {blur(10, 10, 100, 90, 100), blur(0, 0, 131, 97, 60)},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        RgbaImage copy = src;
        apply_pixel_effects_in_place(copy, cases[i]);
        EXPECT_EQ(apply_pixel_effects(src, cases[i]), copy) << "case " << i;
        RgbaImage reused = testing::solid(7, 3, {1, 2, 3, 4});  // a buffer of another size and content
        apply_pixel_effects_into(src, cases[i], reused);
        EXPECT_EQ(reused, copy) << "case " << i;
    }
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
