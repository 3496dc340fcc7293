// The window's frame and its General and Video tabs. The controls change a
// copy of the preferences; the application writes them at the end of each
// frame whose text differs from the frame's start, so no control needs to save.

#include "settings/settings_ui.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "border/segmented_control.hpp"
#include "core/version.hpp"
#include "settings/settings_draw.hpp"
#include "settings/settings_rows.hpp"
#include "settings/settings_window.hpp"
#include "shell/gui.hpp"
#include "small_window/small_window.hpp"
#include "theme/fonts_setup.hpp"
#include "theme/style.hpp"
#include "theme/widgets.hpp"

namespace kivo::app {

namespace {

constexpr float kSectionGap = 8;
// The window's height on every tab: the tallest tab's, the General tab's,
// with the title, the tabs and the window's margins. The Guide tab's long
// list scrolls in an area that fills what its own rows leave.
constexpr float kSettingsHeight = 640;
constexpr float kSegmentLabelSize = 12.5f;

// The width a segmented control of `labels` takes when given no more room than it needs.
float segmented_width(shell::Gui& gui, std::span<const std::string> labels) {
    ImFont* font = gui.fonts().font(theme::kMedium, kSegmentLabelSize);
    std::vector<float> widths;
    for (const std::string& label : labels) widths.push_back(theme::text_size(font, kSegmentLabelSize, label).x);
    const auto segments = border::segment_widths(widths, 0);
    float total = 2 * border::kSegmentInset;
    for (float w : segments) total += w;
    return total;
}

template <typename T>
void segmented_row(shell::Gui& gui, std::string_view label, T& value,
                   std::initializer_list<std::pair<T, std::string>> options) {
    std::vector<std::string> labels;
    for (const auto& option : options) labels.push_back(option.second);
    ImGui::PushID(label.data(), label.data() + label.size());
    setting_row(label, segmented_width(gui, labels), border::kSegmentHeight,
                [&] { border::segmented_control(gui, value, options); });
    ImGui::PopID();
}

// A whole-number slider that also pulls a stored value outside its range to the nearest end.
void slider_row(std::string_view label, std::uint32_t& value, int low, int high, const char* format) {
    int shown = int(std::clamp<std::int64_t>(value, low, high));
    ImGui::PushID(label.data(), label.data() + label.size());
    const float width = theme::slider_width(theme::kSliderWidth, theme::kSliderValueWidth);
    setting_row(label, width, ImGui::GetFrameHeight(), [&] {
        theme::slider_int("##slider", shown, low, high, format, width, theme::kSliderValueWidth,
                          ImGuiSliderFlags_AlwaysClamp);
    });
    ImGui::PopID();
    value = std::uint32_t(std::clamp(shown, low, high));
}

void switch_with_tooltip(shell::Gui& gui, bool& value, std::string_view label, const char* tooltip) {
    const theme::Response r = theme::toggle_switch(gui, value, label);
    if (r.hovered) ImGui::SetTooltip("%s", tooltip);
}

// A text at the left, vertically centred in a row whose right end `control` fills.
template <typename Control>
void text_row(theme::Rgb colour, const std::string& text, float width, float height, Control control) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour.u32());
    setting_row(text, width, height, control);
    ImGui::PopStyleColor();
}

// What the updater knows at the left; at the right what can be done about
// it, acting in the frame it is pressed.
void update_status_row(SettingsDraw& draw) {
    shell::Gui& gui = draw.gui;
    const std::optional<UpdateView>& offer = draw.view.update_offer;
    std::optional<std::string> newer;
    if (offer) newer = offer->latest.version;
    const StatusText status = update_status_text(draw.view.update_checking, newer);
    const std::vector<BannerControl> controls = update_row_controls(offer);
    const float width = controls_width(gui, controls);
    BannerAction asked = BannerAction::None;
    // As tall as a button whatever shows, so that the row keeps its height when a spinner replaces it.
    text_row(status.colour, status.text, width, kControlHeight, [&] {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        asked = draw_controls(gui, controls, at.x + width, at.y + kControlHeight / 2).action;
    });
    if (asked != BannerAction::None) draw.actions.emplace_back(settings_action::Update{asked});
}

