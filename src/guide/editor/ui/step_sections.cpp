/*
 * Draws small sections of the side panel and turns their clicks into direct edits or an outcome.
 * Moving, duplicating and saving go straight to the GuideEditor, and the look controls edit the
 * Style in place. Deleting, previewing, keeping the look for new guides and save errors are
 * written to the slot for the caller to act on.
 */
#include "guide/editor/ui/step_sections.hpp"

#include <imgui.h>

#include <variant>

#include "guide/editor/ui/export_menu.hpp"
#include "guide/editor/ui/panel_text.hpp"
#include "guide/editor/ui/style_controls.hpp"
#include "platform/services.hpp"
#include "shell/gui.hpp"
#include "theme/fonts_setup.hpp"
#include "theme/widgets.hpp"

namespace kivo::guide::editor {
namespace {

const std::string kMouseGlyph = "\uE323";
const std::string kKeyboardGlyph = "\uE312";

// One overload per kind of action, so a new kind fails to compile in recorded_action_text until it
// has a text here.
struct ActionText {
    std::string operator()(const Action::Click& c) const {
        if (c.button == MouseButton::Right) return "Recorded: right-click";
        // A count of 0 or 1 reads as a click, 2 and above as a double-click; a right-click is
        // caught above whatever its count.
        return c.count < 2 ? "Recorded: click" : "Recorded: double-click";
    }
    std::string operator()(const Action::Key& k) const { return "Recorded: " + k.combo; }
    std::string operator()(const Action::Type& t) const {
        return t.then ? "Recorded: typing, then " + *t.then : "Recorded: typing";
    }
};

PanelOutcome save_failed(const Error& error) {
    return PanelOutcome::failed("Couldn't save the guide: " + error.full());
}

}  // namespace

std::string recorded_action_text(const Action& action) { return std::visit(ActionText{}, action.v); }

void recorded_action_line(shell::Gui& gui, std::string_view text, const Action& action) {
    const bool click = std::holds_alternative<Action::Click>(action.v);
    ImGui::AlignTextToFramePadding();
    ui::text(gui, theme::kIcons, 16, click ? kMouseGlyph : kKeyboardGlyph, ui::kHint);
    ImGui::SameLine();
    ui::text(gui, 12, text, ui::kHint);
}

void step_actions(shell::Gui& gui, std::size_t selection, GuideEditor& editor, std::size_t count, PanelOutcome& slot) {
    const std::size_t i = selection;
    // Enabled only from the second step on: for i = 0, i - 1 would wrap round to the largest
    // std::size_t.
    if (theme::icon_button(gui, "\uE5D8", "Move up (Alt+\u2191)", kStepButtonSide, i > 0).clicked)
        editor.move_step(i, i - 1);
    ImGui::SameLine();
    if (theme::icon_button(gui, "\uE5DB", "Move down (Alt+\u2193)", kStepButtonSide, i + 1 < count).clicked)
        editor.move_step(i, i + 1);
    ImGui::SameLine();
    if (theme::icon_button(gui, "\uE14D", "Duplicate", kStepButtonSide, true).clicked) editor.duplicate_step(i);
    ImGui::SameLine();
    // Needs two steps, so this button leaves at least one; the step view indexes the steps without
    // testing for an empty guide.
    if (theme::icon_button(gui, "\uE92E", "Delete step", kStepButtonSide, count >= 2).clicked)
        slot = editor.delete_step(i);
}

void page_look_section(shell::Gui& gui, Style& style, PanelOutcome& slot) {
    page_options_ui(gui, style);
    ui::space(6);
    ui::text(gui, 13, "Quality", theme::TEXT);
    quality_picker(gui, style.quality);
    ui::text(gui, 11.5f, "Screenshot sizes are set when recording; this sets how the page compresses them.", ui::kHint,
             true);
    ui::space(6);
    const theme::Response r = theme::action_button(gui, "", "Use for new guides", theme::ButtonKind::Ghost);
    if (r.hovered) ui::tooltip("Make this look the default in Settings \u203a Guide");
    if (r.clicked) slot = {PanelOutcome::UseStyleForNewGuides{style}};
}

void share_section(shell::Gui& gui, PanelOutcome& slot, GuideEditor& editor) {
    if (theme::action_button(gui, "\uE89E", "Preview", theme::ButtonKind::Primary).clicked) {
        slot = preview_guide(editor);
    }
    ImGui::SameLine();
    if (theme::action_button(gui, "", "Show file", theme::ButtonKind::Secondary).clicked) {
        // Saved before the folder is shown, so that after a successful save the page there has the
        // latest edits.
        if (auto saved = editor.save_now(); !saved) slot = save_failed(saved.error());
        platform::show_in_folder(editor.page_path);
    }
}

}  // namespace kivo::guide::editor
