/*
 * Draws the side panel and turns what the user did in it into edits, undo steps and a notice.
 * While a picture is marked up the panel shows only the annotation tools; otherwise it runs from
 * the guide's title through the selected step to the look and sharing. Most widgets write straight
 * into the document, so the panel records the fields before drawing them and reports style and
 * text changes to the editor afterwards. Actions that can fail pass their notice back through one
 * shared outcome.
 */
#include "guide/editor/ui/side_panel.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <optional>
#include <string>

#include <fmt/format.h>

#include "core/clock.hpp"
#include "editor/ui/tools_panel.hpp"
#include "guide/editor/ui/panel_text.hpp"
#include "guide/editor/ui/step_sections.hpp"
#include "guide/editor/ui/style_controls.hpp"
#include "shell/gui.hpp"
#include "theme/fonts_setup.hpp"
#include "theme/widgets.hpp"

namespace kivo::guide::editor {
namespace {

// The id under which one press or drag on the style controls makes one undo step.
WidgetId style_controls_id() { return ImGui::GetID("##guide-style-controls"); }

bool pointer_held() {
    // Any mouse button counts, not just the left one.
    for (bool down : ImGui::GetIO().MouseDown)
        if (down) return true;
    return false;
}

// A text field over the full width; its id when the user changed it this frame.
std::optional<WidgetId> text_field(shell::Gui& gui, const char* id, const char* hint, std::string& value, int rows) {
    ImGui::PushFont(gui.fonts().font(theme::kMedium, 14));
    // Computed under the same id stack as the field below, so it equals the id ImGui gives that
    // field.
    const WidgetId field = ImGui::GetID(id);
    bool changed = false;
    if (rows == 1) {
        // A tiny negative width makes the field reach the right edge of the panel.
        ImGui::SetNextItemWidth(-FLT_MIN);
        changed = ImGui::InputTextWithHint(id, hint, &value);
    } else {
        const ImGuiStyle& style = ImGui::GetStyle();
        // The line height is that of the font pushed above, so this must be worked out before
        // PopFont. Padding is added for both top and bottom.
        const float height = ImGui::GetTextLineHeight() * float(rows) + style.FramePadding.y * 2;
        changed = ImGui::InputTextMultiline(id, &value, ImVec2(-FLT_MIN, height));
        // The multi-line field has no placeholder of its own.
        if (hint[0] != '\0' && value.empty() && !ImGui::IsItemActive()) {
            // The item rectangle is that of the field just drawn, so nothing may be submitted in
            // between. The hint goes away as soon as the field is active, even while it is still
            // empty.
            const ImVec2 at(ImGui::GetItemRectMin().x + style.FramePadding.x,
                            ImGui::GetItemRectMin().y + style.FramePadding.y);
            ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_TextDisabled), hint);
        }
    }
    ImGui::PopFont();
    return changed ? std::optional<WidgetId>(field) : std::nullopt;
}

void picture_mode(shell::Gui& gui, GuideEditor& editor) {
    theme::section_label(gui, fmt::format("Step {} \u00b7 picture", editor.picture_edit->step + 1));
    ui::text(gui, 13, "Mark it up, then press Done.", ui::kHint);
    ui::space(10);
    ::kivo::editor::show_tools_panel(gui, *editor.picture_edit->editor);
}

PanelOutcome open_picture(GuideEditor& editor, std::size_t i) {
    if (i >= editor.doc.steps.size()) return PanelOutcome::failed("Couldn't open the picture: no such step");
    if (auto opened = editor.start_picture_edit(i); !opened)
        return PanelOutcome::failed("Couldn't open the picture: " + opened.error().full());
    editor.snapshot_field.reset();
    return {};
}

void marker_switch(shell::Gui& gui, GuideEditor& editor, std::size_t i) {
    GuideStep& step = editor.doc.steps[i];
    // Off covers both a step without a marker and one whose marker is hidden.
    bool on = step.marker && !step.marker_hidden;
    if (!theme::toggle_switch(gui, on, "Show marker").changed) return;
    editor.push_undo();
    // Looked up again after push_undo, so the write does not depend on a reference taken before
    // that call.
    GuideStep& now = editor.doc.steps[i];
    now.marker_hidden = !on;
    // Switching off only sets the hidden flag, so switching on again brings the marker back where
    // it was. Only a step without one gets a new marker at 0.5, 0.5.
    if (on && !now.marker) now.marker = Marker{0.5f, 0.5f};
    // Set here because the switch changes neither the style nor a text field, so the checks at the
    // end of the panel would not notice it.
    editor.dirty = true;
    editor.last_edit = clock().now();
}

