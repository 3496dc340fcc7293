#include "permissions_window.hpp"

#include <algorithm>

#include "main_window/look.hpp"
#include "platform/permissions.hpp"
#include "shell/gui.hpp"
#include "shell/store.hpp"
#include "small_window/small_window.hpp"
#include "theme/fonts_setup.hpp"
#include "theme/widgets.hpp"

namespace kivo::app {

namespace {

constexpr const char* kSettingsGlyph = "\xee\xa2\xb8";  // U+E8B8
constexpr const char* kInfoGlyph = "\xee\xa2\x8e";      // U+E88E
constexpr const char* kCheckGlyph = "\xee\x97\x8a";     // U+E5CA
constexpr theme::Rgb kWarning{255, 94, 122};            // #FF5E7A
constexpr float kWindowWidth = 520;
constexpr float kButtonHeight = 34;     // the theme's action button
constexpr float kLeastCardsRoom = 120;  // about one card, however short the main window

// A label in its own font; it goes into ImGui's text log as the window's
// other texts do, so that copying the window's text takes it too.
void say(ImFont* font, float size, theme::Rgb colour, std::string_view text) {
    main_window::label(font, size, colour, text);
    ImGui::LogText("%.*s\n", int(text.size()), text.data());
}

// A button that says where it is, for whoever drives the window.
bool button(shell::Gui& gui, std::string_view icon, std::string_view label, theme::ButtonKind kind,
            std::vector<ShownButton>& shown) {
    const theme::Response r = theme::action_button(gui, icon, label, kind);
    shown.push_back({std::string(label), ImVec2((r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2)});
    return r.clicked;
}

// One card: what the part does, whether it is there, what to install.
void card(shell::Gui& gui, const platform::Permission& permission) {
    const PermissionCard look = permission_card(permission);
    ImDrawList* painter = ImGui::GetWindowDrawList();
    painter->ChannelsSplit(2);
    painter->ChannelsSetCurrent(1);
    const ImVec2 top_left = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    constexpr float kMargin = 12;
    ImGui::SetCursorScreenPos(ImVec2(top_left.x + kMargin, top_left.y + kMargin));
    ImGui::BeginGroup();
    say(gui.fonts().font(theme::kIcons, 26), 26, theme::ACCENT, look.glyph);
    ImGui::SameLine(0, 8);
    const float column = width - 2 * kMargin - (ImGui::GetCursorScreenPos().x - top_left.x - kMargin);
    ImGui::BeginGroup();
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + column);
    say(gui.fonts().font(theme::kMedium, 14.5f), 14.5f, theme::TEXT, look.title);
    if (look.optional) {
        ImGui::SameLine();
        say(gui.fonts().font(theme::kMedium, 11.5f), 11.5f, theme::TEXT_FAINT, "Optional");
    }
    ImGui::PushStyleColor(ImGuiCol_Text, theme::TEXT_MUTED.vec4());
    ImGui::TextUnformatted(look.explanation.data(), look.explanation.data() + look.explanation.size());
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
    ImGui::Dummy(ImVec2(0, 2));
    say(gui.fonts().font(theme::kIcons, 15), 15, look.status_colour, look.status_glyph);
    ImGui::SameLine(0, 4);
    say(gui.fonts().font(theme::kMedium, 12.5f), 12.5f, look.status_colour, look.status);
    ImGui::EndGroup();
    ImGui::EndGroup();
    const ImVec2 bottom_right(top_left.x + width, ImGui::GetItemRectMax().y + kMargin);
    painter->ChannelsSetCurrent(0);
    painter->AddRectFilled(top_left, bottom_right, theme::SURFACE.u32(), 14);
    painter->AddRect(top_left, bottom_right, theme::BORDER.u32(), 14, 0, 1);
    painter->ChannelsMerge();
    ImGui::SetCursorScreenPos(top_left);
    ImGui::Dummy(ImVec2(width, bottom_right.y - top_left.y));
    ImGui::Dummy(ImVec2(0, 8 - ImGui::GetStyle().ItemSpacing.y));
}

// The buttons, right-aligned: each is laid out where the frame before found its width.
void button_row(shell::Gui& gui, bool all_granted, PermissionsWindowOutcome& outcome, std::vector<ShownButton>& shown) {
    const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    main_window::right_aligned(gui, shell::Id("set-up-buttons"), right, [&] {
        if (all_granted)
            outcome.close |= button(gui, kCheckGlyph, kDone, theme::ButtonKind::Primary, shown);
        else
            outcome.close |= button(gui, "", kSkipForNow, theme::ButtonKind::Secondary, shown);
    });
}

// The cards in an area of their own that scrolls where the window is too
// short for them all, so that the button under them is always in view. The
// area is as tall as the cards were in the frame before.
void cards(shell::Gui& gui, const PermissionList& list) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float footer = kButtonHeight + style.ItemSpacing.y + style.WindowPadding.y;
    const float room = std::max(
        centred_window_room(ImGui::GetMainViewport()->Size.y) - ImGui::GetCursorPosY() - footer, kLeastCardsRoom);
    float& content = gui.store().get_or_insert<float>(shell::Id("set-up-cards"), room);
    ImGui::BeginChild("##set-up-cards", ImVec2(0, std::min(content, room)));
    for (const platform::Permission& permission : list) card(gui, permission);
    const float drawn = ImGui::GetCursorPosY() - style.ItemSpacing.y;
    ImGui::EndChild();
    if (drawn != content) {
        content = drawn;
        gui.request_repaint();
    }
}

}  // namespace

