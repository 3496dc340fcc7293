#include "icon/icon.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "core/image.hpp"
#include "icon/ico_frames.hpp"

namespace kivo::icon {
namespace {

// The tile's gradient at a pixel centre: coral at the top-left, violet at the bottom-right.
std::array<int, 3> gradient_at(double x, double y, double s) {
    const double t = std::clamp((x + 0.5 + y + 0.5) / (2 * s), 0.0, 1.0);
    return {int(std::lround(255 + (124 - 255) * t)), int(std::lround(94 + (77 - 94) * t)),
            int(std::lround(98 + (255 - 98) * t))};
}

void expect_pixel_near(const RgbaImage& image, std::uint32_t x, std::uint32_t y, std::array<int, 4> want,
                       int tolerance = 2) {
    const std::uint8_t* p = image.at(x, y);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(int(p[i]), want[i], tolerance) << "channel " << i << " at (" << x << ", " << y << ")";
}

TEST(RenderIcon, SizesCornersAndGradientEnds) {
    for (std::uint32_t s : {16u, 32u, 256u, 1024u}) {
        SCOPED_TRACE(s);
        const RgbaImage icon = render_icon(s);
        ASSERT_EQ(icon.width, s);
        ASSERT_EQ(icon.height, s);
        ASSERT_EQ(icon.pixels.size(), std::size_t(s) * s * 4);
        for (auto [x, y] : {std::pair{0u, 0u}, {s - 1, 0u}, {0u, s - 1}, {s - 1, s - 1}})
            expect_pixel_near(icon, x, y, {0, 0, 0, 0}, 0);
        if (s < 32) continue;  // too few pixels between the corner and the brackets
        // Inside the tile, clear of the brackets, near each end of the gradient.
        const std::uint32_t near = std::uint32_t(0.14 * s), far = s - 1 - near;
        auto coral = gradient_at(near, near, s), violet = gradient_at(far, far, s);
        expect_pixel_near(icon, near, near, {coral[0], coral[1], coral[2], 255});
        expect_pixel_near(icon, far, far, {violet[0], violet[1], violet[2], 255});
        EXPECT_GT(icon.at(near, near)[0], 225);   // coral side: mostly red
        EXPECT_GT(icon.at(far, far)[2], 225);     // violet side: mostly blue
    }
}

TEST(RenderIcon, MarkGeometryAtHundredPixels) {
    const RgbaImage icon = render_icon(100);
    // Top-left bracket: (46, 24) to (24, 24) to (24, 46), 9 pixels wide.
    for (auto [x, y] : {std::pair{35u, 24u}, {24u, 35u}, {24u, 24u}, {45u, 24u}})
        expect_pixel_near(icon, x, y, {255, 255, 255, 255});
    // Bottom-right bracket mirrors it.
    for (auto [x, y] : {std::pair{64u, 75u}, {75u, 64u}}) expect_pixel_near(icon, x, y, {255, 255, 255, 255});
    // Dot of radius 11 round the centre; just outside it the gradient shows.
    expect_pixel_near(icon, 50, 50, {255, 255, 255, 255});
    expect_pixel_near(icon, 50, 40, {255, 255, 255, 255});
    auto g = gradient_at(50, 37, 100);
    expect_pixel_near(icon, 50, 37, {g[0], g[1], g[2], 255});
    // Between the tile's top edge and the bracket band (y 19.5 to 28.5).
    g = gradient_at(50, 15, 100);
    expect_pixel_near(icon, 50, 15, {g[0], g[1], g[2], 255});
}

TEST(RenderIcon, ColoursAreStraightAlpha) {
    const RgbaImage small = render_icon(16);
    // The tile's left edge at x = 0.64 covers pixel column 0 partly: the alpha
    // drops but the colour stays the full gradient colour.
    const std::uint8_t* edge = small.at(0, 8);
    EXPECT_NEAR(edge[3], 92, 6);
    auto g = gradient_at(0, 8, 16);
    EXPECT_NEAR(edge[0], g[0], 4);
    EXPECT_NEAR(edge[1], g[1], 4);
    EXPECT_NEAR(edge[2], g[2], 4);
    const RgbaImage icon = render_icon(100);
    // Half-covered dot pixels lie over the opaque tile: alpha stays 255.
    for (std::uint32_t x = 38; x <= 62; ++x) EXPECT_EQ(icon.at(x, 39)[3], 255) << x;
}

TEST(RenderIcon, TinyAndRefusedSizes) {
    for (std::uint32_t s : {1u, 2u}) {
        const RgbaImage icon = render_icon(s);
        ASSERT_EQ(icon.width, s);
        for (std::size_t i = 3; i < icon.pixels.size(); i += 4) EXPECT_GT(icon.pixels[i], 128);
    }
    EXPECT_TRUE(render_icon(0).empty());
    EXPECT_TRUE(render_icon(kMaxIconSize + 1).empty());
    EXPECT_TRUE(render_icon(536870911u).empty());
}

TEST(RenderIcon, RenderingsDoNotDependOnEarlierCalls) {
    const RgbaImage first = render_icon(48);
    render_icon(17);
    EXPECT_EQ(render_icon(48), first);
}

TEST(IcoFrames, NineDecodablePngsInSizeOrder) {
    auto frames = ico_frames();
    ASSERT_TRUE(frames) << frames.error().full();
    ASSERT_EQ(frames->size(), 9u);
    for (std::size_t i = 0; i < frames->size(); ++i) {
        const auto& frame = (*frames)[i];
        EXPECT_EQ(frame.width, kIcoSizes[i]);
        auto decoded = decode_png(frame.png);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, render_icon(kIcoSizes[i]));
    }
}

}  // namespace
}  // namespace kivo::icon
