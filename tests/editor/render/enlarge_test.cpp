#include "editor/render/enlarge.hpp"

#include <gtest/gtest.h>

#include "editor/render/fixtures.hpp"
#include "resize/resize.hpp"

namespace kivo::editor::render {
namespace {

// Sharp, unordered colours: neighbours differ by up to 255, so any slip of a
// sample position or a weight shows.
RgbaImage noise(std::uint32_t w, std::uint32_t h) {
    return testing::generated(w, h, [](std::uint32_t x, std::uint32_t y) {
        const std::uint32_t v = (x * 2654435761u) ^ (y * 40503u + 12345u) * 2246822519u;
        return testing::Rgba{std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
    });
}

// The fixed-point enlargement against the floating-point linear resize, on
// small odd sizes, factors that do not divide, one-pixel-wide sources, a
// region off the corner and one of the source's own size.
TEST(EnlargeLinear, StaysWithinOneLevelOfTheLinearResize) {
    struct Case {
        std::uint32_t sw, sh;
        PixelRegion region;
        std::uint32_t pw, ph;
    } cases[] = {
        {2, 2, {0, 0, 7, 5}, 7, 5},
        {3, 5, {4, 3, 40, 44}, 45, 47},
        {7, 3, {1, 2, 92, 31}, 95, 33},
        {1, 4, {0, 0, 13, 29}, 13, 29},
        {5, 1, {2, 2, 63, 9}, 64, 10},
        {11, 13, {3, 1, 14, 14}, 20, 20},   // same size: a plain copy
        {16, 9, {0, 0, 193, 109}, 200, 110},  // a factor just over 12
    };
    for (const Case& c : cases) {
        const RgbaImage small = noise(c.sw, c.sh), base = noise(c.pw, c.ph);
        RgbaImage fast = base, slow = base;
        enlarge_linear(small, fast, c.region);
        const PixelRegion& r = c.region;
        resize::resize_linear_area(small, {0, 0, c.sw, c.sh}, slow, {r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0});
        int worst = 0;
        for (std::size_t i = 0; i < fast.pixels.size(); ++i)
            worst = std::max(worst, std::abs(int(fast.pixels[i]) - int(slow.pixels[i])));
        EXPECT_LE(worst, 1) << c.sw << "x" << c.sh << " onto " << r.x1 - r.x0 << "x" << r.y1 - r.y0;
        // Pixels outside the region are the picture's own.
        for (std::uint32_t y = 0; y < c.ph; ++y)
            for (std::uint32_t x = 0; x < c.pw; ++x) {
                if (x < r.x0 || x >= r.x1 || y < r.y0 || y >= r.y1) {
                    ASSERT_EQ(testing::px(fast, x, y), testing::px(base, x, y));
                }
            }
        if (c.sw != r.x1 - r.x0 || c.sh != r.y1 - r.y0) continue;
        for (std::uint32_t y = 0; y < c.sh; ++y)
            for (std::uint32_t x = 0; x < c.sw; ++x)
                ASSERT_EQ(testing::px(fast, r.x0 + x, r.y0 + y), testing::px(small, x, y));
    }
}

// Banded over threads: a picture large enough to be split gives what the
// linear resize gives, band edges included.
TEST(EnlargeLinear, LargePictureSplitIntoBands) {
    const RgbaImage small = noise(37, 23);
    const RgbaImage base = testing::solid(1500, 1000, {1, 2, 3, 4});
    RgbaImage fast = base, slow = base;
    const PixelRegion r{11, 7, 1493, 997};
    enlarge_linear(small, fast, r);
    resize::resize_linear_area(small, {0, 0, 37, 23}, slow, {r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0});
    int worst = 0;
    for (std::size_t i = 0; i < fast.pixels.size(); ++i)
        worst = std::max(worst, std::abs(int(fast.pixels[i]) - int(slow.pixels[i])));
    EXPECT_LE(worst, 1);
}

}  // namespace
}  // namespace kivo::editor::render
