/*
 * Checks the effects that rewrite pixels in place (pixelate, blur, spotlight, magnify and fill)
 * along with the helpers that turn coordinates and strengths into regions, block sizes and sigmas.
 * Most tests run an effect on a copy of a source picture and compare it with values worked out
 * again from the rule in slow, plain loops. The block size and sigma grow with the picture's size
 * as well as the strength, so the picture sizes chosen here matter. expected_pixelate and
 * reference_blur are the shared references: block averages must match exactly, while blurs checked
 * against the formula get one level of slack for rounding.
 */
#include "editor/render/effects.hpp"

#include <cmath>
#include <gtest/gtest.h>

#include "editor/render/fixtures.hpp"
#include "editor/render/gaussian.hpp"
#include "resize/resize.hpp"

namespace kivo::editor::render {
namespace {

using testing::px;
using testing::Rgba;

// Coordinates lose their fraction and the far side is excluded: 2.7 to 8.9 becomes columns 2 to 7,
// written as 2 and 8. Sides are then held within the 20 x 10 picture.
TEST(PixelRegion, CutsToThePictureAndOrdersCorners) {
    struct Case {
        float ax, ay, bx, by;
        PixelRegion want;
    } cases[] = {
        {2.7f, 3.2f, 8.9f, 6.99f, {2, 3, 8, 6}},
        {8.9f, 6.99f, 2.7f, 3.2f, {2, 3, 8, 6}},
        {-5, -5, 500, 500, {0, 0, 20, 10}},
        {30, 1, 40, 5, {20, 1, 20, 5}},  // wholly right of the picture: empty
        {std::nanf(""), 1, 5, 5, {5, 1, 5, 5}},  // a coordinate that is not a number drops out
    };
    // In the fourth case 30 and 40 are both held to 20, so the region is empty instead of reaching
    // past the picture. In the last, the corner that is not a number leaves 5 for both sides.
    for (const Case& c : cases) EXPECT_EQ(pixel_region(c.ax, c.ay, c.bx, c.by, 20, 10), c.want);
    EXPECT_TRUE(pixel_region(30, 1, 40, 5, 20, 10).empty());
}

TEST(EffectScale, FollowsThePictureSize) {
    EXPECT_EQ(picture_scale(1920, 1080), 16u);
    // In proportion to 1920 wide this would be 5, but small pictures get at least 8.
    EXPECT_EQ(picture_scale(600, 400), 8u);
    EXPECT_EQ(picture_scale(3840, 2160), 32u);
    // The block side is strength * scale / 50, rounded to nearest, so strength 50 gives the scale
    // itself.
    EXPECT_EQ(pixelate_block_size(50, 16), 16u);
    EXPECT_EQ(pixelate_block_size(0, 16), 2u);     // 1 * 16 / 50 rounds to 0
    // A strength below 1 counts as 1, and the result is raised to 2, since a block of one pixel
    // would change nothing.
    EXPECT_EQ(pixelate_block_size(-7, 8), 2u);
    EXPECT_EQ(pixelate_block_size(500, 16), 160u);  // beyond the slider, as an enlarged picture's mark
    EXPECT_EQ(pixelate_block_size(1e12f, 8), 40000u);  // capped at the largest canvas side
    EXPECT_EQ(pixelate_block_size(10, 16), 3u);    // 3.2 rounds to 3, kept
    EXPECT_EQ(pixelate_block_size(40, 16), 13u);   // 12.8 rounds up, not down
    // Sigma is 0.012 * strength * scale: 0.012 * 50 * 16 = 9.6.
    EXPECT_FLOAT_EQ(gaussian_sigma(50, 16), 9.6f);
    // 0.012 * 1 * 8 is about 0.1, raised to the smallest sigma of 1.
    EXPECT_FLOAT_EQ(gaussian_sigma(1, 8), 1.0f);
}

// Block averages written out from the rule: blocks from the region's corner, cut at its edges.
RgbaImage expected_pixelate(RgbaImage img, PixelRegion r, std::uint32_t bs) {
    // A block is summed in full before it is written and blocks don't overlap, so working in place
    // on one picture never mixes averages into later sums.
    for (std::uint32_t by = r.y0; by < r.y1; by += bs)
        for (std::uint32_t bx = r.x0; bx < r.x1; bx += bs) {
            const std::uint32_t ex = std::min(bx + bs, r.x1), ey = std::min(by + bs, r.y1);
            // Alpha is averaged like the colours and does not weight them. The division below
            // truncates, so a sum of 7 over 2 pixels gives 3.
            std::uint64_t s[4] = {};
            for (std::uint32_t y = by; y < ey; ++y)
                for (std::uint32_t x = bx; x < ex; ++x)
                    for (int c = 0; c < 4; ++c) s[c] += img.at(x, y)[c];
            // Never zero: the loops enter a block only when its corner lies inside the region.
            const std::uint64_t n = (ex - bx) * (ey - by);
            for (std::uint32_t y = by; y < ey; ++y)
                for (std::uint32_t x = bx; x < ex; ++x)
                    for (int c = 0; c < 4; ++c) img.at(x, y)[c] = std::uint8_t(s[c] / n);
        }
    return img;
}

TEST(Pixelate, AveragesBlocksCutAtTheRegionEdge) {
    const RgbaImage src = testing::gradient(40, 30);
    // k = 8; strength 50 -> 8 pixel blocks; a 19 x 13 region leaves 3 and 5 pixel edge blocks.
    const PixelRegion r{5, 4, 24, 17};
    RgbaImage img = src;
    pixelate(img, r, 50);
    // The 19 columns split into 8, 8 and 3 and the 13 rows into 8 and 5. An edge block must divide
    // by its own pixel count, not by 64.
    EXPECT_EQ(img, expected_pixelate(src, r, 8));
    // The pixel just left of the region stays, and the first one inside it changes.
    EXPECT_EQ(px(img, 4, 4), px(src, 4, 4));
    EXPECT_NE(px(img, 5, 4), px(src, 5, 4));
}

TEST(Pixelate, NarrowRegionsAreOneColumnOfBlocks) {
    const RgbaImage src = testing::gradient(40, 30);
    // Regions 3 and 1 pixels wide, both narrower than a block of 8. Their 27 rows split into 8, 8,
    // 8 and 3.
    for (PixelRegion r : {PixelRegion{10, 2, 13, 29}, PixelRegion{10, 2, 11, 29}}) {
        RgbaImage img = src;
        pixelate(img, r, 50);
        EXPECT_EQ(img, expected_pixelate(src, r, 8));
    }
}

// The blur of one pixel evaluated in double precision straight from the formula.
double reference_blur(const RgbaImage& img, int x, int y, int c, double sigma) {
    // The window is cut at two sigmas, rounded up: sigma 4.8 gives 10 pixels each way. The
    // coordinates are signed so that x + i may fall below zero.
    const int r = int(std::ceil(2 * sigma));
    double sum = 0, total = 0;
    for (int j = -r; j <= r; ++j)
        for (int i = -r; i <= r; ++i) {
            const double w = std::exp(-(i * i) / (2 * sigma * sigma)) * std::exp(-(j * j) / (2 * sigma * sigma));
            // Beyond the picture the nearest edge pixel is repeated.
            const int sx = std::clamp(x + i, 0, int(img.width) - 1), sy = std::clamp(y + j, 0, int(img.height) - 1);
            sum += w * img.at(std::uint32_t(sx), std::uint32_t(sy))[c];
            total += w;
        }
    // The cut window's weights don't sum to one, so dividing by their total keeps a uniform colour
    // unchanged.
    return sum / total;
}

TEST(Gaussian, BlursTheCutOutOnItsOwn) {
    // k = 8, strength 50 -> sigma 4.8, d = 1: blurred without shrinking.
    const RgbaImage src = testing::generated(40, 30, [](std::uint32_t x, std::uint32_t y) {
        // A hard edge in red, a ramp in green and a striped alpha. The channels are blurred apart,
        // so uneven alpha must not pull the colours.
        return Rgba{std::uint8_t(x < 20 ? 0 : 255), std::uint8_t(y * 8), 90, std::uint8_t(x % 3 ? 255 : 100)};
    });
    const PixelRegion r{6, 5, 34, 25};
    RgbaImage img = src;
    gaussian(img, r, 50);
    // The reference gets a copy of the region alone, so its edge pixels are repeated where the
    // window leaves the region. Reading the surrounding picture instead would give other values
    // near the border.
    RgbaImage part = testing::solid(r.x1 - r.x0, r.y1 - r.y0, {0, 0, 0, 0});
    for (std::uint32_t y = r.y0; y < r.y1; ++y)
        for (std::uint32_t x = r.x0; x < r.x1; ++x)
            for (int c = 0; c < 4; ++c) part.at(x - r.x0, y - r.y0)[c] = src.at(x, y)[c];
    int worst = 0;
    for (std::uint32_t y = 0; y < img.height; ++y)
        for (std::uint32_t x = 0; x < img.width; ++x)
            for (int c = 0; c < 4; ++c) {
                const bool inside = x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
                // Pixels outside must be untouched, with no slack.
                if (!inside) {
                    ASSERT_EQ(img.at(x, y)[c], src.at(x, y)[c]);
                    continue;
                }
                const double want = reference_blur(part, int(x - r.x0), int(y - r.y0), c, 4.8);
                worst = std::max(worst, int(std::lround(std::fabs(want - img.at(x, y)[c]))));
            }
    EXPECT_LE(worst, 1);
}

// The strong blur's shrunken copy of a 4K picture, about this size, is
// blurred in bands of rows on the work pool: band edges show nothing.
TEST(Gaussian, SmallPictureBlurredInBandsFollowsTheFormula) {
    const RgbaImage src = testing::generated(320, 180, [](std::uint32_t x, std::uint32_t y) {
        return Rgba{std::uint8_t((x / 3 + y / 5) % 2 * 255), std::uint8_t(x * 7 ^ y * 3), std::uint8_t(y), 255};
    });
    RgbaImage img = src;
    // This function takes sigma directly. A 3840 x 2160 picture has scale 32, so strength 100
    // gives sigma 38.4; shrinking by 12 leaves 320 x 180 pixels and a sigma of 38.4 / 12 = 3.2.
    gaussian_blur_rgba(img, 3.2f);
    int worst = 0;
    // The reference reads 225 pixels per value, so each row checks a fifth of its columns. The
    // start shifts with the row, which covers all columns within five rows and skips no row.
    for (std::uint32_t y = 0; y < img.height; ++y)
        for (std::uint32_t x = y % 5; x < img.width; x += 5)
            for (int c = 0; c < 4; ++c) {
                const double want = reference_blur(src, int(x), int(y), c, 3.2);
                worst = std::max(worst, int(std::lround(std::fabs(want - img.at(x, y)[c]))));
            }
    EXPECT_LE(worst, 1);
}

TEST(Gaussian, StrongBlurShrinksAndKeepsUniformColour) {
    // 1920 wide: k = 16, strength 100 -> sigma 19.2, d = 6.
    RgbaImage img = testing::solid(1920, 40, {30, 60, 90, 255});
    // A different red in a row below the region. The window reaches 39 rows, so a blur that read
    // outside the region would tint the rows above.
    for (std::uint32_t x = 0; x < 1920; ++x) img.at(x, 39)[0] = 200;
    gaussian(img, {0, 0, 1920, 30}, 100);
    // 97 is not a multiple of 6, so the samples fall at different places within the shrunken
    // boxes. Shrinking, blurring and enlarging must together return the exact colour.
    for (std::uint32_t y = 0; y < 30; ++y)
        for (std::uint32_t x = 0; x < 1920; x += 97) ASSERT_EQ(px(img, x, y), (Rgba{30, 60, 90, 255}));
    EXPECT_EQ(img.at(5, 39)[0], 200);
}

TEST(BoxShrink, AveragesWholePixelBoxesRoundedToNearest) {
    // 7 x 5 cut to 3 x 2: columns [0,2) [2,4) [4,7), rows [0,2) [2,5).
    const RgbaImage src = testing::generated(9, 6, [](std::uint32_t x, std::uint32_t y) {
        // Column 4 is the region's column 3, so the middle box holds 255 in half its pixels. That
        // averages 127.5 and must give 128, where truncation would give 127.
        return Rgba{std::uint8_t(x * 30 + y), std::uint8_t(y * 40), std::uint8_t(x == 4 ? 255 : 0), 255};
    });
    const PixelRegion r{1, 1, 8, 6};
    const RgbaImage small = box_shrink(src, r, 3, 2);
    ASSERT_EQ(small.width, 3u);
    ASSERT_EQ(small.height, 2u);
    // Box edges are i * 7 / 3 and j * 5 / 2 in whole numbers, so the last box takes the remainder
    // and no pixel is skipped or counted twice.
    const std::uint32_t cols[] = {0, 2, 4, 7}, rows[] = {0, 2, 5};
    for (std::uint32_t j = 0; j < 2; ++j)
        for (std::uint32_t i = 0; i < 3; ++i)
            for (int c = 0; c < 4; ++c) {
                double sum = 0, n = 0;
                // n goes up with x, so it ends as the number of pixels in the box.
                for (std::uint32_t y = rows[j]; y < rows[j + 1]; ++y)
                    for (std::uint32_t x = cols[i]; x < cols[i + 1]; ++x, ++n) sum += src.at(r.x0 + x, r.y0 + y)[c];
                EXPECT_EQ(small.at(i, j)[c], std::lround(sum / n)) << i << "," << j << " channel " << c;
            }
}

// A shrink into the storage of an earlier, larger one shows nothing of it.
TEST(BoxShrink, IntoUsedStorageAsIntoFresh) {
    const RgbaImage src = testing::gradient(90, 70);
    // The old storage holds 1600 pixels and the result needs 252, so it fits without a new
    // allocation. The odd filler would show wherever a pixel was left unwritten.
    RgbaImage used = RgbaImage::filled(40, 40, 0xDEADBEEF);
    // Taken before the move, and later only compared, to show that the result lives in the same
    // storage.
    const std::uint8_t* memory = used.pixels.data();
    const RgbaImage got = box_shrink(src, {3, 5, 87, 66}, 21, 12, std::move(used));
    EXPECT_EQ(got.pixels.data(), memory);
    EXPECT_EQ(got, box_shrink(src, {3, 5, 87, 66}, 21, 12));
}

// Boxes of more rows than a 16-bit sum of bytes holds (257 of 255) are summed
// in parts: bright tall boxes still average exactly.
TEST(BoxShrink, TallBoxesOfBrightPixelsAverageExactly) {
    const RgbaImage src = testing::generated(4, 700, [](std::uint32_t x, std::uint32_t y) {
        // Values at or just below 255 in two channels make a sum that wraps visible at once, while
        // the third channel varies by column and row.
        return Rgba{255, std::uint8_t(y % 3 == 0 ? 254 : 255), std::uint8_t(x * 60 + y % 2), 255};
    });
    // One row gives a box 700 pixels tall and two give 350, both past the limit of 257. Three give
    // 233, 233 and 234, which fit in a single sum.
    for (const std::uint32_t rows : {1u, 2u, 3u}) {
        const RgbaImage small = box_shrink(src, {0, 0, 4, 700}, 2, rows);
        for (std::uint32_t j = 0; j < rows; ++j)
            for (std::uint32_t i = 0; i < 2; ++i)
                for (int c = 0; c < 4; ++c) {
                    double sum = 0, n = 0;
                    for (std::uint32_t y = j * 700 / rows; y < (j + 1) * 700 / rows; ++y)
                        for (std::uint32_t x = i * 2; x < i * 2 + 2; ++x, ++n) sum += src.at(x, y)[c];
                    EXPECT_EQ(small.at(i, j)[c], std::lround(sum / n)) << rows << " rows: " << i << "," << j << " channel " << c;
                }
    }
}

// The strong blur once shrank with the widened linear filter of the resizer;
// the box average that replaced it must leave the blurred picture close to
// that: within one level on smooth pictures, and on sharp steps (where a
// shift of a pixel moves the blurred edge by ten levels) within 20, with
// the mean difference under one level.
TEST(Gaussian, BoxShrinkStaysCloseToTheLinearFilter) {
    // tolerance is the largest difference allowed in a single byte; the mean is held to one level
    // for all cases.
    struct Case {
        const char* name;
        RgbaImage picture;
        PixelRegion region;
        float strength;
        int tolerance;
    };
    const auto stripes = testing::generated(1280, 720, [](std::uint32_t x, std::uint32_t y) {
        return Rgba{std::uint8_t((x / 5) % 2 * 255), std::uint8_t((y / 9) % 2 * 255), std::uint8_t(x * 7 + y), 255};
    });
    const auto translucent = testing::generated(1000, 600, [](std::uint32_t x, std::uint32_t y) {
        return Rgba{std::uint8_t(x), std::uint8_t(y), 40, std::uint8_t((x + y) % 256)};
    });
    const auto smooth = testing::generated(1200, 800, [](std::uint32_t x, std::uint32_t y) {
        return Rgba{std::uint8_t(x / 5), std::uint8_t(y / 4), std::uint8_t((x + y) / 8), std::uint8_t(255 - y / 4)};
    });
    const Case cases[] = {
        {"smooth, whole, d 3", smooth, {0, 0, 1200, 800}, 100, 1},
        {"gradient, whole, d 4", testing::gradient(1280, 720), {0, 0, 1280, 720}, 100, 20},
        {"stripes, whole, d 4", stripes, {0, 0, 1280, 720}, 100, 20},
        {"stripes, odd part, d 2", stripes, {101, 37, 1000, 611}, 50, 20},
        {"translucent, part, d 3", translucent, {13, 7, 990, 590}, 100, 20},
    };
    for (const Case& c : cases) {
        // Both pipelines start from their own copy of the same picture.
        RgbaImage now = c.picture;
        gaussian(now, c.region, c.strength);

        // The former pipeline: linear shrink, blur, linear enlarge.
        RgbaImage before = c.picture;
        const PixelRegion& r = c.region;
        const std::uint32_t w = r.x1 - r.x0, h = r.y1 - r.y0;
        // The scale comes from the whole picture, not the region, so a small region is blurred as
        // strongly as a large one.
        const float sigma = gaussian_sigma(c.strength, picture_scale(before.width, before.height));
        const auto d = std::uint32_t(std::floor(sigma / 3.0f));
        // With d = 1 nothing is shrunk, and the case would not compare the two filters.
        ASSERT_GT(d, 1u) << c.name;
        // The sides are held to at least 2 so that the enlargement has neighbours to interpolate
        // between.
        RgbaImage small = RgbaImage::filled(std::max(w / d, 2u), std::max(h / d, 2u));
        const resize::Area region{r.x0, r.y0, w, h}, whole{0, 0, small.width, small.height};
        resize::resize_linear_area(before, region, small, whole);
        // Sigma is divided by d because one pixel of the small picture stands for d pixels of the
        // original.
        gaussian_blur_rgba(small, sigma / float(d));
        resize::resize_linear_area(small, whole, before, region);

        int worst = 0;
        double total = 0;
        for (std::size_t i = 0; i < now.pixels.size(); ++i) {
            const int diff = std::abs(int(now.pixels[i]) - int(before.pixels[i]));
            worst = std::max(worst, diff);
            // Bytes outside the region are equal in both pictures, so for partial regions they add
            // nothing to the total but still count in the mean.
            total += diff;
        }
        EXPECT_LE(worst, c.tolerance) << c.name;
        EXPECT_LE(total / double(now.pixels.size()), 1.0) << c.name;
    }
}

TEST(Gaussian, TooThinRegionsStay) {
    const RgbaImage src = testing::gradient(20, 20);
    // One column, one row, and an empty region: with fewer than 2 pixels in either direction the
    // blur leaves the picture alone.
    for (PixelRegion r : {PixelRegion{3, 3, 4, 15}, PixelRegion{3, 3, 15, 4}, PixelRegion{3, 3, 3, 15}}) {
        RgbaImage img = src;
        gaussian(img, r, 50);
        EXPECT_EQ(img, src);
    }
}

TEST(Spotlight, DimsOutsideWithTruncation) {
    const RgbaImage src = testing::gradient(12, 9);
    const PixelRegion r{3, 2, 7, 6};
    RgbaImage once = src;
    spotlight(once, r);
    // A second spotlight starts from the dimmed bytes, so the dimming multiplies and truncates
    // twice: 101 becomes 40, then 16.
    RgbaImage twice = once;
    spotlight(twice, r);
    for (std::uint32_t y = 0; y < 9; ++y)
        for (std::uint32_t x = 0; x < 12; ++x) {
            const bool inside = x >= 3 && x < 7 && y >= 2 && y < 6;
            for (int c = 0; c < 3; ++c) {
                // Computed in float and truncated, as the exact comparison below depends on the
                // same rounding.
                const auto want1 = inside ? src.at(x, y)[c] : std::uint8_t(float(src.at(x, y)[c]) * 0.4f);
                const auto want2 = inside ? src.at(x, y)[c] : std::uint8_t(float(want1) * 0.4f);
                ASSERT_EQ(once.at(x, y)[c], want1);
                ASSERT_EQ(twice.at(x, y)[c], want2);
            }
            // Dimming leaves alpha alone, inside and outside.
            ASSERT_EQ(once.at(x, y)[3], src.at(x, y)[3]);
        }
    // An empty region dims everything.
    RgbaImage all = src;
    // With no pixel inside the region, (5, 5) itself is dimmed as well.
    spotlight(all, pixel_region(5, 5, 5, 5, 12, 9));
    EXPECT_EQ(all.at(5, 5)[0], std::uint8_t(float(src.at(5, 5)[0]) * 0.4f));
}

TEST(Magnify, EnlargesTheMiddleInsideTheEllipse) {
    const RgbaImage src = testing::gradient(30, 30);
    RgbaImage img = src;
    magnify(img, 4, 6, 24, 22, 2);  // centre (14, 14), radii 10 x 8
    for (std::uint32_t y = 0; y < 30; ++y)
        for (std::uint32_t x = 0; x < 30; ++x) {
            // Distances run from the lens centre to the pixel's centre, hence the half.
            const float dx = float(x) + 0.5f - 14, dy = float(y) + 0.5f - 14;
            const bool in_rect = x >= 4 && x < 24 && y >= 6 && y < 22;
            // Inside means the squared distances, each divided by its radius, add up to at most 1.
            // Corners of the lens's box fail this and keep their pixels.
            if (!in_rect || (dx / 10) * (dx / 10) + (dy / 8) * (dy / 8) > 1) {
                ASSERT_EQ(px(img, x, y), px(src, x, y)) << x << "," << y;
                continue;
            }
            // The source lies at 1 / zoom of the distance: x = 20 gives dx = 6.5, then 3.25 + 14 =
            // 17.25, so column 17. It is read from the untouched src, so a magnifier that picked
            // up pixels it had already written would fail.
            const auto sx = std::uint32_t(std::floor(dx / 2 + 14)), sy = std::uint32_t(std::floor(dy / 2 + 14));
            ASSERT_EQ(px(img, x, y), px(src, sx, sy)) << x << "," << y;
        }
}

TEST(Magnify, NoZoomOrTinyLensLeavesThePicture) {
    const RgbaImage src = testing::gradient(30, 30);
    // A zoom of 1 and one below it, then a lens just 1.5 pixels wide.
    for (auto [bx, zoom] : {std::pair{24.0f, 1.0f}, std::pair{24.0f, 0.2f}, std::pair{5.5f, 3.0f}}) {
        RgbaImage img = src;
        magnify(img, 4, 6, bx, 22, zoom);
        EXPECT_EQ(img, src);
    }
}

TEST(Magnify, LensBeyondThePictureKeepsItsCentre) {
    const RgbaImage src = testing::gradient(20, 20);
    RgbaImage img = src;
    // If the centre were taken from the visible part, it would be (15, 15), and (12, 19) would
    // read column 13 instead of 16.
    magnify(img, 10, 10, 30, 30, 2);  // centre (20, 20) lies on the corner
    // (19, 19): dx = dy = -0.5 -> source floor(-0.25 + 20) = 19, the pixel itself.
    EXPECT_EQ(px(img, 19, 19), px(src, 19, 19));
    // (12, 19): dx = -7.5 -> floor(16.25) = 16.
    EXPECT_EQ(px(img, 12, 19), px(src, 16, 19));
}

TEST(Fill, PaintsTheReachedAreaWithTheMarkColour) {
    // A black column at x = 3 parts the white picture into two areas that don't touch.
    RgbaImage img = testing::generated(6, 4, [](std::uint32_t x, std::uint32_t) {
        return x == 3 ? Rgba{0, 0, 0, 255} : Rgba{255, 255, 255, 255};
    });
    // The colour replaces the pixels as it is, alpha 0 included; it is not blended over them.
    fill(img, 1, 1, 0, {10, 20, 30, 0});
    for (std::uint32_t y = 0; y < 4; ++y) {
        for (std::uint32_t x = 0; x < 3; ++x) ASSERT_EQ(px(img, x, y), (Rgba{10, 20, 30, 0}));
        ASSERT_EQ(px(img, 3, y), (Rgba{0, 0, 0, 255}));
        // White like the start pixel, but out of reach behind the black column, so it stays.
        ASSERT_EQ(px(img, 5, y), (Rgba{255, 255, 255, 255}));
    }
    const RgbaImage before = img;
    // A start outside the picture paints nothing, even with 255 as the fourth argument.
    fill(img, -1, 1, 255, {1, 1, 1, 1});
    EXPECT_EQ(img, before);
}

TEST(GaussianKernel, HasRadiusTwoSigmaAndSumsToOne) {
    const auto w = gaussian_kernel(3.2f);
    // The radius is 2 * 3.2 = 6.4 rounded up to 7, plus the centre weight, which makes 15.
    EXPECT_EQ(w.size(), 2u * 7 + 1);
    double sum = 0;
    for (float v : w) sum += v;
    EXPECT_NEAR(sum, 1.0, 1e-5);
    // w[7] is the centre. Scaling the weights to sum to one cancels out in a ratio, so this checks
    // the curve alone.
    EXPECT_FLOAT_EQ(w[7] / w[6], std::exp(1.0f / (2 * 3.2f * 3.2f)));
}

}  // namespace
}  // namespace kivo::editor::render