void general_tab(SettingsDraw& draw) {
    shell::Gui& gui = draw.gui;
    config::Settings& s = draw.edited;
    theme::section_label(gui, "Library");
    constexpr std::string_view kChange = "Change…";
    ImFont* button_font = gui.fonts().font(theme::kMedium, 13.5f);
    const float button_width = theme::text_size(button_font, 13.5f, kChange).x + 28;
    text_row(theme::TEXT_MUTED, folder_text(s.save_dir), button_width, 34, [&] {
        if (theme::action_button(gui, "", kChange, theme::ButtonKind::Secondary).clicked)
            draw.actions.emplace_back(settings_action::ChooseSaveFolder{});
    });

    ImGui::Dummy(ImVec2(0, kSectionGap));
    theme::section_label(gui, "Startup");
    if (theme::toggle_switch(gui, s.launch_at_login, "Launch at login").changed)
        draw.actions.emplace_back(settings_action::LaunchAtLogin{s.launch_at_login});

    ImGui::Dummy(ImVec2(0, kSectionGap));
    theme::section_label(gui, "After capture");
    theme::toggle_switch(gui, s.copy_after_capture, "Copy to clipboard");
    theme::toggle_switch(gui, s.open_editor_after_capture, "Open in the editor");
    switch_with_tooltip(gui, s.focus_after_capture, "Focus Kivo when done",
                        "On: Kivo comes to the front with the new capture.\nOff: it opens behind the app you're using.");
    segmented_row(gui, "Image format", s.image_format,
                  {{config::ImageFormat::Png, "PNG"}, {config::ImageFormat::Jpeg, "JPEG"}});

    ImGui::Dummy(ImVec2(0, kSectionGap));
    theme::section_label(gui, "Updates");
    switch_with_tooltip(gui, s.check_for_updates, "Check for updates daily",
                        "Kivo asks the website for the latest version number.\nNothing else is sent.");
    update_status_row(draw);

    ImGui::Dummy(ImVec2(0, kSectionGap));
    const std::string version = fmt::format("{} {}", kProduct, kVersion);
    constexpr std::string_view kAbout = "About Kivo";
    const float about_width = ImGui::CalcTextSize(kAbout.data(), kAbout.data() + kAbout.size()).x;
    text_row(theme::TEXT_FAINT, version, about_width, ImGui::GetTextLineHeight(), [&] {
        ImGui::PushStyleColor(ImGuiCol_Text, theme::ACCENT.u32());
        ImGui::TextUnformatted(kAbout.data(), kAbout.data() + kAbout.size());
        ImGui::PopStyleColor();
        if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        if (ImGui::IsItemClicked()) draw.actions.emplace_back(settings_action::OpenAbout{});
    });
}

void video_tab(shell::Gui& gui, config::Settings& s) {
    theme::section_label(gui, "Video");
    segmented_row(gui, "Format", s.video_format, {{config::VideoFormat::Mp4, "MP4"}, {config::VideoFormat::Gif, "GIF"}});
    slider_row("Frame rate", s.video_fps, 5, 30, "%d fps");
    slider_row("Max width", s.video_max_width, 640, 3840, "%d px");
    theme::toggle_switch(gui, s.highlight_cursor, "Highlight the cursor");

    ImGui::Dummy(ImVec2(0, kSectionGap));
    theme::section_label(gui, "GIF");
    segmented_row(gui, "Quality", s.gif_quality,
                  {{config::GifQuality::Small, "Small"},
                   {config::GifQuality::Balanced, "Balanced"},
                   {config::GifQuality::High, "High"}});
    hint_text(gif_help_line(s.gif_quality));
}

void settings_body(SettingsDraw& draw, SettingsTab tab) {
    if (border::segmented_control(draw.gui, tab,
                                  {{SettingsTab::General, "General"},
                                   {SettingsTab::Video, "Video"},
                                   {SettingsTab::Guide, "Guide"},
                                   {SettingsTab::Shortcuts, "Shortcuts"}}))
        draw.actions.emplace_back(settings_action::ShowTab{tab});
    ImGui::Dummy(ImVec2(0, 8));
    if (tab != SettingsTab::Shortcuts) draw.stop_recording();
    switch (tab) {
        case SettingsTab::General: general_tab(draw); return;
        case SettingsTab::Video: video_tab(draw.gui, draw.edited); return;
        case SettingsTab::Guide: guide_tab(draw.gui, draw.edited.guide); return;
        case SettingsTab::Shortcuts: shortcuts_tab(draw); return;
    }
}

}  // namespace

SettingsFrame settings_window(shell::Gui& gui, const SettingsWindowState& state, const SettingsView& view) {
    SettingsDraw draw{gui, view, view.settings, view.recording_shortcut, {}};
    bool open = true;
    const ImGuiViewport* main = ImGui::GetMainViewport();
    // Centred and held there like the other windows over the main window, so
    // that its top bar and the window's own last rows stay in reach. One
    // height for every tab, the tallest tab's, so that choosing a tab never
    // moves the title and the tabs from under the pointer; where the main
    // window is too short for it, it scrolls. A zoomed interface can leave
    // the main window narrower than Settings too, and then it scrolls sideways.
    const float width = std::min(kSettingsWidth, main->Size.x);
    place_centred_window(width);
    ImGui::SetNextWindowSize(ImVec2(width, std::min(kSettingsHeight, centred_window_room(main->Size.y))),
                             ImGuiCond_Always);
    if (width < kSettingsWidth)
        ImGui::SetNextWindowContentSize(ImVec2(kSettingsWidth - 2 * ImGui::GetStyle().WindowPadding.x, 0));
    if (ImGui::Begin("Settings", nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                         ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                         ImGuiWindowFlags_HorizontalScrollbar)) {
        open = window_title_row(gui, "Settings");
        settings_body(draw, state.tab);
    }
    ImGui::End();

    if (!open) {
        draw.actions.emplace_back(settings_action::Close{});
        draw.stop_recording();
    }
    SettingsFrame frame{std::nullopt, std::move(draw.actions)};
    if (draw.edited != view.settings) frame.edited = std::move(draw.edited);
    return frame;
}

}  // namespace kivo::app
