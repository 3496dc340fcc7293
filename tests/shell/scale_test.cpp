// Points and pixels on a scaled desktop: the conversions, a frame's input
// turned into points, and fonts that keep their size in points while the
// atlas holds them at the screen's pixels.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>

#include "shell/headless.hpp"
#include "shell/scale.hpp"
#include "test_support/files.hpp"

namespace kivo::shell {
namespace {

const char* kNoto = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";

TEST(Scale, PixelsPerPointIsTheScaleAndAtLeastOne) {
    const struct {
        float reported, expected;
    } cases[] = {{1.0f, 1.0f}, {1.5f, 1.5f}, {2.0f, 2.0f}, {1.25f, 1.25f}, {0.8f, 1.0f}, {0.0f, 1.0f}, {NAN, 1.0f}};
    for (const auto& c : cases) EXPECT_EQ(pixels_per_point_from(c.reported), c.expected) << c.reported;
}

// A window's position read in points and given back (a window hidden and
// shown again) lands on the same pixel, at every scale X can give.
TEST(Scale, EveryPixelPositionSurvivesTheWayToPointsAndBack) {
    for (float ppp : {1.0f, 1.25f, 1.5f, 1.75f, 2.0f, 2.5f, 3.0f}) {
        int wrong = 0;
        for (int x = -4000; x <= 8000; ++x) {
            const ImVec2 points = to_points(ImVec2(float(x), float(-x)), ppp);
            if ((whole_pixels(points.x, ppp) != x || whole_pixels(points.y, ppp) != -x) && wrong++ < 3)
                ADD_FAILURE() << "pixel " << x << " at " << ppp << " came back as " << whole_pixels(points.x, ppp);
        }
        EXPECT_EQ(wrong, 0) << ppp;
    }
    EXPECT_EQ(whole_pixels(1360, 1.5f), 2040);
    EXPECT_EQ(whole_pixels(840, 2.0f), 1680);
}

TEST(Scale, AFramesDisplayAndPointerBecomePoints) {
    const struct {
        float ppp;
        ImVec2 pixels, pointer, points, pointer_points;
    } cases[] = {
        {1.0f, {1920, 1080}, {300, 150}, {1920, 1080}, {300, 150}},
        {1.5f, {1920, 1080}, {301, 151}, {1280, 720}, {301 / 1.5f, 151 / 1.5f}},
        {2.0f, {2720, 1680}, {173, 0}, {1360, 840}, {86.5f, 0}},
    };
    for (const auto& c : cases) {
        ImGuiIO io;  // as the back end leaves it: window pixels, one pixel per framebuffer pixel
        io.DisplaySize = c.pixels;
        io.DisplayFramebufferScale = ImVec2(1, 1);
        io.MousePos = c.pointer;
        io_to_points(io, c.ppp);
        EXPECT_FLOAT_EQ(io.DisplaySize.x, c.points.x) << c.ppp;
        EXPECT_FLOAT_EQ(io.DisplaySize.y, c.points.y) << c.ppp;
        EXPECT_FLOAT_EQ(io.DisplayFramebufferScale.x, c.ppp);
        EXPECT_FLOAT_EQ(io.DisplayFramebufferScale.y, c.ppp);
        EXPECT_FLOAT_EQ(io.MousePos.x, c.pointer_points.x) << c.ppp;
        EXPECT_FLOAT_EQ(io.MousePos.y, c.pointer_points.y) << c.ppp;
    }
    ImGuiIO away;
    away.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);  // the pointer is outside the window
    io_to_points(away, 2.0f);
    EXPECT_EQ(away.MousePos.x, -FLT_MAX);
    EXPECT_EQ(away.MousePos.y, -FLT_MAX);
}

// A window destroyed by another client reads back garbage until the shell
// notices; the frame gets an empty display, which ImGui accepts, and the
// framebuffer scale does not grow from frame to frame.
TEST(Scale, AGarbageWindowSizeBecomesAnEmptyDisplay) {
    for (const ImVec2 garbage : {ImVec2(-1, 600), ImVec2(800, -32768), ImVec2(NAN, INFINITY)}) {
        ImGuiIO io;
        io.DisplaySize = garbage;
        io.DisplayFramebufferScale = ImVec2(3, 3);  // left from an earlier frame
        io_to_points(io, 1.5f);
        EXPECT_GE(io.DisplaySize.x, 0.0f);
        EXPECT_GE(io.DisplaySize.y, 0.0f);
        EXPECT_FLOAT_EQ(io.DisplayFramebufferScale.x, 1.5f);
        EXPECT_FLOAT_EQ(io.DisplayFramebufferScale.y, 1.5f);
    }
}

struct TextLook {
    float font_size;     // ImGui::GetFontSize() with the font pushed
    ImVec2 text;         // the text's size in points
    float glyph_pixels;  // the height of "H" in the atlas, in pixels
    ImVec2 framebuffer_scale;
};

TextLook look_at(float ppp) {
    HeadlessGui h(ImVec2(800, 600), ppp);
    Fonts& fonts = h.gui().fonts();
    fonts.add_font("noto", test_support::read_bytes(kNoto));
    fonts.set_family("text", {"noto"});
    TextLook look{};
    const auto ui = [&](Gui& gui) {
        ImGui::Begin("w");
        ImGui::PushFont(gui.fonts().font("text", 14));
        look.font_size = ImGui::GetFontSize();
        look.text = ImGui::CalcTextSize("Capture the screen");
        ImGui::TextUnformatted("Capture the screen");
        ImGui::PopFont();
        ImGui::End();
    };
    h.frame(ui);
    ImDrawData* data = h.frame(ui);  // the font asked for is built now
    look.framebuffer_scale = data->FramebufferScale;
    const ImFontGlyph* glyph = fonts.font("text", 14)->FindGlyphNoFallback('H');
    // Its rows in the atlas: the pixels the glyph was rasterised to.
    look.glyph_pixels = glyph ? (glyph->V1 - glyph->V0) * float(fonts.atlas()->TexHeight) : 0;
    return look;
}

// A 14-point font measures 14 points at any scale and is rasterised at its
// size in pixels, so text keeps its size in points and stays sharp.
TEST(Scale, FontsKeepTheirSizeInPointsAndAreRasterisedAtThePixelSize) {
    if (!std::filesystem::exists(kNoto)) GTEST_SKIP() << kNoto << " is not installed";
    const TextLook one = look_at(1.0f);
    ASSERT_GT(one.glyph_pixels, 5.0f);
    for (float ppp : {1.5f, 2.0f}) {
        const TextLook scaled = look_at(ppp);
        EXPECT_FLOAT_EQ(scaled.font_size, 14.0f) << ppp;
        // Hinting moves glyph edges by up to a pixel at each size.
        EXPECT_NEAR(scaled.text.x, one.text.x, 0.05f * one.text.x) << ppp;
        EXPECT_NEAR(scaled.text.y, one.text.y, 1.0f) << ppp;
        // Hinting snaps a small glyph's edges to whole pixels, by up to a pixel or two.
        EXPECT_NEAR(scaled.glyph_pixels, one.glyph_pixels * ppp, 0.1f * one.glyph_pixels * ppp + 1.0f) << ppp;
        EXPECT_EQ(scaled.framebuffer_scale.x, ppp);
        EXPECT_EQ(scaled.framebuffer_scale.y, ppp);
    }
}

TEST(Scale, AChangeOfScaleRebuildsEveryFont) {
    Fonts fonts;
    fonts.font(Fonts::kProportional, 20.0f);
    ASSERT_TRUE(fonts.build_if_needed().value());
    EXPECT_EQ(fonts.font(Fonts::kProportional, 20.0f)->FontSize, 20.0f);
    fonts.set_pixels_per_point(2.0f);
    EXPECT_TRUE(fonts.pending());
    ASSERT_TRUE(fonts.build_if_needed().value());
    ImFont* font = fonts.font(Fonts::kProportional, 20.0f);
    EXPECT_EQ(font->FontSize, 40.0f);
    EXPECT_EQ(font->FontSize * font->Scale, 20.0f);
    fonts.set_pixels_per_point(0.5f);  // below 1 counts as 1
    ASSERT_TRUE(fonts.build_if_needed().value());
    EXPECT_EQ(fonts.font(Fonts::kProportional, 20.0f)->FontSize, 20.0f);
}

}  // namespace
}  // namespace kivo::shell
