// The Settings window's Shortcuts tab (one row per capture action, with its
// key-cap and reset button) and its Guide tab (the look and recording
// switches every new guide starts with).

#include <algorithm>
#include <chrono>
#include <cmath>

#include "guide/editor/ui/style_controls.hpp"
#include "settings/settings_draw.hpp"
#include "settings/settings_rows.hpp"
#include "settings/settings_window.hpp"
#include "shell/gui.hpp"
#include "shell/id.hpp"
#include "theme/fonts_setup.hpp"
#include "theme/widgets.hpp"

namespace kivo::app {

namespace {

using config::CaptureAction;

constexpr std::string_view kResetGlyph = "\uE166";
constexpr float kResetSide = 28;
constexpr float kCapGap = 6;
constexpr float kCapRadius = 7;

// The two looks share only the rectangle and the centred text. While recording, the hover fade
// isn't advanced, because hover_amount() is called in the resting branch alone.
void paint_key_cap(shell::Gui& gui, const theme::Response& r, ImFont* font, std::string_view text, bool recording) {
    ImDrawList* painter = ImGui::GetWindowDrawList();
    if (recording) {
        painter->AddRectFilled(r.min, r.max, recording_cap_fill(ImGui::GetTime()), kCapRadius);
        painter->AddRect(r.min, r.max, theme::ACCENT.u32(), kCapRadius, 0, 1.5f);
        // The pulse moves without input.
        gui.request_repaint_after(std::chrono::milliseconds(33));
    } else {
        // The fade is stored under an id derived from the item's own, so each row's cap fades
        // separately.
        const float t = theme::hover_amount(gui, shell::Id::from_raw(r.id).with("hover"), r.hovered);
        painter->AddRectFilled(r.min, r.max, key_cap_fill(t), kCapRadius);
        painter->AddRect(r.min, r.max, theme::BORDER_STRONG.u32(), kCapRadius, 0, 1);
        painter->AddLine(ImVec2(r.min.x + 6, r.max.y - 1), ImVec2(r.max.x - 6, r.max.y - 1), IM_COL32(0, 0, 0, 90), 1);
    }
    const ImVec2 centre((r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2);
    theme::text_centred(painter, font, kKeyCapTextSize, centre, (recording ? theme::WHITE : theme::TEXT).u32(), text);
}

// A click toggles: it stops the recording if this row holds it, otherwise it starts one here. The
// cap is painted before the click is handled, so its look changes on the next frame.
void key_cap(SettingsDraw& draw, CaptureAction action, const std::string& text, float width) {
    shell::Gui& gui = draw.gui;
    const bool recording = draw.recording == action;
    const theme::Response r = theme::allocate_item("##keycap", ImVec2(width, kKeyCapHeight), true);
    if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    // Painting is skipped for a cap that isn't visible, while the click test below still runs.
    if (r.visible) paint_key_cap(gui, r, gui.fonts().font(theme::kMedium, kKeyCapTextSize), text, recording);
    if (!r.clicked) return;
    if (recording) {
        draw.stop_recording();
    } else {
        // Set at once so that rows drawn later in this frame already see the new recording. The
        // draw record is rebuilt from the view each frame, so the state lasts only if the
        // application applies the queued action.
        draw.recording = action;
        draw.actions.emplace_back(settings_action::RecordShortcut{action});
    }
}

// The text is measured before anything is drawn, because setting_row() needs the full width to
// place the controls against the right edge. Measuring must use the font and size that key_cap()
// paints with, or the text would not fit its cap.
void shortcut_row(SettingsDraw& draw, CaptureAction action) {
    shell::Gui& gui = draw.gui;
    const bool recording = draw.recording == action;
    const std::string text = key_cap_text(draw.edited.shortcuts, action, recording);
    ImFont* font = gui.fonts().font(theme::kMedium, kKeyCapTextSize);
    const float cap_width = key_cap_width(theme::text_size(font, kKeyCapTextSize, text).x);
    // Every row uses the same "##keycap" label, so the action's number keeps their ids apart.
    ImGui::PushID(int(action));
    // For a text 40 wide the cap takes its minimum of 76, and the row reserves 76 + 6 + 28 = 110.
    // The reset button's width is fixed, so it stays put when the cap grows.
    setting_row(config::info(action).label, cap_width + kCapGap + kResetSide, kKeyCapHeight, [&] {
        key_cap(draw, action, text, cap_width);
        ImGui::SameLine(0, kCapGap);
        const bool enabled = !shortcut_at_default(draw.edited.shortcuts, action);
        // Nothing is reset here: the edited copy keeps its shortcut and the application carries
        // out the queued action.
        if (theme::icon_button(gui, kResetGlyph, "Reset to default", kResetSide, enabled).clicked && enabled)
            draw.actions.emplace_back(settings_action::ResetShortcut{action});
    });
    ImGui::PopID();
}

// ---- The Guide tab.

void guide_seconds_row(shell::Gui& gui, guide::Style& style) {
    setting_row("Each step plays for", theme::slider_width(theme::kSliderWidth, theme::kSliderValueWidth),
                ImGui::GetFrameHeight(), [&] { guide::editor::step_seconds_slider(gui, style.seconds); });
}

void recording_switches(shell::Gui& gui, config::GuideSettings& g) {
    theme::section_label(gui, "Recording");
    theme::toggle_switch(gui, g.record_typing, "Record typing");
    // Tested after the switch above has run, so turning typing on shows the nested switch in the
    // same frame. Hiding it leaves its stored value as it was.
    if (g.record_typing) {
        theme::toggle_switch(gui, g.typed_text_in_captions, "Put typed text in captions");
        hint_text("Off: captions say \u201cType here\u201d and what you type is never kept (screenshots still show "
                  "the screen).");
    }
    theme::toggle_switch(gui, g.record_keys, "Record shortcuts and key presses");
    hint_text("Ctrl+C, Esc or Enter on its own becomes a step.");
}

// The controls write straight into the settings copy they are given, so no action is queued for
// this tab; settings_window() finds the changes by comparing that copy with the original.
void guide_defaults_section(shell::Gui& gui, config::GuideSettings& g) {
    theme::section_label(gui, "New guides");
    hint_text("Each guide keeps its own look: these are what new guides start with.");
    ImGui::Dummy(ImVec2(0, 4));
    guide_seconds_row(gui, g.style);
    ImGui::Dummy(ImVec2(0, 6));
    ImGui::TextUnformatted("Marker");
    guide::editor::marker_picker(gui, g.style);
    ImGui::Dummy(ImVec2(0, 8));
    theme::section_label(gui, "Shared page");
    guide::editor::page_options_ui(gui, g.style);
    ImGui::Dummy(ImVec2(0, 8));
    theme::section_label(gui, "Screenshots");
    ImGui::TextUnformatted("Quality");
    guide::editor::quality_picker(gui, g.style.quality);
    ImGui::Dummy(ImVec2(0, 8));
    recording_switches(gui, g);
    ImGui::Dummy(ImVec2(0, 8));
    // Equal to a default-made record: a seconds value that is not a number never is.
    if (g == config::GuideSettings{}) return;
    // Replaces the whole record, so the recording switches go back to their defaults along with
    // the look.
    if (theme::action_button(gui, kResetGlyph, "Reset to defaults", theme::ButtonKind::Ghost).clicked)
        g = config::GuideSettings{};
}

}  // namespace

bool reset_all_shortcuts_button(shell::Gui& gui, bool enabled) {
    ImGui::BeginDisabled(!enabled);
    // Held in a variable because EndDisabled() must run before returning, to balance
    // BeginDisabled().
    const bool clicked =
        theme::action_button(gui, kResetGlyph, "Reset all to defaults", theme::ButtonKind::Secondary).clicked;
    ImGui::EndDisabled();
    return clicked && enabled;
}

void shortcuts_tab(SettingsDraw& draw) {
    shell::Gui& gui = draw.gui;
    theme::section_label(gui, "Global shortcuts");
    hint_text("Click a shortcut, then press the new keys. Esc cancels, \u232B clears.");
    ImGui::Dummy(ImVec2(0, 4));
    for (CaptureAction action : config::kAllCaptureActions) shortcut_row(draw, action);
    ImGui::Dummy(ImVec2(0, 6));
    if (reset_all_shortcuts_button(gui, shortcuts_differ_from_defaults(draw.edited.shortcuts)))
        draw.actions.emplace_back(settings_action::ResetAllShortcuts{});
}

void guide_tab(shell::Gui& gui, config::GuideSettings& guide) {
    // The window keeps the tallest tab's height: this area fills what is left
    // of it and scrolls, never shorter than a few rows.
    constexpr float kLeast = 200;
    // With 450 left the area takes 450; with 120 left it takes 200 and the surrounding window has
    // to scroll. EndChild() is called whatever BeginChild() returns, as ImGui requires.
    ImGui::BeginChild("guide-defaults", ImVec2(0, std::max(ImGui::GetContentRegionAvail().y, kLeast)));
    guide_defaults_section(gui, guide);
    ImGui::EndChild();
}

}  // namespace kivo::app
