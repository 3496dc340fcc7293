/*
 * Draws the home screen in one pass and reports what was clicked in that frame as a HomeAction,
 * without carrying anything out. ui_home_panel() paints the backdrop, then moves the ImGui cursor
 * down a fixed column: logo, headline, sentence, cards, quick actions. card_row() and
 * quick_actions() each start at the cursor the previous step left, so their order is the order on
 * screen.
 */
#include "main_window/home_screen.hpp"

#include <cmath>
#include <string>

#include "main_window/capture_modes.hpp"
#include "main_window/look.hpp"
#include "shell/gui.hpp"
#include "theme/fonts_setup.hpp"
#include "theme/gradient_rect.hpp"
#include "theme/widgets.hpp"

namespace kivo::main_window {

namespace {

// The width of the column of logo, texts and quick actions; the card row may be wider.
constexpr float kContentWidth = 600;

// A colour of components base + t × step, rounded and clamped.
theme::Rgb lerp_rgb(float t, theme::Rgb base, theme::Rgb target) { return theme::mix(base, target, t); }

std::optional<config::CaptureAction> card_row(shell::Gui& gui, const config::Shortcuts& shortcuts, ImVec2 area_min,
                                              ImVec2 area_max) {
    const float w = home_card_side(area_max.x - area_min.x);
    // Six gaps of 12 make the 72. With w = 104 the row is 800 wide, more than kContentWidth, so it
    // is centred on the area and not on the column.
    const float row = 7 * w + 72;
    const float left = (area_min.x + area_max.x) / 2 - row / 2;
    const float y = ImGui::GetCursorScreenPos().y;
    // Claims the row's height in the layout. The buttons below move the cursor themselves, so the
    // place after the row is remembered here and restored at the end.
    ImGui::Dummy(ImVec2(0, w));
    const ImVec2 after = ImGui::GetCursorScreenPos();

    std::optional<config::CaptureAction> pressed;
    ImDrawList* painter = ImGui::GetWindowDrawList();
    for (std::size_t i = 0; i < kHomeCards.size(); ++i) {
        const CaptureMode& card = kHomeCards[i];
        const float x0 = left + float(i) * (w + 12);
        ImGui::SetCursorScreenPos(ImVec2(x0, y));
        ImGui::PushID(std::string("mode").append(card.label).c_str());
        // Taken inside the same PushID scope as the button, so it equals the button's own ID and
        // keeps each card's hover amount apart.
        const ImGuiID id = ImGui::GetID("card");
        const bool clicked = ImGui::InvisibleButton("card", ImVec2(w, w));
        const bool hovered = ImGui::IsItemHovered();
        const float t = theme::hover_amount(gui, shell::Id::from_raw(id), hovered);
        ImGui::PopID();
        // Only the painting rises, by up to 2 points; the button's rectangle stays at y. If it
        // rose too, a pointer on the bottom edge would lose the card, and the card would flicker.
        const ImVec2 min(x0, y - 2 * t), max(x0 + w, y - 2 * t + w);
        const float cx = (min.x + max.x) / 2, cy = (min.y + max.y) / 2;
        painter->AddRectFilled(min, max, lerp_rgb(t, {21, 24, 30}, {28, 32, 40}).u32(), 14);
        painter->AddRect(min, max, lerp_rgb(t, {40, 45, 56}, {124, 92, 255}).u32(), 14, 0, 1);
        // A 40-point square whose centre is cy - 16, the same point the icon is centred on.
        theme::paint_gradient_rect(gui, painter, ImVec2(cx - 20, cy - 36), ImVec2(cx + 20, cy + 4), 12,
                                   IM_COL32_WHITE);
        text_centred(painter, gui.fonts().font(theme::kIcons, 22), 22, ImVec2(cx, cy - 16), IM_COL32_WHITE,
                     glyph(card.glyph));
        text_centred(painter, gui.fonts().font(theme::kMedium, 13), 13, ImVec2(cx, cy + 20), theme::TEXT.u32(),
                     card.label);
        text_centred(painter, gui.fonts().font(shell::Fonts::kProportional, 11), 11, ImVec2(cx, cy + 37),
                     theme::TEXT_FAINT.u32(), shortcut_text(shortcuts, card.action));
        if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        if (clicked) pressed = card.action;
    }
    ImGui::SetCursorScreenPos(after);
    return pressed;
}

void quick_actions(shell::Gui& gui, const NewImageMenu& new_image_menu, HomeAction& action) {
    // Centres a row taken to be 470 wide in the column, (600 - 470) / 2 = 65, rounded to a 32nd of
    // a point.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::round((kContentWidth - 470) / 2 * 32) / 32);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 8));
    const theme::Response new_button =
        theme::action_button(gui, glyph(U'\uE89C'), "New blank image", theme::ButtonKind::Ghost);
    // With a menu the button's response goes to it and action.new_image stays false, so a click is
    // not handled twice.
    if (new_image_menu) new_image_menu(new_button);
    else action.new_image = new_button.clicked;
    ImGui::SameLine();
    action.open_image = theme::action_button(gui, glyph(U'\uE43E'), "Open image\u2026", theme::ButtonKind::Ghost).clicked;
    ImGui::SameLine();
    action.paste = theme::action_button(gui, glyph(U'\uE14F'), "Paste", theme::ButtonKind::Ghost).clicked;
    ImGui::PopStyleVar();
}

}  // namespace

HomeAction ui_home_panel(shell::Gui& gui, const config::Shortcuts& shortcuts, ImVec2 min, ImVec2 max, ImVec2 centre,
                         const NewImageMenu& new_image_menu) {
    HomeAction action;
    const ImVec2 c = centre;
    ImDrawList* painter = ImGui::GetWindowDrawList();
    // Clips the backdrop, 620 by 300 points, to the given rectangle when the area is smaller. The
    // radius of 150 is half its height, which makes the ends round.
    painter->PushClipRect(min, max, true);
    theme::paint_gradient_rect(gui, painter, ImVec2(c.x - 310, c.y - 170), ImVec2(c.x + 310, c.y + 130), 150,
                               IM_COL32(255, 255, 255, 14));
    painter->PopClipRect();

    ImGui::SetCursorScreenPos(ImVec2(c.x - kContentWidth / 2, c.y - kHomeHalfHeight));
    ImGui::BeginGroup();
    // No vertical spacing between items: the Dummy calls alone set the gaps. quick_actions()
    // pushes its own spacing over this and pops it again.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
    ImGui::PushItemWidth(kContentWidth);
    // Has no height, but makes the group as wide as the column.
    ImGui::Dummy(ImVec2(kContentWidth, 0));
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (kContentWidth - 56) / 2);
    theme::paint_logo(gui, 56);
    ImGui::Dummy(ImVec2(0, 10));
    // Sets only x and keeps the cursor's y, so each text lands below the item before it.
    const auto centred = [&](ImFont* font, float size, theme::Rgb colour, std::string_view text) {
        const float width = text_size(font, size, text).x;
        ImGui::SetCursorScreenPos(ImVec2(c.x - width / 2, ImGui::GetCursorScreenPos().y));
        label(font, size, colour, text);
    };
    centred(gui.fonts().font(theme::kBold, 28), 28, theme::TEXT, "Capture anything");
    ImGui::Dummy(ImVec2(0, 4));
    centred(gui.fonts().default_font(), ImGui::GetFontSize(), theme::TEXT_MUTED, home_sentence(shortcuts));
    ImGui::Dummy(ImVec2(0, 22));
    action.capture = card_row(gui, shortcuts, min, max);
    ImGui::Dummy(ImVec2(0, 18));
    // quick_actions() shifts right from where the cursor stands, so it must start at the column's
    // left edge.
    ImGui::SetCursorScreenPos(ImVec2(c.x - kContentWidth / 2, ImGui::GetCursorScreenPos().y));
    quick_actions(gui, new_image_menu, action);
    ImGui::PopItemWidth();
    ImGui::PopStyleVar();
    ImGui::EndGroup();
    return action;
}

}  // namespace kivo::main_window
