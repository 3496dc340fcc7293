/*
 * Checks the flood fill's mask on small pictures drawn as text. Each test builds an image, fills
 * from a floating-point seed and compares the resulting mask, its bounding box or its pixel count
 * with values worked out by hand. The cases cover connectivity, a winding region, tolerance, seeds
 * at and past the borders, and a region of one pixel.
 */
#include "editor/render/flood_fill.hpp"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

#include "editor/render/fixtures.hpp"

namespace kivo::editor::render {
namespace {

using testing::Rgba;

// '#' is black, '.' white, 'a' white at alpha 200, 'g' grey (250).
RgbaImage from_art(std::initializer_list<const char*> rows) {
    const auto h = std::uint32_t(rows.size());
    // The first row sets the width, so there must be at least one row and none may be shorter, or
    // the lookup below would read past its end.
    const auto w = std::uint32_t(std::strlen(*rows.begin()));
    std::vector<const char*> r(rows);
    return testing::generated(w, h, [&](std::uint32_t x, std::uint32_t y) {
        switch (r[y][x]) {
        case '#': return Rgba{0, 0, 0, 255};
        case 'a': return Rgba{255, 255, 255, 200};
        case 'g': return Rgba{250, 250, 250, 255};
        default: return Rgba{255, 255, 255, 255};
        }
    });
}

// Every row ends in a newline, the last included, so comparing the text also checks the mask's
// width and height.
std::string mask_art(const FillMask& m) {
    std::string s;
    for (std::uint32_t y = 0; y < m.height; ++y) {
        for (std::uint32_t x = 0; x < m.width; ++x) s += m.taken(x, y) ? 'X' : '-';
        s += '\n';
    }
    return s;
}

TEST(FloodFill, FollowsEdgesOnlyAndTakesWholeRegions) {
    const RgbaImage img = from_art({
        "..#...",
        "..#.#.",
        "###.#.",
        "...#..",
        ".#....",
    });
    auto m = flood_fill_mask(img, 0.5f, 0.5f, 0);
    ASSERT_TRUE(m);
    // The corner contact at (2,2)-(3,1) does not join the left area to the right one.
    EXPECT_EQ(mask_art(*m), "XX----\nXX----\n------\n------\n------\n");
    // The maxima are exclusive: the last taken column and row are 1, so the box ends at 2.
    EXPECT_EQ((std::array{m->min_x, m->min_y, m->max_x, m->max_y}), (std::array{0u, 0u, 2u, 2u}));

    m = flood_fill_mask(img, 5.9f, 0.0f, 0);
    ASSERT_TRUE(m);
    EXPECT_EQ(mask_art(*m), "---XXX\n---X-X\n---X-X\nXXX-XX\nX-XXXX\n");
    EXPECT_EQ((std::array{m->min_x, m->min_y, m->max_x, m->max_y}), (std::array{0u, 0u, 6u, 5u}));
    EXPECT_EQ(m->count(), 17u);
}

TEST(FloodFill, SnakeNeedsManyRuns) {
    // A serpentine corridor: every turn needs a fresh run from the stack.
    const RgbaImage img = from_art({
        ".......",
        "######.",
        ".......",
        ".######",
        ".......",
    });
    const auto m = flood_fill_mask(img, 0, 4, 0);
    ASSERT_TRUE(m);
    // Three full rows of 7 plus one linking pixel in each of the two walls: 23.
    EXPECT_EQ(m->count(), 7u * 3 + 2);
}

TEST(FloodFill, ToleranceComparesEveryChannelWithTheSeed) {
    // The white bottom row touches every top pixel, so one left out was refused by its colour, not
    // cut off by a neighbour.
    const RgbaImage img = from_art({".ga#", "...."});
    struct Case {
        float tolerance;
        const char* want;
    } cases[] = {
        {0, "X---\nXXXX\n"},        // 'g' differs by 5, 'a' in alpha by 55; the right column is reached below
        {-3, "X---\nXXXX\n"},       // negative counts as 0
        {5.9f, "XX--\nXXXX\n"},     // truncated to 5: grey joins
        {54.9f, "XX--\nXXXX\n"},    // alpha differs by 55
        {55, "XXX-\nXXXX\n"},
        {255, "XXXX\nXXXX\n"},
        {1000, "XXXX\nXXXX\n"},
    };
    for (const Case& c : cases) {
        const auto m = flood_fill_mask(img, 0, 0, c.tolerance);
        ASSERT_TRUE(m);
        EXPECT_EQ(mask_art(*m), c.want) << "tolerance " << c.tolerance;
    }
}

TEST(FloodFill, SeedOutsideGivesNone) {
    const RgbaImage img = testing::solid(4, 3, {1, 2, 3, 4});
    EXPECT_FALSE(flood_fill_mask(img, 4.0f, 1, 0));
    // Truncation would turn -0.01 into column 0, so the sign has to be tested before converting.
    EXPECT_FALSE(flood_fill_mask(img, -0.01f, 1, 0));
    EXPECT_FALSE(flood_fill_mask(img, 1, 3.0f, 0));
    EXPECT_FALSE(flood_fill_mask(img, std::nanf(""), 1, 0));
    const auto edge = flood_fill_mask(img, 3.5f, 2.99f, 0);
    ASSERT_TRUE(edge);
    EXPECT_TRUE(edge->taken(3, 2));
}

TEST(FloodFill, SinglePixelBox) {
    const RgbaImage img = from_art({"###", "#.#", "###"});
    // The seed truncates to (1,1); rounding 1.7 up would land on the black ring and take 8 pixels.
    const auto m = flood_fill_mask(img, 1.2f, 1.7f, 0);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->count(), 1u);
    EXPECT_EQ((std::array{m->min_x, m->min_y, m->max_x, m->max_y}), (std::array{1u, 1u, 2u, 2u}));
}

}  // namespace
}  // namespace kivo::editor::render
