/*
 * Pins the numbers behind the look. apply_style runs on a default ImGuiStyle whose spacing,
 * rounding and colours are then read back, text_style is compared with a table of sizes and
 * families, and the palette's mixing and opacity are compared with packed 32-bit colours. The
 * default-font test alone needs a running ImGui context, which it gets from a headless Gui.
 */
#include "theme/style.hpp"

#include <gtest/gtest.h>

#include "shell/headless.hpp"
#include "theme/fonts_setup.hpp"
#include "theme/palette.hpp"

namespace kivo::theme {
namespace {

void expect_colour(const ImVec4& got, Rgb want) {
    // Compared after packing to 8 bits a channel, so float rounding in the ImVec4 cannot fail a
    // colour that paints the same.
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(got), want.u32());
}

TEST(ApplyStyle, SpacingRoundingAndPalette) {
    ImGuiStyle style;
    // Read before the call: a field outside the theme must keep ImGui's default.
    const float untouched = style.ScrollbarSize;
    apply_style(style);
    EXPECT_EQ(style.ItemSpacing.x, 8);
    EXPECT_EQ(style.ItemSpacing.y, 8);
    EXPECT_EQ(style.FramePadding.x, 12);
    EXPECT_EQ(style.FramePadding.y, 6);
    EXPECT_EQ(style.WindowPadding.x, 18);
    EXPECT_EQ(style.WindowRounding, 14);
    EXPECT_EQ(style.PopupRounding, 10);
    EXPECT_EQ(style.FrameRounding, 8);
    EXPECT_EQ(style.ScrollbarSize, untouched);
    expect_colour(style.Colors[ImGuiCol_WindowBg], BG);
    expect_colour(style.Colors[ImGuiCol_FrameBg], BG_DEEP);
    expect_colour(style.Colors[ImGuiCol_Text], TEXT);
    expect_colour(style.Colors[ImGuiCol_Border], BORDER);
    expect_colour(style.Colors[ImGuiCol_ButtonActive], SURFACE_ACTIVE);
    expect_colour(style.Colors[ImGuiCol_TableRowBgAlt], SURFACE);
}

TEST(TextStyles, FiveNamedStyles) {
    const struct {
        TextStyle style;
        float size;
        std::string_view family;
    } table[] = {
        {TextStyle::Small, 11.5f, "proportional"}, {TextStyle::Body, 14.0f, "proportional"},
        {TextStyle::Monospace, 12.5f, "monospace"}, {TextStyle::Button, 13.5f, "medium"},
        {TextStyle::Heading, 22.0f, "bold"},
    };
    for (const auto& row : table) {
        EXPECT_EQ(text_style(row.style).size, row.size);
        EXPECT_EQ(text_style(row.style).family, row.family);
    }
}

TEST(TextStyles, BodyIsTheDefaultFont) {
    shell::HeadlessGui headless;
    register_fonts(headless.gui().fonts());
    ImFont* font = nullptr;
    // The second frame overwrites what the first saw, as the font may not be built until the first
    // has ended.
    for (int i = 0; i < 2; ++i) headless.frame([&](shell::Gui&) { font = ImGui::GetFont(); });
    EXPECT_EQ(font->FontSize, 14.0f);
    EXPECT_EQ(font, headless.gui().fonts().font("proportional", 14.0f));
}

TEST(Palette, OpacityAndMixing) {
    EXPECT_EQ(DANGER.u32(128.0f / 255.0f), IM_COL32(255, 84, 104, 128));
    // 0.5 * 255 = 127.5, which rounds up to alpha 128.
    EXPECT_EQ(SURFACE_HOVER.u32(0.5f), IM_COL32(36, 41, 52, 128));
    EXPECT_EQ(mix(SURFACE, SURFACE_HOVER, 0.5f), (Rgb{32, 37, 46}));
    EXPECT_EQ(mix(TEXT_MUTED, TEXT, 1.0f), TEXT);
    EXPECT_EQ(grey(235 + 20 * 0.5f), (Rgb{245, 245, 245}));
}

}  // namespace
}  // namespace kivo::theme
