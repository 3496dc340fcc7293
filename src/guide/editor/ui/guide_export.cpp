/*
 * Exports a guide in two halves, with a save dialog between them. The `ask_` functions make the
 * guide ready and leave an `ExportQuestion` with a suggested name; `finish_export` then takes the
 * chosen path and writes the file. The web page is a copy of the guide's saved page, so that way
 * saves first, while the editable guide is written from the document in memory. Failures come back
 * as notices, and `asked` stays untouched when the first half fails.
 */
#include "guide/editor/ui/guide_export.hpp"

#include <cstdint>
#include <limits>
#include <span>
#include <system_error>

#include "core/atomic_file.hpp"
#include "guide/editable_copy.hpp"
#include "guide/editor/export_guide_file.hpp"
#include "guide/editor/ui/guide_file_stem.hpp"
#include "guide/packed_file.hpp"

namespace kivo::guide::editor {
namespace {

namespace fs = std::filesystem;

PanelOutcome guide_not_saved(const Error& error) { return PanelOutcome::failed("Couldn't save the guide: " + error.full()); }

bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    // A target that doesn't exist yet may be reported as an error, which counts as a different
    // file here.
    return fs::equivalent(a, b, ec) && !ec;
}

// The dialog confirmed replacing the name it was given, not one we made up.
bool exists_unasked(const fs::path& chosen, const fs::path& target) {
    std::error_code ec;
    // `symlink_status` looks at the link itself, so a link whose target is missing still counts as
    // taken.
    return target != chosen && fs::exists(fs::symlink_status(target, ec));
}

PanelOutcome finish_web_page(GuideEditor& editor, const fs::path& chosen) {
    // Saved once more, since the guide may have changed while the dialog was open.
    if (auto saved = editor.save_now(); !saved) return guide_not_saved(saved.error());
    if (auto copied = copy_page(editor.page_path, chosen); !copied)
        return PanelOutcome::failed("Couldn't save the copy: " + copied.error().full());
    return PanelOutcome::done("Saved " + chosen.filename().string());
}

PanelOutcome finish_editable_guide(GuideEditor& editor, const fs::path& chosen) {
    auto target = editable_guide_target(chosen);
    if (!target) return PanelOutcome::failed(target.error().full());
    // Nothing sets this flag, so the export isn't asked to stop halfway.
    const std::atomic<bool> never{false};
    return PanelOutcome::said(export_guide_file(*target, editor.doc, never, {}));
}

}  // namespace

// A chosen "tour.txt" becomes "tour.kivoguide", and is refused if that name is taken. A name that
// already passes `is_guide_file` is used as it stands, even over an existing file.
Result<fs::path> editable_guide_target(const fs::path& chosen) {
    fs::path target = chosen;
    if (!is_guide_file(target)) target.replace_extension("kivoguide");
    if (exists_unasked(chosen, target))
        return fail(Error("Couldn't save the guide: " + target.filename().string() + " already exists"));
    return target;
}

Result<void> copy_page(const fs::path& page, const fs::path& target) {
    // Copying a file onto itself would truncate it before reading it.
    if (same_file(page, target)) return {};
    // The page is this program's own output, already held whole in memory
    // while it was built; no smaller limit fits every guide.
    auto bytes = read_file(page, std::numeric_limits<std::uint64_t>::max());
    if (!bytes) return std::unexpected(bytes.error());
    return write_file_atomically(target, std::string_view(*bytes));
}

PanelOutcome ask_web_page(GuideEditor& editor, std::optional<ExportQuestion>& asked) {
    if (auto saved = editor.save_now(); !saved) return guide_not_saved(saved.error());
    asked = ExportQuestion{ExportKind::WebPage,
                           {web_page_file_name(editor.doc.title, editor.page_path), "Web page", "html"}};
    return {};
}

PanelOutcome ask_editable_guide(GuideEditor& editor, std::optional<ExportQuestion>& asked) {
    // Marks still being drawn belong in the export, so the picture edit is ended and kept. The
    // page itself needn't be saved, as the export reads the document.
    if (auto kept = editor.finish_picture_edit(true); !kept)
        return PanelOutcome::failed("Couldn't keep the picture: " + kept.error().full());
    asked = ExportQuestion{ExportKind::EditableGuide, {editable_guide_file_name(editor.doc.title, editor.page_path),
                                                       "Editable Kivo guide", "kivoguide"}};
    return {};
}

PanelOutcome finish_export(GuideEditor& editor, const ExportQuestion& asked,
                           const std::optional<fs::path>& chosen) {
    // No path means nothing was chosen, which ends the export without a notice.
    if (!chosen) return {};
    switch (asked.kind) {
        case ExportKind::WebPage: return finish_web_page(editor, *chosen);
        case ExportKind::EditableGuide: return finish_editable_guide(editor, *chosen);
    }
    return {};
}

}  // namespace kivo::guide::editor
