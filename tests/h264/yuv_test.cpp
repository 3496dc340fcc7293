/*
 * Checks the conversion of RGBA pictures to NV12, and of 4:2:0 planes back to RGBA, against
 * formulas that work on one pixel or one 2 x 2 block. A few known colours pin the formulas
 * themselves, and the converters are then compared with them on every colour or on random
 * pictures. A mistake shared by formula and converter would therefore show only in the known
 * colours. The random engines have fixed seeds, so a failure comes back with the same bytes on the
 * next run.
 */
#include "h264/yuv.hpp"

#include <array>
#include <random>

#include <gtest/gtest.h>

namespace kivo::h264 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// NV12 is w * h luma bytes followed by half as many of interleaved Cb and Cr. The buffer starts
// filled with 0xAA, so a byte the converter skips is likely to differ from the expected one.
Bytes nv12_of(const Bytes& rgba, std::uint32_t w, std::uint32_t h) {
    Bytes out(std::size_t(w) * h * 3 / 2, 0xAA);
    rgba_to_nv12(rgba, w, h, out);
    return out;
}

// Every 24-bit colour once, on a 4096 x 4096 picture: the vector path against
// the per-pixel formula.
TEST(RgbaToNv12, LumaOfEveryColourMatchesTheFormula) {
    // 4096 * 4096 is 2^24, so the pixel's index is also its colour: red in the top byte, then
    // green, then blue.
    constexpr std::uint32_t kSide = 4096;
    Bytes rgba(std::size_t(kSide) * kSide * 4);
    for (std::uint32_t c = 0; c < kSide * kSide; ++c) {
        rgba[4 * std::size_t(c)] = std::uint8_t(c >> 16);
        rgba[4 * std::size_t(c) + 1] = std::uint8_t(c >> 8);
        rgba[4 * std::size_t(c) + 2] = std::uint8_t(c);
        // Alpha changes from pixel to pixel, so a conversion that let it into the luma would be
        // found.
        rgba[4 * std::size_t(c) + 3] = std::uint8_t(c * 7);
    }
    const Bytes nv12 = nv12_of(rgba, kSide, kSide);
    // Mismatches are counted and checked once, which avoids an assertion for each of some 16
    // million pixels.
    std::size_t wrong = 0;
    for (std::uint32_t c = 0; c < kSide * kSide; ++c)
        wrong += nv12[c] != luma_of(int(c >> 16), int((c >> 8) & 255), int(c & 255));
    EXPECT_EQ(wrong, 0u);
}

// Random pictures, with widths that leave a remainder after the groups of 16.
TEST(RgbaToNv12, ChromaOfRandomBlocksMatchesTheFormula) {
    std::mt19937 random(19);
    for (const std::uint32_t w : {16u, 34u, 64u, 130u}) {
        const std::uint32_t h = 6;
        Bytes rgba(std::size_t(w) * h * 4);
        for (auto& b : rgba) b = std::uint8_t(random());
        const Bytes nv12 = nv12_of(rgba, w, h);
        for (std::uint32_t by = 0; by < h / 2; ++by)
            for (std::uint32_t bx = 0; bx < w / 2; ++bx) {
                // The chroma formulas take the sums of the block's four pixels, up to 1020 a
                // channel, and not their averages.
                int s[3] = {0, 0, 0};
                for (std::uint32_t dy = 0; dy < 2; ++dy)
                    for (std::uint32_t dx = 0; dx < 2; ++dx)
                        for (int ch = 0; ch < 3; ++ch)
                            s[ch] += rgba[((std::size_t(2 * by + dy) * w) + 2 * bx + dx) * 4 + ch];
                // A chroma row is w bytes long, as it holds w / 2 pairs. At w = 16 and h = 6,
                // block 3 of row 1 lies at 96 + 16 + 6 = 118.
                const std::uint8_t* c = &nv12[std::size_t(w) * h + std::size_t(by) * w + 2 * bx];
                ASSERT_EQ(c[0], cb_of(s[0], s[1], s[2])) << w << " block " << bx << "," << by;
                ASSERT_EQ(c[1], cr_of(s[0], s[1], s[2])) << w << " block " << bx << "," << by;
            }
        for (std::uint32_t i = 0; i < w * h; ++i)
            ASSERT_EQ(nv12[i], luma_of(rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2])) << w << " pixel " << i;
    }
}

