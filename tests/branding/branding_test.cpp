#include <gtest/gtest.h>

#include "branding/brand.hpp"
#include "editor/render/text/layout.hpp"
#include "branding/installer_art.hpp"
#include "icon/icon.hpp"

namespace kivo::branding {
namespace {

void expect_rgb_near(const std::uint8_t* p, std::array<int, 3> want, int tolerance) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(int(p[i]), want[i], tolerance) << "channel " << i;
}

bool opaque_everywhere(const RgbaImage& image) {
    for (std::size_t i = 3; i < image.pixels.size(); i += 4)
        if (image.pixels[i] != 255) return false;
    return true;
}

// Bounding box of the pixels that differ from the reference colour in a region.
struct Box {
    int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
};
Box ink_box(const RgbaImage& image, int x0, int y0, int x1, int y1, std::array<int, 3> background, int tolerance) {
    Box box;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t* p = image.at(x, y);
            bool ink = false;
            for (int c = 0; c < 3; ++c) ink |= std::abs(int(p[c]) - background[c]) > tolerance;
            if (!ink) continue;
            box.left = std::min(box.left, x), box.top = std::min(box.top, y);
            box.right = std::max(box.right, x), box.bottom = std::max(box.bottom, y);
        }
    return box;
}

TEST(BrandGradientColor, CoralUpVioletDownAndPhaseTurnsIt) {
    auto at_zero = brand_gradient_color(50, 50, 0);
    EXPECT_EQ(at_zero(50, 0), (Rgba8{255, 94, 98, 255}));
    EXPECT_EQ(at_zero(50, 100), (Rgba8{124, 77, 255, 255}));
    auto quarter = brand_gradient_color(50, 50, 0.25);
    EXPECT_EQ(quarter(100, 50), (Rgba8{255, 94, 98, 255}));
    EXPECT_EQ(quarter(0, 50), (Rgba8{124, 77, 255, 255}));
    // Half-way round: f = 0.5.
    EXPECT_EQ(at_zero(100, 50), (Rgba8{190, 86, 177, 255}));
}

TEST(DmgBackground, SizesCornersAndOpacity) {
    for (std::uint32_t k : {1u, 2u}) {
        SCOPED_TRACE(k);
        const RgbaImage picture = render_dmg_background(k);
        ASSERT_EQ(picture.width, 660 * k);
        ASSERT_EQ(picture.height, 400 * k);
        EXPECT_TRUE(opaque_everywhere(picture));
        expect_rgb_near(picture.at(0, 0), {252, 251, 255}, 1);
        expect_rgb_near(picture.at(0, picture.height - 1), {240, 236, 252}, 1);
        // The arrow: coral at its tail, violet at its tip.
        expect_rgb_near(picture.at(266 * k, 205 * k), {255, 94, 98}, 12);
        expect_rgb_near(picture.at(390 * k, 205 * k), {124, 77, 255}, 12);
    }
}

TEST(DmgBackground, IconSitsTwoPixelsAboveTheTitleBoxAndTwelveLeftOfIt) {
    for (std::uint32_t k : {1u, 2u}) {
        SCOPED_TRACE(k);
        const RgbaImage picture = render_dmg_background(k);
        const double w = editor::render::measure_text("Kivo", 30.0f * k).first;
        const int a = int(std::lround((660 * k - (w + 52 * k)) / 2));
        // The icon's tile starts at 0.04 of its size inside its square at (a, 44k).
        const Box icon = ink_box(picture, 0, 30 * k, a + 45 * k, 90 * k, {250, 248, 255}, 20);
        EXPECT_NEAR(icon.left, a + 0.04 * 40 * k, 1.5);
        EXPECT_NEAR(icon.top, 44 * k + 0.04 * 40 * k, 1.5);
        // The title's ink starts right of the 12-point gap.
        const Box title = ink_box(picture, a + 41 * k, 30 * k, 660 * k, 90 * k, {250, 248, 255}, 60);
        EXPECT_GE(title.left, a + 52 * k);
        EXPECT_LE(title.left, a + 56 * k);
    }
}

TEST(DmgBackground, DoubleScaleIsTheSameLayout) {
    const RgbaImage one = render_dmg_background(1), two = render_dmg_background(2);
    int differing = 0;
    for (std::uint32_t y = 0; y < 400; y += 3)
        for (std::uint32_t x = 0; x < 660; x += 3) {
            const std::uint8_t *p = one.at(x, y), *q = two.at(2 * x + 1, 2 * y + 1);
            int d = 0;
            for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(p[c]) - int(q[c])));
            differing += d > 60;
        }
    EXPECT_LT(differing, 200);  // only anti-aliased edges and glyph detail differ
}

TEST(InstallerPictures, WelcomeAndHeader) {
    const RgbaImage welcome = render_installer_welcome();
    ASSERT_EQ(welcome.width, 164u);
    ASSERT_EQ(welcome.height, 314u);
    EXPECT_TRUE(opaque_everywhere(welcome));
    expect_rgb_near(welcome.at(0, 0), {255, 94, 98}, 3);
    expect_rgb_near(welcome.at(163, 313), {124, 77, 255}, 3);
    // The mark's centre dot, white, at (40 + 42, 78 + 42).
    expect_rgb_near(welcome.at(82, 120), {255, 255, 255}, 0);
    // The title "Kivo" is white text centred on x = 82 between y 182 and 216.
    const Box title = ink_box(welcome, 0, 182, 164, 216, {255, 255, 255}, 10);
    ASSERT_GT(title.right, title.left);
    EXPECT_NEAR((title.left + title.right) / 2.0, 82, 3);
    const Box tagline = ink_box(welcome, 0, 222, 164, 236, {255, 255, 255}, 10);
    ASSERT_GT(tagline.right, tagline.left);
    EXPECT_NEAR((tagline.left + tagline.right) / 2.0, 82, 3);

    const RgbaImage header = render_installer_header();
    ASSERT_EQ(header.width, 150u);
    ASSERT_EQ(header.height, 57u);
    expect_rgb_near(header.at(0, 0), {255, 255, 255}, 0);
    expect_rgb_near(header.at(97, 28), {255, 255, 255}, 0);
    // The icon's tile covers the middle of its 44-pixel square at (98, 6).
    const std::uint8_t* tile = header.at(98 + 6, 6 + 22);
    EXPECT_LT(tile[1], 150);
}

TEST(DrawIconAt, ClipsAndBlends) {
    RgbaImage picture = RgbaImage::filled(20, 20, 0xFF0000FF);  // opaque red
    draw_icon_at(picture, 32, -16.4, 10.6);                      // rounds to (-16, 11)
    // Only the icon's right half and top part land; its bottom-right corner pixel is transparent.
    const RgbaImage icon = icon::render_icon(32);
    for (std::uint32_t y = 11; y < 20; ++y)
        for (std::uint32_t x = 0; x < 16; ++x) {
            const std::uint8_t* s = icon.at(x + 16, y - 11);
            const std::uint8_t* d = picture.at(x, y);
            if (s[3] == 255) {
                EXPECT_EQ(std::vector(d, d + 3), std::vector(s, s + 3));
            }
            if (s[3] == 0) {
                EXPECT_EQ(std::vector(d, d + 4), (std::vector<std::uint8_t>{255, 0, 0, 255}));
            }
            EXPECT_EQ(d[3], 255);
        }
    expect_rgb_near(picture.at(19, 0), {255, 0, 0}, 0);  // above the icon: untouched
}

}  // namespace
}  // namespace kivo::branding