namespace kivo::editor::render {
namespace {

// Large enough to be split into bands on several threads: every row of a few
// columns must match the formula, band edges included.
TEST(Gaussian, LargePicturesBlurredInBandsMatchTheFormula) {
    const RgbaImage src = testing::generated(1100, 1000, [](std::uint32_t x, std::uint32_t y) {
        // Blue flips between 0 and 255 from row to row, so a band that read a neighbouring row
        // wrongly would be far off.
        return testing::Rgba{std::uint8_t((x * 13 + y * 7) % 256), std::uint8_t((x * y) % 253), std::uint8_t(y % 2 * 255),
                             255};
    });
    RgbaImage img = src;
    gaussian_blur_rgba(img, 2.0f);
    int worst = 0;
    for (std::uint32_t y = 0; y < img.height; ++y)
        for (std::uint32_t x : {0u, 517u, 1099u})
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst, int(std::lround(std::fabs(reference_blur(src, int(x), int(y), c, 2.0) -
                                                                  img.at(x, y)[c]))));
    EXPECT_LE(worst, 1);

    std::vector<std::uint8_t> mask(1100 * 1000);
    // Takes the red byte of each pixel as a mask of one byte per pixel.
    for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = src.pixels[i * 4];
    // The mask is blurred in place, so the check needs the values from before.
    const std::vector<std::uint8_t> before = mask;
    gaussian_blur_mask(mask, 1100, 1000, 3.0f);
    // One row of the mask, by the rule: rows then columns, each truncated.
    const auto w = gaussian_kernel(3.0f);
    const int r = int(w.size() / 2);
    // The first and last rows repeat edge pixels, and the rows about 250 and 500 lie where bands
    // of 250 rows would meet.
    for (std::uint32_t y : {0u, 1u, 249u, 250u, 251u, 499u, 500u, 501u, 999u}) {
        for (std::uint32_t x : {0u, 300u, 1099u}) {
            double col = 0;
            for (int k = -r; k <= r; ++k) {
                const int sy = std::clamp(int(y) + k, 0, 999);
                double rowv = 0;
                for (int i = -r; i <= r; ++i)
                    rowv += w[std::size_t(i + r)] * before[std::size_t(sy) * 1100 + std::size_t(std::clamp(int(x) + i, 0, 1099))];
                // The row pass is cut to a whole byte before the column pass uses it: 100.9 counts
                // as 100. Leaving this out would make the expected values drift upwards.
                col += w[std::size_t(k + r)] * std::trunc(std::clamp(rowv, 0.0, 255.0));
            }
            EXPECT_NEAR(mask[std::size_t(y) * 1100 + x], std::trunc(std::clamp(col, 0.0, 255.0)), 1) << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace kivo::editor::render
