// Marking up a step's picture and keeping the result as the step's picture
// with its edit.

#include <cmath>

#include "editor/render/kept_render.hpp"
#include "guide/editor/guide_editor.hpp"

namespace kivo::guide::editor {

namespace {

constexpr const char* kEditorPath = "guide-step.png";

// A border colour other than the plain one counts as a look of its own even at width 0, so that
// choice is kept with the step.
bool plain_look(const ::kivo::editor::model::Effects& e) {
    return e.border_width == 0.0f && !e.shadow && e.border_color == ::kivo::editor::plain_effects().border_color;
}

}  // namespace

Result<void> GuideEditor::start_picture_edit(std::size_t index, std::shared_ptr<::kivo::editor::Clipboard> clipboard) {
    if (picture_edit || index >= doc.steps.size()) return {};
    const GuideStep& step = doc.steps[index];
    // An edited step opens on its original, not on the shot with the marks already drawn in. The
    // project below brings the marks back as editable ones; starting from the shot would draw them
    // twice.
    const ShotRef opened_on = step.edit ? step.edit->original : step.shot;
    auto picture = Shot::decode(opened_on->png);
    if (!picture) return fail(std::move(picture.error()));
    std::optional<::kivo::editor::model::Project> project;
    if (step.edit) project = step.edit->project;
    auto editor = std::make_unique<::kivo::editor::Editor>(kEditorPath, std::move(*picture), std::move(project), true,
                                                          std::move(clipboard));
    auto base = editor->picture;
    picture_edit = PictureEdit{std::move(editor), opened_on, std::move(base), index};
    return {};
}

Result<void> GuideEditor::finish_picture_edit(bool keep) {
    if (!picture_edit) return {};
    PictureEdit edit = std::move(*picture_edit);
    // Emptied before the first check, so each return below leaves no picture edit open. The editor
    // lives on in the local `edit` until the function ends.
    picture_edit.reset();
    ::kivo::editor::Editor& e = *edit.editor;
    e.commit_edit();
    if (!keep || (!e.dirty && !e.save_job)) return {};
    // The step's index was taken when the edit began, and the guide may have fewer steps by now.
    if (edit.step >= doc.steps.size()) return {};

    ShotRef untouched = edit.opened_on;
    if (e.picture != edit.base) {
        auto encoded = Shot::encode(*e.picture);
        if (!encoded) return fail(std::move(encoded.error()));
        untouched = std::move(*encoded);
    }
    ShotRef picture = untouched;
    std::shared_ptr<const StepEdit> step_edit;
    // With no marks and a plain look `step_edit` stays null and the step gets the untouched
    // picture itself, so removing every mark also removes the edit.
    if (!e.annotations.empty() || !plain_look(e.effects)) {
        auto rendered = Shot::encode(::kivo::editor::render::KeptRender(*e.picture, e.annotations, e.effects).image());
        if (!rendered) return fail(std::move(rendered.error()));
        picture = std::move(*rendered);
        step_edit = std::make_shared<const StepEdit>(
            StepEdit{::kivo::editor::model::Project{e.annotations, e.effects, e.next_step}, untouched});
    }
    // Both encodings are behind us here, so a failure leaves the steps and the undo history as
    // they were.
    push_undo();
    GuideStep& step = doc.steps[edit.step];
    step.shot = std::move(picture);
    step.edit = std::move(step_edit);
    ++steps_changes;
    dirty = true;
    last_edit = clock().now();
    return {};
}

}  // namespace kivo::guide::editor
