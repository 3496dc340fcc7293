/*
 * Checks that edits can be undone and redone exactly, and that history stays within its limits. A
 * snapshot is taken by push_undo before a change, so code that edits the marks directly calls it
 * first, while operations such as remove_mark or paste_images do it themselves. The tests also
 * cover commit_edit, which drops marks too small to keep and grows the picture for marks that
 * reach past its edge, together with erasing and flattening. The flags base_changed, effects_stale
 * and fit are reset by hand before a step, to see whether that step sets them again.
 */
#include <gtest/gtest.h>

#include <functional>

#include "editor/model/geometry.hpp"
#include "editor/render/render_picture.hpp"
#include "editor_fixtures.hpp"
#include "test_support/log_capture.hpp"

namespace kivo::editor {
namespace {

using namespace testing;

// What one undo has to bring back. The picture is held by value, so equality compares pixels and
// not which picture object the editor holds.
struct State {
    std::vector<Annotation> annotations;
    RgbaImage picture;
    model::Effects effects;
    std::uint32_t next_step;
    bool operator==(const State&) const = default;
};
State state_of(const Editor& e) { return {e.annotations, *e.picture, e.effects, e.next_step}; }

// Marks of four kinds at fixed indices that the tests rely on: 0 rectangle, 1 blur, 2 arrow, 3
// step.
Editor with_marks(Fixture& f) {
    Editor e = f.make(gradient(120, 90));
    e.annotations = {rect({10, 10}, {40, 30}), blur({50, 10}, {80, 40}), arrow({20, 60}, {70, 80}),
                     mark(Kind::Step{{100, 20}, 1, 8.0f})};
    e.next_step = 2;
    return e;
}

TEST(History, UndoAndRedoRoundTrips) {
    struct Op {
        const char* name;
        std::function<void(Editor&)> apply;
    };
    // Each entry must change the State and take exactly one history step, or the round trip below
    // fails.
    const std::vector<Op> ops = {
        {"add a mark", [](Editor& e) {
             // The snapshot stores the state as it is now, so it has to come before the change.
             e.push_undo();
             e.annotations.push_back(arrow({1, 1}, {30, 30}));
         }},
        {"recolour", [](Editor& e) {
             e.selected = 1;
             e.set_color({0, 0, 200, 255}, true);
         }},
        {"delete a mark", [](Editor& e) { e.remove_mark(0); }},
        {"flatten all", [](Editor& e) { e.flatten_through(e.annotations.size() - 1); }},
        {"delete an area", [](Editor& e) {
             // The area holds the whole rectangle mark, so both the mark and the pixels under it
             // change.
             e.area = {P{5, 5}, P{45, 35}};
             e.delete_area();
         }},
        {"duplicate an area", [](Editor& e) {
             e.area = {P{5, 5}, P{45, 35}};
             e.pick_up_area(true);
         }},
        {"paste pictures", [](Editor& e) { e.paste_images({gradient(10, 10), gradient(20, 5)}); }},
        {"erase", [](Editor& e) { e.erase_at({25, 20}); }},
        {"grow", [](Editor& e) {
             // The tip at x = -20 lies left of the picture, so commit_edit has to grow it.
             // commit_edit takes no snapshot of its own, so this push covers both the mark and the
             // growth.
             e.push_undo();
             e.annotations.push_back(arrow({60, 40}, {-20, 40}));
             e.editing = e.annotations.size() - 1;
             e.commit_edit();
         }},
        {"border", [](Editor& e) {
             e.push_undo();
             e.effects.border_width = 6;
             e.effects.shadow = true;
             e.next_step = 9;
         }},
    };
    for (const Op& op : ops) {
        Fixture f;
        Editor e = with_marks(f);
        const State before = state_of(e);
        op.apply(e);
        const State after = state_of(e);
        // An operation that did nothing would pass the checks below without testing them.
        ASSERT_NE(before, after) << op.name;
        e.undo();
        EXPECT_EQ(state_of(e), before) << op.name;
        EXPECT_TRUE(e.dirty) << op.name;
        EXPECT_FALSE(e.selected || e.editing || e.area) << op.name;
        e.redo();
        EXPECT_EQ(state_of(e), after) << op.name;
        e.undo();
        EXPECT_EQ(state_of(e), before) << op.name;
        // With the stack empty, undo must leave the state as it is.
        e.undo();  // nothing left
        EXPECT_EQ(state_of(e), before) << op.name;
    }
}

TEST(History, RestoringRebuildsTexturesOnlyWhenPixelsChange) {
    Fixture f;
    Editor e = with_marks(f);
    e.selected = 1;
    e.set_color({0, 0, 200, 255}, true);
    // Cleared by hand, so if it is set afterwards the undo did it.
    e.effects_stale = false;
    e.undo();
    EXPECT_TRUE(e.effects_stale) << "a blur changed";

    e.effects_stale = false;
    e.fit = false;
    e.push_undo();
    // Moving an arrow changes neither the base picture nor an effect, so undoing it needs no
    // rebuild and keeps the view as it is.
    model::translate(e.annotations[2], 5, 5);
    e.undo();
    EXPECT_FALSE(e.effects_stale) << "an arrow moved";
    EXPECT_FALSE(e.fit);

    e.base_changed = false;
    e.push_undo();
    e.annotations.push_back(arrow({10, 10}, {-30, 10}));
    e.editing = e.annotations.size() - 1;
    e.commit_edit();
    const auto grown = e.picture->width;
    e.fit = false;
    e.undo();
    EXPECT_LT(e.picture->width, grown);
    // The picture's size changed back, so everything drawn from it is rebuilt and the view fits
    // again.
    EXPECT_TRUE(e.fit && e.base_changed && e.effects_stale);
}

TEST(History, CommitKeepsOrDropsTheMark) {
    struct Case {
        const char* name;
        Annotation mark;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"blank text", mark(Kind::Text{{5, 5}, " \n\t\u3000", 20.0f, false}), false},
        {"text", mark(Kind::Text{{5, 5}, " a ", 20.0f, false}), true},
        {"step", mark(Kind::Step{{5, 5}, 1, 0.0f}), true},
        {"stamp", mark(Kind::Stamp{{5, 5}, 0.0f, model::StampShape::Check}), true},
        {"empty pen", mark(Kind::Pen{{}}), false},
        {"one-point pen", mark(Kind::Pen{{{5, 5}}}), true},
        {"2 x 2 rectangle", rect({5, 5}, {7, 7}), false},
        {"3 x 1 line", mark(Kind::Line{{5, 5}, {8, 6}}), true},
    };
    for (const Case& c : cases) {
        Fixture f;
        Editor e = f.make(gradient(50, 50));
        e.annotations = {c.mark};
        e.editing = 0;
        e.selected = 0;
        e.commit_edit();
        EXPECT_FALSE(e.editing) << c.name;
        EXPECT_EQ(e.annotations.size(), c.kept ? 1u : 0u) << c.name;
        // Dropping the mark must also clear the selection, or its index would point past the end
        // of the list.
        EXPECT_EQ(e.selected.has_value(), c.kept) << c.name;
        EXPECT_TRUE(e.undo_stack.empty()) << c.name;
    }
}

TEST(History, GrowthMakesRoomForTheMark) {
    Fixture f;
    Editor e = f.make(solid(100, 50, {255, 255, 255, 255}));
    e.annotations = {rect({10, 10}, {20, 20}), arrow({50, 25}, {-10, 25}, 4)};
    e.editing = 1;
    e.base_changed = false;
    e.commit_edit();
    // The head reaches (4 * 4 + 8) * 0.55 = 13.2 beyond the tip: round(10 + 13.2) = 23.
    EXPECT_EQ(e.picture->width, 123u);
    // The head needs 13.2 above and below y = 25, so it spans 11.8 to 38.2, within the height of
    // 50.
    EXPECT_EQ(e.picture->height, 50u) << "the head stays inside vertically";
    // Growth on the left moves the existing marks with their content: 10 + 23 = 33, with y
    // unchanged.
    EXPECT_EQ(e.annotations[0].kind.get<Kind::Rect>()->a, (P{33, 10}));
    EXPECT_EQ(px(*e.picture, 0, 0), (Rgba{255, 255, 255, 255})) << "white corners grow white";
    EXPECT_TRUE(e.base_changed && e.effects_stale && e.dirty);
}

TEST(History, GrowthColourAndLimit) {
    RgbaImage mixed = solid(10, 10, {9, 9, 9, 255});
    // One corner that differs is enough to make the growth transparent; when the corners agree,
    // their colour is used with its alpha.
    mixed.at(9, 9)[0] = 1;
    EXPECT_EQ(corner_color(mixed), (model::Rgba{0, 0, 0, 0}));
    EXPECT_EQ(corner_color(solid(3, 3, {1, 2, 3, 4})), (model::Rgba{1, 2, 3, 4}));

    // The pen has width 0, so the needed width is exactly its right end: 16000 still fits and
    // 16001 does not.
    for (const float right : {16000.0f, 16001.0f}) {
        Fixture f;
        Editor e = f.make(RgbaImage::filled(100, 2));
        e.annotations = {mark(Kind::Pen{{{10, 1}, {right, 1}}}, {0, 0, 0, 255}, 0)};
        e.editing = 0;
        test_support::LogCapture log("kivo::editor");
        e.commit_edit();
        if (right == 16000.0f) {
            EXPECT_EQ(e.picture->width, 16000u);
        } else {
            // Refused growth leaves the picture as it was and logs a warning.
            EXPECT_EQ(e.picture->width, 100u);
            EXPECT_NE(log.text().find("warning kivo::editor: not growing canvas to 16001x2: over the size limit"),
                      std::string::npos);
        }
    }
}

TEST(History, AtMostAHundredSnapshots) {
    Fixture f;
    Editor e = f.make(gradient(10, 10));
    // Push number i stores next_step = i. After 101 pushes the snapshot with 1 is gone, so the
    // oldest left holds 2, and a hundred undos end there.
    for (std::uint32_t i = 1; i <= 101; ++i) {
        e.push_undo();
        e.next_step = i + 1;
    }
    ASSERT_EQ(e.undo_stack.size(), 100u);
    EXPECT_EQ(e.undo_stack.front().next_step, 2u) << "the first snapshot went";
    for (int i = 0; i < 100; ++i) e.undo();
    EXPECT_TRUE(e.undo_stack.empty());
    EXPECT_EQ(e.next_step, 2u);
    e.undo();
    EXPECT_EQ(e.next_step, 2u);
}

// Pictures whose pixels are never read: the budget counts width x height x 4.
SharedPicture huge(std::uint32_t side) { return std::make_shared<const RgbaImage>(RgbaImage{side, side, {}}); }

TEST(History, PictureBudget) {
    Fixture f;
    Editor e = f.make(RgbaImage{10000, 10000, {}});
    e.push_undo();  // holds the first 400,000,000-byte picture, which is also on screen
    e.picture = huge(10000);
    e.push_undo();  // the first picture now counts: 400 MB
    ASSERT_EQ(e.undo_stack.size(), 2u);
    e.picture = huge(10000);
    // Kept before the next push, to recognise by pointer which snapshot is at the front
    // afterwards.
    const SharedPicture second = e.undo_stack[1].picture;
    e.push_undo();  // two older pictures: 800 MB, over the budget, so the oldest snapshot goes
    ASSERT_EQ(e.undo_stack.size(), 2u);
    EXPECT_EQ(e.undo_stack[0].picture, second);

    // Snapshots that share a picture count it once.
    Editor shared = f.make(RgbaImage{10000, 10000, {}});
    shared.picture = huge(10000);
    // Five snapshots share one 400 MB picture. Counted once per snapshot they would make 2,000 MB
    // and push the older ones out.
    for (int i = 0; i < 5; ++i) shared.push_undo();
    shared.picture = huge(9000);
    shared.push_undo();
    EXPECT_EQ(shared.undo_stack.size(), 6u);
}

TEST(History, EraserTakesEveryMarkUnderThePointInOneStep) {
    Fixture f;
    Editor e = f.make(gradient(100, 100));
    e.annotations = {rect({10, 10}, {60, 60}), arrow({10, 10}, {60, 60}), mark(Kind::Line{{10, 60}, {60, 10}}),
                     rect({80, 80}, {90, 90})};
    e.zoom = 1;
    // The arrow and the line cross at (35, 35), so both go at once.
    e.erase_at({35, 35});
    EXPECT_EQ(e.annotations.size(), 2u) << "the rectangle's outline is far from its centre";
    // On the rectangle's left edge. This second touch joins the same history step, so one undo
    // brings back three marks.
    e.erase_at({10, 35});
    EXPECT_EQ(e.annotations.size(), 1u);
    EXPECT_EQ(e.undo_stack.size(), 1u);
    e.undo();
    EXPECT_EQ(e.annotations.size(), 4u);
}

TEST(History, FlattenAllLooksTheSame) {
    Fixture f;
    Editor e = with_marks(f);
    e.effects.border_width = 8;
    // Rendered with plain effects: the border set above must not be baked into the base, where it
    // would be drawn a second time.
    const RgbaImage look = render::render_picture(*e.picture, e.annotations, plain_effects());
    e.flatten_through(e.annotations.size() - 1);
    EXPECT_TRUE(e.annotations.empty());
    EXPECT_EQ(*e.picture, look);
    EXPECT_TRUE(e.base_changed && e.effects_stale);
}

TEST(History, SerializedEffectMarks) {
    // Only effect marks are written out, so a list with just an arrow gives an empty array.
    EXPECT_EQ(serialize_annotations({arrow({0, 0}, {1, 1})}), "[]");
    const std::string one = serialize_annotations({arrow({0, 0}, {1, 1}), blur({0, 0}, {5, 5})});
    EXPECT_EQ(one.front(), '[');
    EXPECT_NE(one.find("Blur"), std::string::npos);
    EXPECT_EQ(one.find("Arrow"), std::string::npos);
}

}  // namespace
}  // namespace kivo::editor
