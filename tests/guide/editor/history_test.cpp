/*
 * Checks how GuideEditor records, merges and takes back edits, seen through its document,
 * selection and two stacks. An edit puts the guide as it was on undo_stack and empties redo_stack;
 * undo and redo then pass states between the stacks. Edits of text and style fields work in two
 * halves: fields_before() is taken before the change, and note_text_edit or note_style_edit gets
 * it afterwards with the widget's id, so that a run of edits in one field becomes one entry.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "guide/editor/guide_editor.hpp"
#include "guide/guide_fixtures.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::guide::editor {
namespace {

using guide::test::make_step;
using guide::test::solid_shot;

// The steps share one picture and differ by title, which is how the tests follow them around.
GuideDoc five_steps() {
    GuideDoc doc;
    doc.title = "Five";
    const ShotRef shot = solid_shot(0xff112233u);
    for (int i = 0; i < 5; ++i) doc.steps.push_back(make_step(shot, "step " + std::to_string(i)));
    return doc;
}

std::vector<std::string> titles(const GuideEditor& e) {
    std::vector<std::string> out;
    for (const auto& s : e.doc.steps) out.push_back(s.title);
    return out;
}

// `dir` has to stay above `editor`: members are built in the order of declaration, and the
// editor's page path is made from it.
class History : public ::testing::Test {
protected:
    test_support::TempDir dir;
    GuideEditor editor{Waker(), dir / "g.html", five_steps()};
};

TEST_F(History, DeletingSelectsANeighbourAndUndoBringsItBack) {
    editor.selected = 4;
    EXPECT_EQ(editor.delete_step(4), (PanelOutcome::done("Step deleted \u2014 Ctrl+Z to undo")));
    EXPECT_EQ(editor.doc.steps.size(), 4u);
    // No step is left at index 4, so the selection falls back to 3. Undo restores the selection
    // along with the step.
    EXPECT_EQ(editor.selected, 3u);
    EXPECT_TRUE(editor.dirty);
    editor.undo();
    EXPECT_EQ(editor.doc.steps.size(), 5u);
    EXPECT_EQ(editor.selected, 4u);

    editor.selected = 1;
    editor.delete_step(1);
    // A step follows the deleted one, so the index stays and now points at the former "step 2".
    EXPECT_EQ(editor.selected, 1u);
    EXPECT_EQ(editor.doc.steps[1].title, "step 2");
}

TEST_F(History, TheLastStepStays) {
    GuideDoc one = five_steps();
    one.steps.resize(1);
    GuideEditor single(Waker(), dir / "one.html", one);
    EXPECT_EQ(single.delete_step(0), (PanelOutcome::failed("A guide needs at least one step")));
    // A refused deletion must not leave an entry, or the next undo would appear to do nothing.
    EXPECT_TRUE(single.undo_stack.empty());
    EXPECT_EQ(single.doc.steps.size(), 1u);
}

TEST_F(History, UndoKeepsAtMost200WhateverAddsToIt) {
    // Titles "0" to "200" make 201 entries, one too many, so the oldest goes and "1" is in front.
    for (int i = 0; i < 201; ++i) {
        editor.doc.title = std::to_string(i);
        editor.push_undo();
    }
    EXPECT_EQ(editor.undo_stack.size(), 200u);
    EXPECT_EQ(editor.undo_stack.front().title, "1");

    editor.note_text_edit(editor.fields_before(), 7);  // coalescing appends too
    EXPECT_EQ(editor.undo_stack.size(), 200u);
    // Undo takes the stack to 199 and redo brings it back to exactly 200.
    editor.undo();
    editor.redo();  // and so does redo
    EXPECT_EQ(editor.undo_stack.size(), 200u);
}

// Each entry holds the whole guide, so a long guide's history keeps only
// as many entries as the step budget holds: a tenth of it per entry keeps
// ten, the newest, however many edits came.
TEST_F(History, ALongGuideKeepsFewerEntries) {
    constexpr std::size_t kSteps = kUndoStepBudget / 10;
    GuideDoc doc = five_steps();
    const GuideStep one = doc.steps[0];
    doc.steps.resize(kSteps, one);
    GuideEditor long_guide(Waker(), dir / "long.html", std::move(doc));
    // Twelve entries titled "0" to "11" are pushed and ten fit, so "0" and "1" are dropped.
    for (int i = 0; i < 12; ++i) {
        long_guide.doc.title = std::to_string(i);
        long_guide.push_undo();
    }
    ASSERT_EQ(long_guide.undo_stack.size(), 10u);
    EXPECT_EQ(long_guide.undo_stack.front().title, "2");
    EXPECT_EQ(long_guide.undo_stack.back().title, "11");
}

// An undo entry copies only the steps that differ from the entry before:
// the others are the very same, so a long guide's edit costs a step, not
// the guide. Each case edits a guide of 1000 steps between two entries and
// counts the steps of the later entry that the earlier one does not hold.
TEST_F(History, EntriesShareTheStepsAnEditLeftAlone) {
    struct Case {
        const char* what;
        std::function<void(GuideEditor&)> edit;
        std::size_t copied;
    };
    // After the deletion the later steps are still shared although their indices shifted. The
    // duplicated and the moved step count as one copy each, though an equal step stands elsewhere
    // in the earlier entry.
    const Case cases[] = {
        {"a caption changed", [](GuideEditor& g) { g.doc.steps[500].title = "changed"; }, 1},
        {"a step deleted", [](GuideEditor& g) { (void)g.delete_step(10); }, 0},
        {"a step duplicated", [](GuideEditor& g) { g.duplicate_step(700); }, 1},
        {"the first step moved last", [](GuideEditor& g) { g.move_step(0, 999); }, 1},
        {"nothing", [](GuideEditor&) {}, 0},
    };
    GuideDoc doc = five_steps();
    const ShotRef shot = doc.steps[0].shot;
    doc.steps.clear();
    for (int i = 0; i < 1000; ++i) doc.steps.push_back(make_step(shot, "step " + std::to_string(i)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GuideEditor g(Waker(), dir / "long.html", doc);
        g.push_undo();
        c.edit(g);
        g.push_undo();
        ASSERT_GE(g.undo_stack.size(), 2u);
        // An editing method also pushes an entry of its own, so there may be three. The last two
        // still lie on either side of the edit.
        const SharedSteps& earlier = g.undo_stack[g.undo_stack.size() - 2].steps;
        const SharedSteps& later = g.undo_stack.back().steps;
        // Compares addresses, not contents, since equal but separately stored steps would save no
        // memory.
        std::set<const GuideStep*> held;
        for (const auto& step : earlier) held.insert(step.get());
        const auto copied = std::ranges::count_if(later, [&](const auto& s) { return !held.contains(s.get()); });
        EXPECT_EQ(std::size_t(copied), c.copied);
        // Shared or not, each entry holds the guide as it was.
        ASSERT_EQ(later.size(), g.doc.steps.size());
        for (std::size_t i = 0; i < later.size(); ++i) ASSERT_EQ(*later[i], g.doc.steps[i]) << i;
    }
}

TEST_F(History, RedoRestoresWhatUndoTookAndANewEditDropsIt) {
    editor.selected = 2;
    editor.move_step(0, 4);
    EXPECT_EQ(titles(editor), (std::vector<std::string>{"step 1", "step 2", "step 3", "step 4", "step 0"}));
    // The selection follows the moved step from 0 to 4, and undo returns it to the 2 it had
    // before.
    EXPECT_EQ(editor.selected, 4u);
    editor.undo();
    EXPECT_EQ(editor.doc.steps[0].title, "step 0");
    EXPECT_EQ(editor.selected, 2u);
    editor.redo();
    EXPECT_EQ(editor.doc.steps[4].title, "step 0");
    EXPECT_EQ(editor.selected, 4u);

    editor.duplicate_step(1);
    editor.undo();
    editor.undo();
    // The two undos took back the duplicate and the redone move, which makes two entries.
    ASSERT_EQ(editor.redo_stack.size(), 2u);
    editor.duplicate_step(0);
    EXPECT_TRUE(editor.redo_stack.empty());
}

TEST_F(History, MovesThatChangeNothingLeaveNoEntry) {
    editor.move_step(2, 2);
    // Index 9 lies past the five steps. The move is ignored, not cut to the last place, which
    // would have changed the order.
    editor.move_step(0, 9);
    EXPECT_TRUE(editor.undo_stack.empty());
    EXPECT_FALSE(editor.dirty);
    editor.undo();  // nothing to undo
    editor.redo();
    EXPECT_EQ(editor.doc.steps.size(), 5u);
}

TEST_F(History, ASnapshotBeyondItsStepsSelectsTheLast) {
    GuideSnapshot s = editor.snapshot();
    s.steps.resize(2);
    // Index 7 with two steps left must become 1, the last valid one.
    s.selected = 7;
    editor.restore(s);
    EXPECT_EQ(editor.selected, 1u);
    EXPECT_TRUE(editor.scroll_to_selection);
}

TEST_F(History, DuplicateSharesPictureAndEdit) {
    auto edit = std::make_shared<const StepEdit>(StepEdit{{}, solid_shot(0xff000000u)});
    auto& step = editor.doc.steps[1];
    step.edit = edit;
    editor.duplicate_step(1);
    EXPECT_EQ(editor.selected, 2u);
    EXPECT_EQ(editor.doc.steps[2].shot, editor.doc.steps[1].shot);
    // The copy points to the same edit object, which is const, while its title is its own and can
    // change alone.
    EXPECT_EQ(editor.doc.steps[2].edit, edit);
    editor.doc.steps[2].title = "copy";
    EXPECT_EQ(editor.doc.steps[1].title, "step 1");
}

TEST_F(History, EditsOfOneFieldMakeOneEntry) {
    constexpr WidgetId kCaption = 1, kNote = 2, kStyle = 3;
    for (int i = 0; i < 10; ++i) {
        // This must be taken before the change, because the entry is made from it once the field
        // already holds the new text.
        const FieldsBefore start = editor.fields_before();
        editor.doc.steps[0].title += "x";
        editor.note_text_edit(start, kCaption);
    }
    EXPECT_EQ(editor.undo_stack.size(), 1u);
    const FieldsBefore start = editor.fields_before();
    editor.doc.steps[0].note = "n";
    editor.note_text_edit(start, kNote);
    EXPECT_EQ(editor.undo_stack.size(), 2u);

    for (int i = 0; i < 30; ++i) {
        // While the flag is true the gesture goes on, so thirty values from 1 to 30 merge into a
        // single entry.
        editor.end_style_gesture(kStyle, true);
        const FieldsBefore before = editor.fields_before();
        editor.doc.style.seconds = 1.0f + float(i);
        editor.note_style_edit(before, kStyle);
    }
    EXPECT_EQ(editor.undo_stack.size(), 3u);
    editor.end_style_gesture(kStyle, false);  // the drag ended
    const FieldsBefore before = editor.fields_before();
    // The same widget id as the drag, yet a new entry, because the gesture was ended in between.
    editor.doc.style.loop = true;
    editor.note_style_edit(before, kStyle);
    EXPECT_EQ(editor.undo_stack.size(), 4u);

    editor.undo();
    EXPECT_FALSE(editor.doc.style.loop);
    editor.undo();
    // This is the value before the drag began, not the 29 before its last step: a merged entry
    // keeps the state from before its first edit.
    EXPECT_EQ(editor.doc.style.seconds, 4.0f);
    editor.undo();
    EXPECT_EQ(editor.doc.steps[0].note, "");
    editor.undo();
    EXPECT_EQ(editor.doc.steps[0].title, "step 0");
}

}  // namespace
}  // namespace kivo::guide::editor
