/*
 * Draws one row from left to right: the brand, a box with the capture modes, New and the delay,
 * then a group pushed against the right edge. ui_top_bar sets the positions and the helpers draw
 * at the cursor it leaves them. Nothing is applied here: a fresh TopBarAction is passed by
 * reference into mode_bar, filled by the clicks of this one frame and returned for the caller to
 * act on.
 */
#include "main_window/top_bar.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <imgui.h>

#include "main_window/capture_modes.hpp"
#include "main_window/look.hpp"
#include "shell/gui.hpp"
#include "shell/fonts.hpp"
#include "theme/fonts_setup.hpp"
#include "theme/popups.hpp"
#include "theme/widgets.hpp"

namespace kivo::main_window {

namespace {

constexpr float kBoxHeight = 58;  // a 50-point row in a box's margins
constexpr float kItemGap = 2;

void brand(shell::Gui& gui, float top) {
    ImFont* bold = gui.fonts().font(theme::kBold, 18);
    const ImVec2 name = text_size(bold, 18, "Kivo");
    const ImVec2 at(ImGui::GetCursorScreenPos().x, top);
    ImGui::SetCursorScreenPos(at);
    // The Dummy claims the space, because draw list calls don't move the cursor and the box after
    // the brand is placed from this item. The 42 points are the 32 of the logo and a gap of 10,
    // and the name keeps that offset even when no logo is loaded.
    ImGui::Dummy(ImVec2(name.x + 42, kTopBarHeight));
    ImDrawList* painter = ImGui::GetWindowDrawList();
    const float middle = top + kTopBarHeight / 2;
    if (const auto* logo = gui.store().get<shell::TextureHandle>(shell::Id("kivo-logo")); logo && logo->valid())
        painter->AddImage(logo->id(), ImVec2(at.x, middle - 16), ImVec2(at.x + 32, middle + 16));
    painter->AddText(bold, 18, ImVec2(at.x + 42, middle - name.y / 2), theme::TEXT.u32(), "Kivo");
}

// One entry of a menu, drawn as the program's other menus draw theirs: the
// accent fill when selected, otherwise a fill only while hovered.
bool menu_entry(shell::Gui& gui, std::string_view text, bool selected, float width) {
    constexpr float kHeight = 32, kRadius = 8, kInset = 12, kTextSize = 14;
    const theme::Response r = theme::allocate_item(text, ImVec2(width, kHeight), true);
    // Painting is skipped when the entry is out of view, but its click state still goes back to
    // the caller.
    if (!r.visible) return r.clicked;
    ImDrawList* painter = ImGui::GetWindowDrawList();
    if (selected) painter->AddRectFilled(r.min, r.max, theme::ACCENT.u32(), kRadius);
    else if (r.hovered) painter->AddRectFilled(r.min, r.max, theme::SURFACE_HOVER.u32(), kRadius);
    if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImFont* font = gui.fonts().font(shell::Fonts::kProportional, kTextSize);
    const ImVec2 box = text_size(font, kTextSize, text);
    // The end pointer is passed because a string_view need not be null-terminated. The height
    // centres the text: in a row from 100 to 132, text 14 high starts at 109.
    painter->AddText(font, kTextSize, ImVec2(r.min.x + kInset, (r.min.y + r.max.y - box.y) / 2),
                     selected ? IM_COL32_WHITE : theme::TEXT.u32(), text.data(), text.data() + text.size());
    return r.clicked;
}

// The delay menu's entries; a choice closes the menu.
std::optional<std::uint32_t> delay_menu(shell::Gui& gui, std::uint32_t current) {
    constexpr float kWidth = 150;
    // An optional keeps "nothing clicked" apart from a delay of 0 seconds. Clicking the entry that
    // is already current counts as a choice too.
    std::optional<std::uint32_t> chosen;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 2));
    for (const DelayOption& option : kDelayOptions)
        if (menu_entry(gui, option.text, option.seconds == current, kWidth)) chosen = option.seconds;
    ImGui::PopStyleVar();
    return chosen;
}

