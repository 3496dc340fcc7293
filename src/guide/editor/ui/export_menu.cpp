/*
 * Draws the Export and Preview buttons of the top bar and acts on their clicks. Export opens a
 * popup built from `kEntries`; a clicked entry calls its `ask` function, which leaves the question
 * for the save dialog in `asked` instead of writing the file here. Preview works at once: it saves
 * the guide and hands the page to the default application. What came of a click goes into `slot`,
 * which is left alone in a frame without one.
 */
#include "guide/editor/ui/export_menu.hpp"

#include <imgui.h>

#include "guide/editor/ui/panel_text.hpp"
#include "platform/services.hpp"
#include "shell/gui.hpp"
#include "theme/popups.hpp"
#include "theme/widgets.hpp"

namespace kivo::guide::editor {
namespace {

constexpr float kMenuWidth = 260;
constexpr float kItemGap = 2;

struct ExportEntry {
    const char* label;
    const char* hover;
    // Returns an empty outcome when the question was placed in `asked`, or a notice when the guide
    // could not be made ready for it.
    PanelOutcome (*ask)(GuideEditor&, std::optional<ExportQuestion>&);
};

const ExportEntry kEntries[] = {
    {"Web page (.html)", "The finished guide as one page, to share: it opens in any browser", ask_web_page},
    {"Editable guide (.kivoguide)",
     "The whole guide in one file, with its full-quality pictures and their marks, for someone to open in their "
     "Kivo and edit before it is published",
     ask_editable_guide},
};

}  // namespace

PanelOutcome preview_guide(GuideEditor& editor) {
    // Saving comes first because the browser reads the page from disk. `save_now` also ends an
    // open picture edit and keeps its marks.
    if (auto saved = editor.save_now(); !saved)
        return PanelOutcome::failed("Couldn't save the guide: " + saved.error().full());
    platform::open_with_default_app(editor.page_path.string());
    return {PanelOutcome::RefreshLibrary{}};
}

void export_guide(shell::Gui& gui, GuideEditor& editor, PanelOutcome& slot, std::optional<ExportQuestion>& asked) {
    theme::section_label(gui, "Export");
    // An empty item that holds the popup at least this wide, whatever the labels need.
    ImGui::Dummy(ImVec2(kMenuWidth, 0));
    for (const ExportEntry& entry : kEntries) {
        const theme::Response r = theme::action_button(gui, "", entry.label, theme::ButtonKind::Ghost);
        if (r.hovered) ui::tooltip(entry.hover);
        if (!r.clicked) continue;
        // The menu is done once the dialog shows.
        ImGui::CloseCurrentPopup();
        slot = entry.ask(editor, asked);
    }
}

void guide_export_menu(shell::Gui& gui, GuideEditor& editor, PanelOutcome& slot,
                       std::optional<ExportQuestion>& asked) {
    const theme::Response exp = theme::toolbar_button(gui, "\uE6B8", "Export", false, true);
    if (exp.hovered) ui::tooltip("Save a copy: the page to share, or the guide for someone else to edit");
    theme::toggled_popup(gui, "guide-export-menu", exp, ImVec2(exp.min.x, exp.max.y + 4),
                         [&] { export_guide(gui, editor, slot, asked); });
    ImGui::SameLine(0, kItemGap);
    const theme::Response preview =
        theme::toolbar_button(gui, "\uE89E", "Preview", true, true);
    if (preview.hovered) ui::tooltip("Open the shared page in your browser");
    if (preview.clicked) slot = preview_guide(editor);
}

}  // namespace kivo::guide::editor
