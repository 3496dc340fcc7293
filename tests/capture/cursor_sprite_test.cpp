#include <gtest/gtest.h>

#include "capture/region_grab.hpp"

namespace kivo::capture {
namespace {

// A 3 x 2 sprite: opaque white, half-covering black, nothing; then a
// half-covering premultiplied red and two opaque blacks.
platform::CursorSprite sprite_at(std::int32_t x, std::int32_t y) {
    return {x, y, 3, 2, {0xFFFFFFFFu, 0x80000000u, 0x00000000u, 0x80800000u, 0xFF000000u, 0xFF000000u}};
}

std::array<std::uint8_t, 4> pixel(const RgbaImage& p, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* d = p.at(x, y);
    return {d[0], d[1], d[2], d[3]};
}

TEST(CursorSprite, IsDrawnOverThePictureByItsPlaceOnTheScreen) {
    using Px = std::array<std::uint8_t, 4>;
    const Px grey{100, 150, 200, 255};
    // The picture shows the screen from (1000, 500) on.
    RgbaImage picture = RgbaImage::filled(4, 4, 0xFFC89664u);
    draw_cursor_sprite(picture, sprite_at(1001, 501), 1000, 500);
    EXPECT_EQ(pixel(picture, 0, 0), grey);
    EXPECT_EQ(pixel(picture, 1, 1), (Px{255, 255, 255, 255}));
    EXPECT_EQ(pixel(picture, 2, 1), (Px{50, 75, 100, 255}));  // half of the picture shows through
    EXPECT_EQ(pixel(picture, 3, 1), grey);                     // fully transparent
    EXPECT_EQ(pixel(picture, 1, 2), (Px{178, 75, 100, 255}));  // 128 + half of 100
    EXPECT_EQ(pixel(picture, 3, 2), (Px{0, 0, 0, 255}));
}

TEST(CursorSprite, OnlyThePartOverThePictureIsDrawn) {
    struct Case {
        const char* name;
        std::int32_t x, y;
        std::size_t changed;
    };
    const Case cases[] = {
        {"hanging off the top-left corner", 998, 499, 1},  // only its bottom-right black pixel
        {"hanging off the bottom-right corner", 1003, 503, 1},
        {"wholly outside", 990, 490, 0},
    };
    for (const Case& c : cases) {
        RgbaImage picture = RgbaImage::filled(4, 4, 0xFFC89664u);
        draw_cursor_sprite(picture, sprite_at(c.x, c.y), 1000, 500);
        std::size_t changed = 0;
        for (std::uint32_t y = 0; y < 4; ++y)
            for (std::uint32_t x = 0; x < 4; ++x) changed += picture.at(x, y)[0] != 100 || picture.at(x, y)[1] != 150;
        EXPECT_EQ(changed, c.changed) << c.name;
    }
}

}  // namespace
}  // namespace kivo::capture