void mode_bar(shell::Gui& gui, const config::Settings& settings, const shortcuts::UnavailableShortcuts& unavailable,
              const NewImageMenu& new_image_menu, TopBarAction& action) {
    for (std::size_t i = 0; i < kModeBar.size(); ++i) {
        const CaptureMode& mode = kModeBar[i];
        // Each button but the first joins the row; the first starts where the box put the cursor.
        if (i > 0) ImGui::SameLine(0, kItemGap);
        const theme::Response r = theme::toolbar_button(gui, glyph(mode.glyph), mode.label, i == 0, true);
        if (r.hovered) ImGui::SetTooltip("%s", mode_hover_text(settings.shortcuts, mode.action, unavailable).c_str());
        if (r.clicked) action.capture = mode.action;
    }
    ImGui::SameLine(0, kItemGap);
    const theme::Response new_button = theme::toolbar_button(gui, glyph(U'\uE89C'), "New", false, true);
    if (new_button.hovered) ImGui::SetTooltip("Start from a blank canvas, then paste images onto it");
    // The menu gets the button's response in every frame, clicked or not, and new_image then stays
    // false. Only without a menu does the click itself become the action.
    if (new_image_menu) new_image_menu(new_button);
    else action.new_image = new_button.clicked;

    ImGui::SameLine(0, kItemGap);
    // A divider: the Dummy takes 9 by 50 points in the row, and the line is drawn down its middle,
    // 12 points short at both ends.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(9, 50));
    ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x + 4.5f, at.y + 12), ImVec2(at.x + 4.5f, at.y + 38),
                                        theme::BORDER.u32(), 1);

    ImGui::SameLine(0, kItemGap);
    const theme::Response delay =
        theme::toolbar_button(gui, glyph(U'\uE425'), delay_label(settings.delay_secs), false, true);
    if (delay.hovered) ImGui::SetTooltip("Wait before capturing");
    theme::toggled_popup(gui, "##delay-menu", delay, ImVec2(delay.min.x, delay.max.y + 4), [&] {
        // Capturing by reference lets the choice reach the caller's action. The popup is closed
        // from inside its own content, since CloseCurrentPopup acts on the popup being drawn.
        action.delay = delay_menu(gui, settings.delay_secs);
        if (action.delay) ImGui::CloseCurrentPopup();
    });
}

}  // namespace

TopBarAction ui_top_bar(shell::Gui& gui, const config::Settings& settings, float width,
                        const std::function<void()>& open_item_menus, const NewImageMenu& new_image_menu,
                        const shortcuts::UnavailableShortcuts& unavailable) {
    TopBarAction action;
    // Saved before anything is drawn, as the right edge and the final cursor position are both
    // measured from it.
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float box_top = origin.y + (kTopBarHeight - kBoxHeight) / 2;
    // With no default spacing, the gaps in the bar are just those given to SameLine. The delay
    // menu is drawn while this is in force, which is why it pushes a spacing of its own.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    brand(gui, origin.y);
    ImGui::SameLine(0, 18);
    // SameLine returns to the top of the brand, so the height is set again: a box of 58 in a bar
    // of 60 starts 1 point lower.
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, box_top));
    framed_box([&] { mode_bar(gui, settings, unavailable, new_image_menu, action); });
    ImGui::SameLine(0, 12);
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, box_top));
    // The open item's menus come first in the group, which keeps Settings outermost at the right
    // edge.
    right_aligned(gui, shell::Id("top-bar-right-group"), origin.x + width, [&] {
        if (open_item_menus) {
            open_item_menus();
            ImGui::SameLine(0, 6);
        }
        framed_box([&] {
            if (theme::toolbar_button(gui, glyph(U'\uE8B8'), "Settings", false, true).clicked)
                action.toggle_settings = true;
        });
    });
    ImGui::PopStyleVar();
    // Leaves the cursor exactly one bar height below the start, whatever the boxes did to it, so
    // the caller can go on drawing from there.
    ImGui::SetCursorScreenPos(ImVec2(origin.x, origin.y + kTopBarHeight));
    return action;
}

}  // namespace kivo::main_window