bool permissions_strip(shell::Gui& gui, const PermissionList& list) {
    const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    const float top = ImGui::GetCursorPosY();
    // The button first, at the right end, so that the text knows its room.
    float& button_width = gui.store().get_or_insert<float>(shell::Id("review-permissions-width"), 180.0f);
    ImGui::SetCursorScreenPos(ImVec2(right - button_width, ImGui::GetCursorScreenPos().y));
    const theme::Response review =
        theme::action_button(gui, kSettingsGlyph, kReviewPermissions, theme::ButtonKind::Primary);
    if (review.size().x != button_width) {
        button_width = review.size().x;
        gui.request_repaint();
    }
    const float text_right = review.min.x - 16;
    ImGui::SetCursorPosY(top);
    ImGui::BeginGroup();
    say(gui.fonts().font(theme::kIcons, 22), 22, kWarning, kInfoGlyph);
    ImGui::SameLine(0, 8);
    ImGui::BeginGroup();
    ImGui::PushTextWrapPos(text_right - ImGui::GetWindowPos().x);
    say(gui.fonts().font(theme::kMedium, 14), 14, theme::TEXT, strip_title(list));
    const std::string detail = strip_detail(list);
    ImGui::PushStyleColor(ImGuiCol_Text, theme::TEXT_MUTED.vec4());
    ImGui::TextUnformatted(detail.data(), detail.data() + detail.size());
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
    ImGui::EndGroup();
    return review.clicked;
}

void permissions_window_body(shell::Gui& gui, const PermissionList& list, PermissionsWindowFrame& frame) {
    const bool all_granted = missing_count(list) == 0;
    wrapped_text(platform::kPermissionsIntro, theme::TEXT_MUTED);
    ImGui::Dummy(ImVec2(0, 12 - ImGui::GetStyle().ItemSpacing.y));
    cards(gui, list);
    button_row(gui, all_granted, frame.outcome, frame.buttons);
}

PermissionsWindowFrame permissions_window(shell::Gui& gui, const PermissionList& list) {
    PermissionsWindowFrame frame;
    const bool open = small_window(gui, "Set up Kivo##permissions", kSetUpTitle, kWindowWidth,
                                   [&] { permissions_window_body(gui, list, frame); });
    if (!open) frame.outcome.close = true;
    return frame;
}

}  // namespace kivo::app
