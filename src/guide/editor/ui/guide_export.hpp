#pragma once
// Saving a copy of the open guide elsewhere: its finished web page, or the
// editable guide file for someone else to edit. No toolkit here: asking and
// finishing are apart, so the host shows the dialog and tests answer it.

#include <filesystem>

#include "core/error.hpp"
#include "editor/ui/menus.hpp"
#include "guide/editor/guide_editor.hpp"
#include "guide/editor/panel_outcome.hpp"

namespace kivo::guide::editor {

// What the save dialog is asked (suggested name, filter name, extension).
using SaveQuestion = ::kivo::editor::SaveQuestion;

// The two copies the Export menu makes.
enum class ExportKind { WebPage, EditableGuide };

// An export asked for: the host shows the save dialog without waiting for
// it and, once answered, finishes the export with finish_export while the
// same guide is open. The desktop's dialog asks itself before a chosen file
// is replaced.
struct ExportQuestion {
    ExportKind kind = ExportKind::WebPage;
    SaveQuestion question;
    bool operator==(const ExportQuestion&) const = default;
};

// Copies the page to `target` through a temporary sibling renamed over it,
// so a failure never leaves `target` half-written. A target that is the page
// itself (under any name) is left alone: there is nothing to copy.
Result<void> copy_page(const std::filesystem::path& page, const std::filesystem::path& target);

// Asking for an export: the web page is saved first, the editable guide's
// picture edit kept; a failure is told and nothing asked (`asked` stays
// none), else `asked` holds the question.
PanelOutcome ask_web_page(GuideEditor& editor, std::optional<ExportQuestion>& asked);
PanelOutcome ask_editable_guide(GuideEditor& editor, std::optional<ExportQuestion>& asked);

// The file the editable guide goes to for the name chosen: ".kivoguide"
// added unless it has it; an error (the notice's whole text) when a file
// the dialog did not ask about is under that name.
Result<std::filesystem::path> editable_guide_target(const std::filesystem::path& chosen);

// The export `asked` for, to the file chosen for it; none (cancelled) does
// nothing. The web page is saved again, so that the copy is the guide as it
// is now, and copied; the editable guide is the guide in memory, unsaved
// changes included, written as one ".kivoguide" file.
PanelOutcome finish_export(GuideEditor& editor, const ExportQuestion& asked,
                           const std::optional<std::filesystem::path>& chosen);

}  // namespace kivo::guide::editor
