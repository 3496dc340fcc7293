/*
 * Keeps the open guide as plain values and its history as whole snapshots whose unchanged steps
 * are shared. The step operations take an undo entry first, then change `doc`, set the selection
 * and end in `changed`, which marks the guide for saving. Side panel edits run the other way
 * round: they are noted after the change, so the entry is rebuilt from the values taken at the
 * frame's start. `snapshot_field` names the field the newest entry covers; step operations, undo
 * and redo clear it.
 */
#include "guide/editor/guide_editor.hpp"

#include <sys/stat.h>

#include "library/naming.hpp"

namespace kivo::guide::editor {

namespace {

constexpr const char* kRecordedTitle = "Untitled guide";

}  // namespace

std::optional<std::uint64_t> written_page_size(const std::filesystem::path& page) {
    struct stat st {};
    if (::stat(page.c_str(), &st) != 0 || st.st_size <= 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

// Members are built in their declared order: `page_size` reads `page_path`, not the emptied
// `page`, and `pictures` gets the waker before `waker_` moves it away.
GuideEditor::GuideEditor(Waker waker, std::filesystem::path page, GuideDoc guide)
    : doc(std::move(guide)),
      page_path(std::move(page)),
      last_edit(clock().now()),
      page_size(written_page_size(page_path)),
      pictures(waker),
      waker_(std::move(waker)) {}

std::unique_ptr<GuideEditor> GuideEditor::from_recording(Waker waker, const std::filesystem::path& save_dir,
                                                         const Style& style, std::vector<GuideStep> steps) {
    GuideDoc doc{kRecordedTitle, std::move(steps), style};
    return std::make_unique<GuideEditor>(std::move(waker), library::unique_capture_path(save_dir, "html"),
                                         std::move(doc));
}

namespace {

// `steps` shared with `before` where they are the same, walking both in
// order: a step changed, inserted, deleted or moved costs a copy of itself
// (and of the steps a move passes over), not of the whole guide.
SharedSteps share_steps(const std::vector<GuideStep>& steps, const SharedSteps& before) {
    SharedSteps out;
    out.reserve(steps.size());
    std::size_t j = 0;
    for (const GuideStep& step : steps) {
        // `j` is the next unused entry of `before`. An edited step is copied and leaves `j` in
        // place, so the step after it matches one further on: from A B C to A X C, A is shared, X
        // is copied and C is found at `j + 1`.
        if (j < before.size() && *before[j] == step) {
            out.push_back(before[j++]);
        } else if (j + 1 < before.size() && *before[j + 1] == step) {  // one left out here
            out.push_back(before[j + 1]);
            j += 2;
        } else {
            out.push_back(std::make_shared<const GuideStep>(step));
        }
    }
    return out;
}

}  // namespace

GuideSnapshot GuideEditor::snapshot() const {
    return snapshot_like(undo_stack.empty() ? SharedSteps{} : undo_stack.back().steps);
}

GuideSnapshot GuideEditor::snapshot_like(const SharedSteps& near) const {
    return {doc.title, share_steps(doc.steps, near), doc.style, selected};
}

FieldsBefore GuideEditor::fields_before() const {
    FieldsBefore start{doc.title, doc.style, selected, selection(), {}, {}};
    if (start.step < doc.steps.size()) {
        start.step_title = doc.steps[start.step].title;
        start.step_note = doc.steps[start.step].note;
    }
    return start;
}

// Only the title, style, selection and one step's texts are put back, so the frame must not have
// changed the number or order of steps. That step is copied before it is altered, because other
// entries may share it.
GuideSnapshot GuideEditor::snapshot_at(const FieldsBefore& start) const {
    GuideSnapshot s = snapshot();
    s.title = start.title;
    s.style = start.style;
    s.selected = start.selected;
    if (start.step < s.steps.size()) {
        GuideStep step = *s.steps[start.step];
        step.title = start.step_title;
        step.note = start.step_note;
        s.steps[start.step] = std::make_shared<const GuideStep>(std::move(step));
    }
    return s;
}

void GuideEditor::changed() {
    ++steps_changes;
    dirty = true;
    scroll_to_selection = true;
    last_edit = clock().now();
}

// Every way into the undo list keeps it within its limits: the newest
// entries, at most kUndoLimit of them and their steps within the budget.
void GuideEditor::append_undo(GuideSnapshot snapshot) {
    undo_stack.push_back(std::move(snapshot));
    std::size_t kept = 0, steps = 0;
    // Walks back from the newest entry, which `kept > 0` lets stay however long it is. At 100,000
    // steps an entry, ten reach 1,000,000, which is still allowed, and the eleventh ends the loop,
    // so ten remain. A shared step counts in each entry that names it.
    for (auto it = undo_stack.rbegin(); it != undo_stack.rend(); ++it, ++kept) {
        steps += it->steps.size();
        if (kept == kUndoLimit || (kept > 0 && steps > kUndoStepBudget)) break;
    }
    undo_stack.erase(undo_stack.begin(), undo_stack.end() - static_cast<std::ptrdiff_t>(kept));
}

void GuideEditor::push_undo() {
    append_undo(snapshot());
    redo_stack.clear();
    snapshot_field.reset();
}

void GuideEditor::undo() {
    if (undo_stack.empty()) return;
    GuideSnapshot taken = std::move(undo_stack.back());
    undo_stack.pop_back();
    redo_stack.push_back(snapshot_like(taken.steps));
    restore(std::move(taken));
    snapshot_field.reset();
}

void GuideEditor::redo() {
    if (redo_stack.empty()) return;
    GuideSnapshot taken = std::move(redo_stack.back());
    redo_stack.pop_back();
    // `push_undo` would not do here: it clears the redo entries still to come.
    append_undo(snapshot_like(taken.steps));
    restore(std::move(taken));
    snapshot_field.reset();
}

void GuideEditor::restore(GuideSnapshot s) {
    doc.title = std::move(s.title);
    doc.steps.clear();
    doc.steps.reserve(s.steps.size());
    for (const auto& step : s.steps) doc.steps.push_back(*step);
    doc.style = s.style;
    selected = doc.steps.empty() ? 0 : std::min(s.selected, doc.steps.size() - 1);
    changed();
}

// The first edit of a field since another operation makes the undo entry;
// later edits of the same field join it.
void GuideEditor::coalesce(const FieldsBefore& start, WidgetId field) {
    if (snapshot_field != field) {
        append_undo(snapshot_at(start));
        redo_stack.clear();
        snapshot_field = field;
    }
    // `changed` is not called: texts and style leave the number, order and pictures of the steps
    // alone, so `steps_changes` must stay and nothing needs to scroll.
    dirty = true;
    last_edit = clock().now();
}

void GuideEditor::note_text_edit(const FieldsBefore& start, WidgetId field) {
    coalesce(start, field);
    waker_.wake();
}

void GuideEditor::note_style_edit(const FieldsBefore& start, WidgetId style_controls) {
    coalesce(start, style_controls);
}

// Without this, two separate drags on the style controls would join into one undo entry.
void GuideEditor::end_style_gesture(WidgetId style_controls, bool pointer_down) {
    if (snapshot_field == style_controls && !pointer_down) snapshot_field.reset();
}

PanelOutcome GuideEditor::delete_step(std::size_t index) {
    if (doc.steps.size() < 2) return PanelOutcome::failed("A guide needs at least one step");
    push_undo();
    const std::size_t n = doc.steps.size();
    doc.steps.erase(doc.steps.begin() + static_cast<std::ptrdiff_t>(index));
    // Selects the step that took the deleted one's place, or the new last one: of three steps,
    // deleting index 2 selects 1, and deleting 0 selects 0.
    selected = std::min(index == n - 1 ? index - 1 : index, n - 2);
    snapshot_field.reset();
    changed();
    return PanelOutcome::done("Step deleted \u2014 Ctrl+Z to undo");
}

void GuideEditor::duplicate_step(std::size_t index) {
    push_undo();
    GuideStep copy = doc.steps[index].clone();
    doc.steps.insert(doc.steps.begin() + static_cast<std::ptrdiff_t>(index) + 1, std::move(copy));
    selected = index + 1;
    snapshot_field.reset();
    changed();
}

void GuideEditor::move_step(std::size_t from, std::size_t to) {
    if (from == to || from >= doc.steps.size() || to >= doc.steps.size()) return;
    push_undo();
    GuideStep step = std::move(doc.steps[from]);
    doc.steps.erase(doc.steps.begin() + static_cast<std::ptrdiff_t>(from));
    // `to` is the place in the finished list, after the removal: moving 0 to 2 in A B C D gives B
    // C D, then B C A D.
    doc.steps.insert(doc.steps.begin() + static_cast<std::ptrdiff_t>(to), std::move(step));
    selected = to;
    snapshot_field.reset();
    changed();
}

}  // namespace kivo::guide::editor