// NV12 by the per-pixel formulas alone.
Bytes nv12_reference(const Bytes& rgba, std::uint32_t w, std::uint32_t h) {
    Bytes out(std::size_t(w) * h * 3 / 2);
    for (std::uint32_t i = 0; i < w * h; ++i) out[i] = luma_of(rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]);
    for (std::uint32_t by = 0; by < h / 2; ++by)
        for (std::uint32_t bx = 0; bx < w / 2; ++bx) {
            int s[3] = {0, 0, 0};
            // d counts the block's pixels: d / 2 is the row and d % 2 the column, so 3 is the
            // lower right one.
            for (std::uint32_t d = 0; d < 4; ++d)
                for (int ch = 0; ch < 3; ++ch)
                    s[ch] += rgba[((std::size_t(2 * by + d / 2) * w) + 2 * bx + d % 2) * 4 + ch];
            std::uint8_t* c = &out[std::size_t(w) * h + std::size_t(by) * w + 2 * bx];
            c[0] = cb_of(s[0], s[1], s[2]);
            c[1] = cr_of(s[0], s[1], s[2]);
        }
    return out;
}

// Both vector widths against the formulas, on widths around the groups of 32
// and 16 (the wide loop's end, the narrow one's and the single blocks after
// them) and the screen's own width.
TEST(RgbaToNv12, EveryVectorWidthGivesTheFormulasBytes) {
    std::mt19937 random(7);
    // A width of 50 is 32 + 16 + 2 and so passes through the wide loop, the narrow one and a
    // single block; 14 is made of single blocks alone.
    for (const std::uint32_t w : {2u, 14u, 16u, 18u, 30u, 32u, 34u, 46u, 48u, 50u, 62u, 64u, 66u, 96u, 98u, 1920u}) {
        for (const std::uint32_t h : {2u, 4u, 6u}) {
            Bytes rgba(std::size_t(w) * h * 4);
            for (auto& b : rgba) b = std::uint8_t(random());
            const Bytes expected = nv12_reference(rgba, w, h);
            EXPECT_EQ(nv12_of(rgba, w, h), expected) << w << " x " << h;
            Bytes narrow(expected.size(), 0xAA);
            // Called directly so that the narrow path is tested whichever width rgba_to_nv12 uses.
            rgba_to_nv12_16(rgba, w, h, narrow);
            EXPECT_EQ(narrow, expected) << "16 a step, " << w << " x " << h;
        }
    }
}

// Luma runs from 16 for black to 235 for white, and 128 is chroma without colour. The way back may
// be off by 2, since rounding to whole YCbCr values loses a little.
TEST(RgbaToNv12, KnownColoursAndBack) {
    struct Case {
        std::uint8_t r, g, b;
        std::uint8_t y, cb, cr;
    };
    const Case cases[] = {
        {255, 255, 255, 235, 128, 128},
        {0, 0, 0, 16, 128, 128},
        {255, 0, 0, 63, 102, 240},
    };
    for (const Case& c : cases) {
        Bytes rgba;
        for (int i = 0; i < 32 * 2; ++i) rgba.insert(rgba.end(), {c.r, c.g, c.b, 255});
        const Bytes nv12 = nv12_of(rgba, 32, 2);
        EXPECT_EQ(nv12[0], c.y);
        EXPECT_EQ(nv12[31], c.y);
        // The picture has 32 * 2 = 64 luma bytes, so the first Cb and Cr are at 64 and 65.
        EXPECT_EQ(nv12[64], c.cb);
        EXPECT_EQ(nv12[65], c.cr);
        const Rgb8 back = rgb_of(c.y, c.cb, c.cr);
        EXPECT_NEAR(back[0], c.r, 2);
        EXPECT_NEAR(back[1], c.g, 2);
        EXPECT_NEAR(back[2], c.b, 2);
    }
}

