#include <gtest/gtest.h>

#include <cmath>

#include "loupe/loupe.hpp"

namespace kivo::loupe {
namespace {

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
    RgbaImage picture = RgbaImage::filled(10, 10, 0x00332211);  // alpha 0
    const ImVec2 c(100, 100);
    auto cells = loupe::cells(picture, c, 0, 0);
    const Cell* centre = cell_at(cells, c, 0, 0);
    ASSERT_TRUE(centre);
    EXPECT_EQ(centre->r, 0x11);
    EXPECT_EQ(centre->b, 0x33);
    const Cell* left = cell_at(cells, c, -1, 0);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->r, 14);
    EXPECT_EQ(left->g, 16);
    EXPECT_EQ(left->b, 20);
}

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
    for (ImVec2 p : rim->polygon) EXPECT_LE(std::hypot(p.x, p.y), kRadius + 1e-3f);
}

}  // namespace
}  // namespace kivo::loupe
