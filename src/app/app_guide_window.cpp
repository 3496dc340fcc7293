// The open guide in the main window: the steps list on the left, the side
// panel on the right, the status line, the step view in the middle and the
// guide's boxes in the top bar (Undo and Redo, Export and Preview); then its
// upkeep, and what its pieces handed back, applied in their order after the
// frame.

#include <imgui.h>

#include "app/app.hpp"
#include "app/guide_status.hpp"
#include "editor/picture_job.hpp"
#include "editor/ui/menus.hpp"
#include "editor/ui/tools_panel.hpp"
#include "guide/editor/ui/export_menu.hpp"
#include "guide/editor/ui/guide_keys.hpp"
#include "guide/editor/ui/side_panel.hpp"
#include "guide/editor/ui/step_view.hpp"
#include "guide/editor/ui/steps_list.hpp"
#include "main_window/look.hpp"
#include "main_window/status_labels.hpp"
#include "platform/animations.hpp"
#include "shell/gui.hpp"
#include "theme/palette.hpp"
#include "theme/widgets.hpp"

namespace kivo::app {

namespace {

using guide::editor::GuideEditor;
using guide::editor::PanelOutcome;

constexpr float kStepsListWidth = 250;
constexpr float kSidePanelWidth = 280;
constexpr float kBoxGap = 6;

void undo_redo_buttons(shell::Gui& gui, GuideEditor& guide) {
    const theme::Response undo = theme::toolbar_button(gui, "\ue166", "Undo", false, !guide.undo_stack.empty());
    if (undo.hovered) ImGui::SetTooltip("Undo (Ctrl+Z)");
    if (undo.clicked) guide.undo();
    ImGui::SameLine(0, 2);
    const theme::Response redo = theme::toolbar_button(gui, "\ue15a", "Redo", false, !guide.redo_stack.empty());
    if (redo.hovered) ImGui::SetTooltip("Redo (Ctrl+Shift+Z)");
    if (redo.clicked) guide.redo();
}

// What the embedded picture editor's menus ask of the main window, as the guide's outcome.
PanelOutcome carried(editor::MenuOutcome& menus) {
    // Only one outcome can be carried, so a request to recognize text wins over a notice when both
    // are present. Export, paste and picture changes are not looked at here; the caller handles
    // those itself.
    if (menus.grab_text) return {PanelOutcome::RecognizeText{std::move(*menus.grab_text)}};
    if (menus.notice) return PanelOutcome::said(std::move(*menus.notice));
    return {};
}

}  // namespace

// Gives null when the open item is not a guide. The pointer is borrowed from open_item and is good
// only until that is replaced.
GuideEditor* App::open_guide_editor() {
    auto* item = std::get_if<open::GuideEditor>(&open_item);
    return item ? item->editor.get() : nullptr;
}

// Whether the marker may pulse is asked of the platform once per guide, not every frame. The
// answer is kept until a guide at another address is shown, and the stored pointer serves here for
// comparison only.
bool App::guide_marker_pulses(const GuideEditor& guide) {
    if (marker_pulse_asked_for != &guide) {
        marker_pulse_asked_for = &guide;
        // When the platform gives no answer, the marker pulses.
        marker_pulse = platform::client_area_animations().value_or(true);
    }
    return marker_pulse;
}

// Fills in the panels with callbacks that run later, when the main window draws. They hold a
// pointer to the guide and a reference to outcomes, so both must outlive that drawing. What the
// user asks for is mostly queued in outcomes for apply_guide_outcome, while exports, pastes and
// picture jobs are started straight from the top bar.
void App::guide_panels(shell::Gui& gui, GuideEditor& guide, main_window::OpenItemPanels& panels,
                       std::vector<PanelOutcome>& outcomes) {
    GuideEditor* g = &guide;
    panels.top_bar_menus = [this, &gui, g, &outcomes] {
        // Pushed at the end of each run even when nothing was asked. An empty outcome matches no
        // branch in apply_guide_outcome and so does no harm.
        PanelOutcome asked;
        if (g->picture_edit) {
            editor::Editor& picture = *g->picture_edit->editor;
            editor::MenuOutcome menus = editor::show_menus(gui, picture);
            asked = carried(menus);
            if (menus.export_asked) ask_to_export_picture(picture, *menus.export_asked);
            if (menus.paste_asked) paste_pictures(ImportTarget::GuidePicture);
            if (menus.picture_change)
                services.start_picture_job(picture, std::move(*menus.picture_change), context_.waker());
            ImGui::SameLine(0, kBoxGap);
            // Three answers are possible: empty while neither choice has been made, true to keep
            // the marked-up picture, false to drop the changes.
            std::optional<bool> keep;
            main_window::framed_box([&] { keep = guide::editor::picture_edit_bar(gui); });
            // Comes after the last use of picture, which belongs to the edit being finished. Its
            // outcome replaces whatever the menus had put in asked.
            if (keep) asked = guide::editor::finish_picture_edit_outcome(*g, *keep);
        } else {
            main_window::framed_box([&] { undo_redo_buttons(gui, *g); });
            ImGui::SameLine(0, kBoxGap);
            std::optional<guide::editor::ExportQuestion> export_asked;
            main_window::framed_box([&] { guide::editor::guide_export_menu(gui, *g, asked, export_asked); });
            if (export_asked) ask_to_export_guide(*g, *export_asked);
        }
        outcomes.push_back(std::move(asked));
    };
    panels.left_width = kStepsListWidth;
    panels.left = [&gui, g, &outcomes] { guide::editor::guide_steps_list(gui, *g, outcomes); };
    panels.side_width = kSidePanelWidth;
    panels.side = [&gui, g, &outcomes] { outcomes.push_back(guide::editor::guide_editor_panel(gui, *g)); };
    panels.status = [&gui, g] {
        // While a step's picture is marked up, the line describes that picture. The file name
        // after it is the guide's page in both cases.
        if (g->picture_edit) {
            editor::show_status_bar(gui, *g->picture_edit->editor);
        } else {
            ImGui::TextColored(theme::TEXT_MUTED.vec4(), "%s",
                               guide_status_text(g->doc.steps.size(), g->page_size, g->saving(), g->dirty).c_str());
        }
        ImGui::SameLine();
        main_window::ui_file_name_label(gui, g->page_path);
    };
    // Settled once here and copied into the callback, so drawing the step does not ask again.
    const bool pulse = guide_marker_pulses(guide);
    panels.central = [&gui, g, pulse](const main_window::Rect&) { guide::editor::guide_step_canvas(gui, *g, pulse); };
}

// Runs the open guide's regular work, and the order matters: keys come before autosave, so an edit
// made by a key is already in the guide when autosave looks at it, and poll_save takes in a
// running save's news before autosave is called. Without an open guide nothing is done.
void App::guide_upkeep(shell::Gui& gui, std::vector<PanelOutcome>& outcomes) {
    GuideEditor* guide = open_guide_editor();
    if (!guide) return;
    guide->pictures.drain(gui.textures());
    // A resize or turn of the marked-up picture is taken in here when it lands, and its message is
    // queued like the other outcomes.
    if (guide->picture_edit)
        if (auto landed = editor::picture_job_upkeep(*guide->picture_edit->editor))
            outcomes.push_back(PanelOutcome::said(std::move(*landed)));
    const auto paste = [this] { paste_pictures(ImportTarget::GuidePicture, true); };
    outcomes.push_back(guide::editor::handle_guide_keys(gui, *guide, paste));
    outcomes.push_back(guide->poll_save());
    // While a picture is marked up its own editor keeps the changes.
    if (!guide->picture_edit) guide->autosave();
}

// Carries out one queued outcome, which holds at most one kind of request. A notice also refreshes
// the library, so whoever sends one need not queue RefreshLibrary as well.
void App::apply_guide_outcome(PanelOutcome outcome) {
    if (auto* said = std::get_if<PanelOutcome::Notice>(&outcome.v)) {
        refresh_library();
        set_notice(std::move(*said));
    } else if (std::holds_alternative<PanelOutcome::RefreshLibrary>(outcome.v)) {
        refresh_library();
    } else if (auto* style = std::get_if<PanelOutcome::UseStyleForNewGuides>(&outcome.v)) {
        // Recorded guides are created with settings.guide.style, so the next recording takes this
        // look. It is saved at once to outlast this run.
        settings.guide.style = style->style;
        services.save_settings(settings);
        set_status("New guides will look like this one");
    } else if (auto* recognize = std::get_if<PanelOutcome::RecognizeText>(&outcome.v)) {
        start_ocr(std::move(recognize->picture));
    }
}

}  // namespace kivo::app
