/*
 * Keeps the look in two constant tables, one from text style to size and family, the other from
 * ImGui colour slot to palette colour. apply_style writes the spacing and rounding, copies the
 * colour table, then sets a few slots on their own. text_style answers from the first table, and
 * register_fonts takes the default font from it.
 */
#include "theme/style.hpp"

#include "shell/fonts.hpp"
#include "theme/fonts_setup.hpp"
#include "theme/palette.hpp"

namespace kivo::theme {

namespace {

// Body must stay the second row: text_style falls back to index 1.
constexpr std::pair<TextStyle, TextStyleFont> kTextStyles[] = {
    {TextStyle::Small, {11.5f, shell::Fonts::kProportional}},
    {TextStyle::Body, {14.0f, shell::Fonts::kProportional}},
    {TextStyle::Monospace, {12.5f, shell::Fonts::kMonospace}},
    {TextStyle::Button, {13.5f, kMedium}},
    {TextStyle::Heading, {22.0f, kBold}},
};

// Rgb has no alpha, so a slot listed this way is opaque; translucent ones are set in apply_style.
struct ColourSlot {
    ImGuiCol slot;
    Rgb colour;
};

// Widget states onto ImGui's colour slots: idle fill for frames, hover
// and pressed fills, weak fills for buttons and headers.
constexpr ColourSlot kColours[] = {
    {ImGuiCol_Text, TEXT},
    {ImGuiCol_WindowBg, BG},
    {ImGuiCol_ChildBg, BG},
    {ImGuiCol_PopupBg, BG},
    {ImGuiCol_MenuBarBg, BG},
    {ImGuiCol_Border, BORDER},
    {ImGuiCol_FrameBg, BG_DEEP},  // text fields are the deepest background
    {ImGuiCol_FrameBgHovered, SURFACE_HOVER},
    {ImGuiCol_FrameBgActive, SURFACE_ACTIVE},
    {ImGuiCol_TitleBg, BG},
    {ImGuiCol_TitleBgActive, BG},
    {ImGuiCol_TitleBgCollapsed, BG},
    {ImGuiCol_CheckMark, TEXT},
    {ImGuiCol_SliderGrab, ACCENT},
    {ImGuiCol_SliderGrabActive, ACCENT},
    {ImGuiCol_Button, SURFACE},
    {ImGuiCol_ButtonHovered, SURFACE_HOVER},
    {ImGuiCol_ButtonActive, SURFACE_ACTIVE},
    {ImGuiCol_Header, SURFACE_HOVER},
    {ImGuiCol_HeaderHovered, SURFACE_HOVER},
    {ImGuiCol_HeaderActive, ACCENT},
    {ImGuiCol_Separator, BORDER},
    {ImGuiCol_SeparatorHovered, BORDER_STRONG},
    {ImGuiCol_SeparatorActive, ACCENT},
    {ImGuiCol_ResizeGrip, SURFACE_HOVER},
    {ImGuiCol_ResizeGripHovered, BORDER_STRONG},
    {ImGuiCol_ResizeGripActive, ACCENT},
    {ImGuiCol_Tab, SURFACE},
    {ImGuiCol_TabHovered, SURFACE_HOVER},
    {ImGuiCol_TabActive, SURFACE_HOVER},
    {ImGuiCol_TableRowBgAlt, SURFACE},  // striped rows: the faint background
    {ImGuiCol_TableBorderLight, BORDER},
    {ImGuiCol_TableBorderStrong, BORDER_STRONG},
    {ImGuiCol_NavHighlight, ACCENT},
};

}  // namespace

TextStyleFont text_style(TextStyle style) {
    for (const auto& [key, layout] : kTextStyles)
        if (key == style) return layout;
    // Reached only by a value outside the enum, as each named style has a row.
    return kTextStyles[1].second;
}

void apply_style(ImGuiStyle& style) {
    style.ItemSpacing = ImVec2(8, 8);
    style.FramePadding = ImVec2(12, 6);
    style.WindowPadding = ImVec2(18, 18);
    // paint_window_shadow reads the rounding back from the window, so shadows follow a change
    // here.
    style.WindowRounding = 14;
    style.WindowBorderSize = 1;
    style.PopupRounding = 10;
    style.PopupBorderSize = 1;
    style.ChildRounding = 8;
    style.FrameRounding = 8;
    style.GrabRounding = 8;  // round slider handles
    style.TabRounding = 8;
    // ImGui's default is 0, which would leave fields and buttons without their outline.
    style.FrameBorderSize = 1;

    // Slots missing from the table keep the colour `style` came with.
    for (const auto& [slot, colour] : kColours) style.Colors[slot] = colour.vec4();
    // Selected text: the accent fill under the characters.
    style.Colors[ImGuiCol_TextSelectedBg] = ACCENT.vec4(0.5f);
    style.Colors[ImGuiCol_TextDisabled] = TEXT_FAINT.vec4();
    // Fully transparent, as ImGui draws a second, shifted outline in this colour wherever a frame
    // has a border.
    style.Colors[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
    // A modal dims what lies under it.
    style.Colors[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, 0.55f);
}

}  // namespace kivo::theme