// The step's own fields; the id of a text field changed this frame.
std::optional<WidgetId> step_fields(shell::Gui& gui, GuideEditor& editor, std::size_t i, PanelOutcome& outcome) {
    const std::size_t count = editor.doc.steps.size();
    ui::space(14);
    theme::section_label(gui, fmt::format("Step {} of {}", i + 1, count));
    recorded_action_line(gui, recorded_action_text(editor.doc.steps[i].action), editor.doc.steps[i].action);

    std::optional<WidgetId> edited;
    // The step's index goes into the field ids, so the title fields of two steps are different
    // widgets and do not share ImGui's editing state.
    ImGui::PushID(int(i));
    ui::space(4);
    ui::text(gui, 13, "Title", ui::kMuted);
    if (auto id = text_field(gui, "##step-title", "", editor.doc.steps[i].title, 2)) edited = id;
    ui::space(6);
    ui::text(gui, 13, "Description", ui::kMuted);
    if (auto id = text_field(gui, "##step-note", "Optional: more detail for this step", editor.doc.steps[i].note, 4))
        edited = id;
    ImGui::PopID();

    ui::space(8);
    const bool has_edit = editor.doc.steps[i].edit != nullptr;
    const theme::Response button = theme::action_button(gui, "\uE264", has_edit ? "Edit picture" : "Mark up picture",
                                                        theme::ButtonKind::Secondary);
    if (button.hovered) ui::tooltip("Add arrows, text, blur and the rest to this step's screenshot, or crop it");
    if (button.clicked) outcome = open_picture(editor, i);

    ui::space(8);
    marker_switch(gui, editor, i);
    ui::text(gui, 11.5f, "Click the screenshot to move the marker there.", ui::kHint, true);
    ui::space(12);
    // Placed after every use of `i` in the panel, so an action that changes the list of steps
    // cannot leave a later line with an outdated index.
    step_actions(gui, i, editor, count, outcome);
    return edited;
}

void look_and_share(shell::Gui& gui, GuideEditor& editor, PanelOutcome& outcome) {
    ui::space(16);
    theme::section_label(gui, "Marker");
    marker_picker(gui, editor.doc.style);

    ui::space(12);
    ImGui::PushStyleColor(ImGuiCol_Text, ui::kMuted.u32());
    const bool open = ImGui::CollapsingHeader("Page options");
    ImGui::PopStyleColor();
    if (open) page_look_section(gui, editor.doc.style, outcome);

    ui::space(16);
    theme::section_label(gui, "Share");
    ui::text(gui, 12, "One web page with every step inside: send it, upload it, or open it in any browser.", ui::kMuted,
             true);
    ui::space(6);
    share_section(gui, outcome, editor);
}

}  // namespace

PanelOutcome guide_editor_panel(shell::Gui& gui, GuideEditor& editor) {
    if (editor.picture_edit) {
        picture_mode(gui, editor);
        return {};
    }
    const WidgetId style_id = style_controls_id();
    // Must be taken before any widget is drawn: the fields write into the document at once, and
    // the notes at the end need the earlier values.
    const FieldsBefore start = editor.fields_before();
    // Runs each frame with the state of the mouse buttons, ahead of the controls, so a gesture
    // that is over is closed before a new change is noted.
    editor.end_style_gesture(style_id, pointer_held());
    const Style style_before = editor.doc.style;
    PanelOutcome outcome;

    theme::section_label(gui, "Guide");
    std::optional<WidgetId> edited = text_field(gui, "##guide-title", "Name this guide", editor.doc.title, 1);
    ui::space(8);
    ui::text(gui, 13, "Each step plays for", ui::kMuted);
    step_seconds_slider(gui, editor.doc.style.seconds);

    const std::size_t i = editor.selection();
    // A change in the step's fields takes the place of the title's id, so one text edit at most is
    // noted per frame.
    if (auto id = step_fields(gui, editor, i, outcome)) edited = id;
    look_and_share(gui, editor, outcome);

    // Comparing whole styles catches a change from any of the controls: the seconds slider, the
    // marker picker or the page options. They share one id, so a drag lasting many frames stays a
    // single undo step.
    if (editor.doc.style != style_before) editor.note_style_edit(start, style_id);
    if (edited) editor.note_text_edit(start, *edited);
    return outcome;
}

}  // namespace kivo::guide::editor
