/*
 * Runs the guide editor's picture editing from opening a step's shot to keeping or cancelling the
 * result, and checks what reaches the document, the undo stack and the dirty flag. Each test
 * builds a two-step guide, opens a session on one step, and where it needs a change makes it
 * directly on the nested editor and follows it with touch(). The session then ends through
 * finish_picture_edit or save_now.
 */
#include <gtest/gtest.h>

#include "editor/editor_fixtures.hpp"
#include "guide/editor/guide_editor.hpp"
#include "guide/guide_fixtures.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::guide::editor {
namespace {

using guide::test::make_step;
using guide::test::solid_shot;
using ::kivo::editor::testing::FakeClipboard;
using ::kivo::editor::testing::rect;

class PictureEditing : public ::testing::Test {
protected:
    GuideEditor make_editor() {
        GuideDoc doc;
        doc.title = "Pictures";
        doc.steps.push_back(make_step(solid_shot(0xff0000ffu), "one"));
        doc.steps.push_back(make_step(solid_shot(0xff00ff00u), "two"));
        return GuideEditor(Waker(), dir / "g.html", std::move(doc));
    }
    ::kivo::editor::Editor& open(GuideEditor& e, std::size_t step) {
        EXPECT_TRUE(e.start_picture_edit(step, clipboard));
        // The reference reaches into picture_edit, which finishing empties, so each session needs
        // a fresh one.
        return *e.picture_edit->editor;
    }

    test_support::TempDir dir;
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
};

TEST_F(PictureEditing, NothingChangedKeepsTheStep) {
    GuideEditor e = make_editor();
    const ShotRef before = e.doc.steps[0].shot;
    open(e, 0);
    ASSERT_TRUE(e.finish_picture_edit(true));
    EXPECT_FALSE(e.picture_edit);
    EXPECT_EQ(e.doc.steps[0].shot, before);
    EXPECT_TRUE(e.undo_stack.empty());
    EXPECT_FALSE(e.dirty);
}

TEST_F(PictureEditing, MarksBecomeTheStepsEditAndCanBeTakenOffAgain) {
    GuideEditor e = make_editor();
    const ShotRef original = e.doc.steps[1].shot;
    e.duplicate_step(1);  // the copy shares the picture
    // Drops whatever the duplication recorded, so the single undo entry expected below belongs to
    // the picture edit alone.
    e.undo_stack.clear();
    auto& ed = open(e, 2);
    ed.annotations.push_back(rect({4, 4}, {30, 30}));
    ed.touch();
    ASSERT_TRUE(e.finish_picture_edit(true));
    ASSERT_TRUE(e.doc.steps[2].edit);
    EXPECT_EQ(e.doc.steps[2].edit->original, original);
    EXPECT_EQ(e.doc.steps[2].edit->project.annotations.size(), 1u);
    EXPECT_NE(e.doc.steps[2].shot, original);
    EXPECT_EQ(e.doc.steps[1].shot, original) << "only the copy changed";
    EXPECT_EQ(e.undo_stack.size(), 1u);
    EXPECT_TRUE(e.dirty);

    // Opened again on the original with its marks; all marks gone, the step is plain again.
    auto& again = open(e, 2);
    EXPECT_EQ(again.annotations.size(), 1u);
    again.annotations.clear();
    again.touch();
    ASSERT_TRUE(e.finish_picture_edit(true));
    EXPECT_EQ(e.doc.steps[2].shot, original);
    EXPECT_FALSE(e.doc.steps[2].edit);
}

TEST_F(PictureEditing, ACroppedPictureWithoutMarksHasNoEdit) {
    GuideEditor e = make_editor();
    auto& ed = open(e, 0);
    // A smaller picture without annotations: the step takes it as its new shot, and with no marks
    // to reopen it holds no edit.
    ed.install_picture(RgbaImage::filled(20, 10, 0xff0000ffu));
    ed.touch();
    ASSERT_TRUE(e.finish_picture_edit(true));
    EXPECT_EQ(e.doc.steps[0].shot->width, 20u);
    EXPECT_FALSE(e.doc.steps[0].edit);
}

TEST_F(PictureEditing, CancelOrAVanishedStepChangesNothing) {
    GuideEditor e = make_editor();
    const ShotRef before = e.doc.steps[1].shot;
    auto& ed = open(e, 1);
    ed.annotations.push_back(rect({4, 4}, {30, 30}));
    ed.touch();
    // False cancels, and the call still returns true: the mark is thrown away and the step keeps
    // its shot.
    ASSERT_TRUE(e.finish_picture_edit(false));
    EXPECT_EQ(e.doc.steps[1].shot, before);

    auto& gone = open(e, 1);
    gone.annotations.push_back(rect({4, 4}, {30, 30}));
    gone.touch();
    // The session was opened on index 1, which is now past the end of the one-step list, so
    // finishing has nowhere to put the picture and must record no undo entry.
    e.doc.steps.pop_back();
    ASSERT_TRUE(e.finish_picture_edit(true));
    EXPECT_TRUE(e.undo_stack.empty());
}

TEST_F(PictureEditing, SaveNowKeepsThePictureFirst) {
    GuideEditor e = make_editor();
    auto& ed = open(e, 0);
    ed.annotations.push_back(rect({4, 4}, {30, 30}));
    ed.touch();
    // The session is still open here. save_now ends it as kept before writing, so the mark is part
    // of the save and the guide is clean afterwards.
    ASSERT_TRUE(e.save_now());
    EXPECT_FALSE(e.picture_edit);
    EXPECT_TRUE(e.doc.steps[0].edit);
    EXPECT_FALSE(e.dirty);
}

}  // namespace
}  // namespace kivo::guide::editor
