#include "main_window/top_bar.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <imgui.h>

#include "main_window/capture_modes.hpp"
#include "main_window/look.hpp"
#include "shell/gui.hpp"
#include "theme/fonts_setup.hpp"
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
    ImGui::Dummy(ImVec2(name.x + 42, kTopBarHeight));
    ImDrawList* painter = ImGui::GetWindowDrawList();
    const float middle = top + kTopBarHeight / 2;
    if (const auto* logo = gui.store().get<shell::TextureHandle>(shell::Id("kivo-logo")); logo && logo->valid())
        painter->AddImage(logo->id(), ImVec2(at.x, middle - 16), ImVec2(at.x + 32, middle + 16));
    painter->AddText(bold, 18, ImVec2(at.x + 42, middle - name.y / 2), theme::TEXT.u32(), "Kivo");
}

// The delay menu's entries; a choice closes the menu.
std::optional<std::uint32_t> delay_menu(std::uint32_t current) {
    std::optional<std::uint32_t> chosen;
    ImGui::Dummy(ImVec2(150, 0));
    for (const DelayOption& option : kDelayOptions) {
        const std::string text(option.text);
        if (ImGui::Selectable(text.c_str(), option.seconds == current, 0, ImVec2(150, 0))) chosen = option.seconds;
    }
    return chosen;
}

void mode_bar(shell::Gui& gui, const config::Settings& settings, const NewImageMenu& new_image_menu,
              TopBarAction& action) {
    for (std::size_t i = 0; i < kModeBar.size(); ++i) {
        const CaptureMode& mode = kModeBar[i];
        if (i > 0) ImGui::SameLine(0, kItemGap);
        const theme::Response r = theme::toolbar_button(gui, glyph(mode.glyph), mode.label, i == 0, true);
        if (r.hovered) ImGui::SetTooltip("%s", mode_hover_text(settings.shortcuts, mode.action).c_str());
        if (r.clicked) action.capture = mode.action;
    }
    ImGui::SameLine(0, kItemGap);
    const theme::Response new_button = theme::toolbar_button(gui, glyph(U'\uE89C'), "New", false, true);
    if (new_button.hovered) ImGui::SetTooltip("Start from a blank canvas, then paste images onto it");
    if (new_image_menu) new_image_menu(new_button.clicked);
    else action.new_image = new_button.clicked;

    ImGui::SameLine(0, kItemGap);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(9, 50));
    ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x + 4.5f, at.y + 12), ImVec2(at.x + 4.5f, at.y + 38),
                                        theme::BORDER.u32(), 1);

    ImGui::SameLine(0, kItemGap);
    const theme::Response delay =
        theme::toolbar_button(gui, glyph(U'\uE425'), delay_label(settings.delay_secs), false, true);
    if (delay.hovered) ImGui::SetTooltip("Wait before capturing");
    constexpr const char* kDelayPopup = "##delay-menu";
    if (delay.clicked) {
        if (ImGui::IsPopupOpen(kDelayPopup)) {
            ImGui::CloseCurrentPopup();
        } else {
            ImGui::OpenPopup(kDelayPopup);
        }
    }
    ImGui::SetNextWindowPos(ImVec2(delay.min.x, delay.max.y + 4));
    if (ImGui::BeginPopup(kDelayPopup)) {
        action.delay = delay_menu(settings.delay_secs);
        if (action.delay) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
}

}  // namespace

TopBarAction ui_top_bar(shell::Gui& gui, const config::Settings& settings, float width,
                        const std::function<void()>& open_item_menus, const NewImageMenu& new_image_menu) {
    TopBarAction action;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float box_top = origin.y + (kTopBarHeight - kBoxHeight) / 2;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    brand(gui, origin.y);
    ImGui::SameLine(0, 18);
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, box_top));
    framed_box([&] { mode_bar(gui, settings, new_image_menu, action); });
    ImGui::SameLine(0, 12);
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, box_top));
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
    ImGui::SetCursorScreenPos(ImVec2(origin.x, origin.y + kTopBarHeight));
    return action;
}

}  // namespace kivo::main_window