TEST(Yuv420ToRgba, InverseFormulaClampsAndSharesChroma) {
    EXPECT_EQ(rgb_of(16, 128, 128)[0], 0);
    EXPECT_EQ(rgb_of(235, 128, 128)[1], 255);
    // Luma above 235 must stop at 255: (255 - 16) * 255 / 219 is about 278, which would wrap round
    // in a byte.
    const Rgb8 bright = rgb_of(255, 128, 128);
    EXPECT_EQ(bright[0], 255);
    EXPECT_EQ(bright[2], 255);

    // 4 x 2 luma, 2 x 1 chroma, strides wider than the picture.
    const std::uint8_t y[] = {16, 235, 16, 235, 0, 0, 126, 126, 126, 126, 0, 0};
    // The first sample colours columns 0 and 1 of both rows, the second columns 2 and 3. The third
    // entry is padding, as are the last two of each six luma values, so using the width as the
    // stride would read wrong pixels.
    const std::uint8_t cb[] = {128, 90, 0}, cr[] = {128, 240, 0};
    Bytes rgba(4 * 2 * 4);
    yuv420_to_rgba({y, cb, cr, 6, 3}, 4, 2, rgba);
    const Rgb8 expect[] = {rgb_of(16, 128, 128), rgb_of(235, 128, 128), rgb_of(16, 90, 240), rgb_of(235, 90, 240),
                          rgb_of(126, 128, 128), rgb_of(126, 128, 128), rgb_of(126, 90, 240), rgb_of(126, 90, 240)};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(rgba[4 * i], expect[i][0]) << i;
        EXPECT_EQ(rgba[4 * i + 1], expect[i][1]) << i;
        EXPECT_EQ(rgba[4 * i + 2], expect[i][2]) << i;
        EXPECT_EQ(rgba[4 * i + 3], 255) << i;
    }
}

// The vector path against the per-pixel formula on random planes, with
// widths that leave a remainder after the groups of 16.
TEST(Yuv420ToRgba, RandomPlanesMatchTheFormula) {
    std::mt19937 random(7);
    for (const std::uint32_t w : {16u, 33u, 64u, 130u}) {
        // The chroma width is rounded up for odd widths: 33 pixels need 17 samples, the last one
        // serving a single column. The padding differs between luma and chroma, so mixing up the
        // strides shows.
        const std::uint32_t h = 64, stride = w + 7, c_stride = (w + 1) / 2 + 3;
        Bytes y(std::size_t(stride) * h), cb(std::size_t(c_stride) * h / 2), cr(cb.size());
        for (auto* plane : {&y, &cb, &cr})
            for (auto& b : *plane) b = std::uint8_t(random());
        Bytes rgba(std::size_t(w) * h * 4);
        yuv420_to_rgba({y.data(), cb.data(), cr.data(), stride, c_stride}, w, h, rgba);
        for (std::uint32_t r = 0; r < h; ++r)
            for (std::uint32_t c = 0; c < w; ++c) {
                // r / 2 has to be cut to a whole number before it is multiplied by the stride: r *
                // c_stride / 2 would land in the middle of a row when r is odd.
                const Rgb8 p = rgb_of(y[r * stride + c], cb[r / 2 * c_stride + c / 2], cr[r / 2 * c_stride + c / 2]);
                const std::uint8_t* got = &rgba[(std::size_t(r) * w + c) * 4];
                // Compared as ints so that a failure prints numbers and not characters; the outer
                // parentheses keep the commas from splitting the macro's arguments.
                ASSERT_EQ((std::array<int, 4>{got[0], got[1], got[2], got[3]}),
                          (std::array<int, 4>{p[0], p[1], p[2], 255}))
                    << "width " << w << " at " << c << "," << r;
            }
    }
}

}  // namespace
}  // namespace kivo::h264
