#include "editor/render/pixel_effects.hpp"

#include <gtest/gtest.h>

#include "editor/render/effects.hpp"
#include "editor/render/fixtures.hpp"
#include "editor/render/render_picture.hpp"

namespace kivo::editor::render {
namespace {

using model::Annotation;
using model::Kind;
using testing::px;
using Px = testing::Rgba;

Annotation mark(Kind::Variant v, model::Rgba color = {0, 0, 0, 255}, float rotation = 0) {
    Annotation a;
    a.kind.v = std::move(v);
    a.color = color;
    a.rotation = rotation;
    return a;
}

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
    const std::vector turned{mark(Kind::Blur{{5, 5}, {30, 20}, model::BlurStyle::Gaussian, 50}, {0, 0, 0, 255}, 0.7f)};
    EXPECT_EQ(apply_pixel_effects(src, upright), apply_pixel_effects(src, turned));
    const std::vector drawn{mark(Kind::Rect{{0, 0}, {40, 30}}), mark(Kind::Stamp{{20, 15}, 20, model::StampShape::Star}),
                            mark(Kind::Text{{1, 1}, "x", 12, true})};
    EXPECT_EQ(apply_pixel_effects(src, drawn), src);
    // A fill whose seed is outside changes nothing.
    EXPECT_EQ(apply_pixel_effects(src, std::vector{mark(Kind::Fill{{-1, 3}, 255, {}})}), src);
}

TEST(RenderPicture, DrawsAcrossRasteriserTiles) {
    // Taller than one cairo surface: marks crossing row 32767 must draw on both sides.
    const RgbaImage tall = testing::solid(20, 33000, {255, 255, 255, 255});
    Annotation line = mark(Kind::Line{{10, 32000}, {10, 33500}}, {255, 0, 0, 255});
    line.width = 4;
    auto picture = std::make_shared<RgbaImage>(testing::solid(2, 2, {0, 0, 255, 255}));
    const Annotation image = mark(Kind::Image{{0, 32700}, 6, 200, picture});
    const RgbaImage out = render_picture(tall, std::vector{line, image}, {0, {0, 0, 0, 255}, false});
    EXPECT_EQ(px(out, 10, 32760), (Px{255, 0, 0, 255}));
    EXPECT_EQ(px(out, 10, 32780), (Px{255, 0, 0, 255}));
    EXPECT_EQ(px(out, 10, 32999), (Px{255, 0, 0, 255}));
    EXPECT_EQ(px(out, 15, 32780), (Px{255, 255, 255, 255}));
    EXPECT_EQ(px(out, 3, 32760), (Px{0, 0, 255, 255}));
    EXPECT_EQ(px(out, 3, 32800), (Px{0, 0, 255, 255}));
}

}  // namespace
}  // namespace kivo::editor::render
