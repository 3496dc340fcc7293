/*
 * Checks the magnifier's cells: one coloured polygon for each picture pixel around a centre, cut
 * to a round disc. Cells are looked up by their offset from the middle, then their colour or
 * number of corners is compared. The last test requires a padded blue-first frame to give the same
 * cells as the RGBA picture.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "loupe/loupe.hpp"

namespace kivo::loupe {
namespace {

// Averages each polygon's corners and returns the first cell within 4 units of the wanted grid
// place, on both axes. The slack is there because cutting at the rim shifts the average. The
// pointer refers into the caller's vector, which must outlive it; null means no such cell.
const Cell* cell_at(const std::vector<Cell>& cells, ImVec2 c, int dx, int dy) {
    const ImVec2 centre(c.x + kCell * dx, c.y + kCell * dy);
    for (const Cell& cell : cells) {
        float sx = 0, sy = 0;
        for (ImVec2 p : cell.polygon) sx += p.x, sy += p.y;
        sx /= float(cell.polygon.size()), sy /= float(cell.polygon.size());
        if (std::abs(sx - centre.x) < 4 && std::abs(sy - centre.y) < 4) return &cell;
    }
    return nullptr;
}

TEST(Loupe, CellsShowPixelsOpaqueAndTheDarkOutside) {
    // The lowest byte is red, so red is 0x11 and blue 0x33. Alpha is 0, yet the cell must still
    // show these colours.
    RgbaImage picture = RgbaImage::filled(10, 10, 0x00332211);  // alpha 0
    const ImVec2 c(100, 100);
    auto cells = loupe::cells(picture, c, 0, 0);
    const Cell* centre = cell_at(cells, c, 0, 0);
    ASSERT_TRUE(centre);
    EXPECT_EQ(centre->r, 0x11);
    EXPECT_EQ(centre->b, 0x33);
    // Pixel (-1, 0) lies outside the picture, so its cell takes the fixed dark colour 14, 16, 20.
    const Cell* left = cell_at(cells, c, -1, 0);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->r, 14);
    EXPECT_EQ(left->g, 16);
    EXPECT_EQ(left->b, 20);
}

// Offset (7, 7) is about 9.9 cells from the middle and gets no cell, (4, 4) is about 5.7 away and
// stays a square, and (7, 0) is cut by the rim.
TEST(Loupe, CellsAreClippedToTheDisc) {
    const RgbaImage picture = RgbaImage::filled(100, 100, 0xffffffff);
    const ImVec2 c(0, 0);
    auto cells = loupe::cells(picture, c, 50, 50);
    EXPECT_FALSE(cell_at(cells, c, 7, 7));  // wholly outside
    const Cell* whole = cell_at(cells, c, 4, 4);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->polygon.size(), 4u);
    const Cell* rim = cell_at(cells, c, 7, 0);
    ASSERT_TRUE(rim);
    EXPECT_GT(rim->polygon.size(), 4u);  // clipped
    // The small margin allows for rounding in the cut corners.
    for (ImVec2 p : rim->polygon) EXPECT_LE(std::hypot(p.x, p.y), kRadius + 1e-3f);
}

// The loupe on a frozen frame in the server's order (rows padded, noise in
// the unused byte) shows the colours it shows on the same picture in RGBA:
// every cell, around pixels in the middle, at the edges and in the corners.
TEST(Loupe, AFrameInTheServersOrderShowsTheSameColours) {
    constexpr std::uint32_t kW = 23, kH = 19;
    // Each row takes 23 * 4 + 8 = 100 bytes, so a reader that assumes tightly packed rows drifts
    // by 8 bytes a row and shows wrong colours.
    constexpr std::size_t kStride = kW * 4 + 8;
    RgbaImage rgba = RgbaImage::filled(kW, kH);
    std::vector<std::uint8_t> bgrx(kStride * kH, 0xee);
    std::uint32_t seed = 7;
    for (std::uint32_t y = 0; y < kH; ++y)
        for (std::uint32_t x = 0; x < kW; ++x) {
            // A fixed seed with wrapping 32-bit arithmetic gives the same noise on every run.
            seed = seed * 1664525u + 1013904223u;
            std::uint8_t* p = rgba.at(x, y);
            p[0] = std::uint8_t(seed >> 24), p[1] = std::uint8_t(seed >> 16), p[2] = std::uint8_t(seed >> 8), p[3] = 255;
            std::uint8_t* q = bgrx.data() + y * kStride + x * 4;
            q[0] = p[2], q[1] = p[1], q[2] = p[0], q[3] = std::uint8_t(seed);
        }
    const PixelView frame(bgrx.data(), kW, kH, kStride, PixelOrder::Bgrx);
    const ImVec2 c(200, 150);
    // The middle, the four corners of the 23 x 19 picture, two centres outside it and one more
    // inside.
    const std::int32_t centres[][2] = {{11, 9}, {0, 0}, {22, 18}, {0, 18}, {22, 0}, {-3, 5}, {25, 20}, {7, 3}};
    for (const auto& at : centres) {
        const auto want = loupe::cells(rgba, c, at[0], at[1]);
        const auto got = loupe::cells(frame, c, at[0], at[1]);
        // Cells are compared by index below, so both lists need the same length and order.
        ASSERT_EQ(got.size(), want.size());
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < got.size(); ++i)
            wrong += got[i].r != want[i].r || got[i].g != want[i].g || got[i].b != want[i].b;
        EXPECT_EQ(wrong, 0u) << "around " << at[0] << ", " << at[1];
    }
    // Red stays red.
    const std::uint8_t red[4] = {0, 0, 255, 0};
    const PixelView one(red, 1, 1, 4, PixelOrder::Bgrx);
    const auto cells = loupe::cells(one, c, 0, 0);
    const Cell* centre = cell_at(cells, c, 0, 0);
    ASSERT_TRUE(centre);
    EXPECT_EQ(centre->r, 255);
    EXPECT_EQ(centre->g, 0);
    EXPECT_EQ(centre->b, 0);
}

}  // namespace
}  // namespace kivo::loupe
