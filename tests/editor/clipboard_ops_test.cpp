/*
 * Exercises copying, pasting, lifting, cutting and deleting on an Editor whose clipboard lives in
 * memory. The tests set the editor's fields directly, run an operation, then read back the notice,
 * marks, pixels and history. Copying a mark takes two calls: copy_selection starts it, and
 * finish_element_copy comes before the clipboard or the copy's fingerprint is read, because the
 * put may run on a worker. The fixture's clipboard is shared with the editors it makes, so a test
 * can refuse puts or play another program by changing it between calls.
 */
#include <gtest/gtest.h>

#include "editor/model/geometry.hpp"
#include "editor/render/render_picture.hpp"
#include "editor_fixtures.hpp"

namespace kivo::editor {
namespace {

using namespace testing;

// The mark must already be an image, since the result of get is dereferenced unchecked. The
// reference is good only while the mark stays in place, so don't use it after the annotations
// vector changes.
const Kind::Image& image_of(const Annotation& a) { return *a.kind.get<Kind::Image>(); }

TEST(ClipboardOps, CopyingThePictureIncludesBorderAndShadow) {
    Fixture f;
    Editor e = f.make(gradient(40, 30));
    // A border of 5 with the shadow on makes the full look differ from the bare picture, so a copy
    // that skipped the effects would fail the comparison below.
    e.effects = {5.0f, {0, 0, 255, 255}, true};
    e.annotations = {arrow({1, 1}, {20, 20})};
    EXPECT_EQ(e.copy_picture(), Notice::done("Image copied to clipboard"));
    EXPECT_EQ(*f.clipboard->bitmap, render::render_picture(*e.picture, e.annotations, e.effects));
    // The fake's put now fails with "the clipboard is busy", and that reason has to reach the
    // notice after "Copy failed: ".
    f.clipboard->refuse = true;
    EXPECT_EQ(e.copy_picture(), Notice::failed("Copy failed: the clipboard is busy"));
}

TEST(ClipboardOps, CopiedArrowIsItsOwnTransparentPicture) {
    Fixture f;
    Editor e = f.make(gradient(100, 100));
    e.annotations = {arrow({20, 30}, {60, 30}, 4)};
    EXPECT_EQ(e.copy_selection(0), Notice::done("Element copied — paste to duplicate it"));
    e.finish_element_copy();
    const RgbaImage& copy = *f.clipboard->bitmap;
    // 40 x 0 grown by 4 x 2.2 + 5 = 13.8 on every side: floor(6.2) .. ceil(73.8), floor(16.2) .. ceil(43.8).
    EXPECT_EQ(copy.width, 74u - 6u);
    EXPECT_EQ(copy.height, 44u - 16u);
    EXPECT_EQ(px(copy, 0, 0)[3], 0);
    // The copy starts at (6, 16) of the picture, so its pixel (30, 14) is the picture's (36, 30),
    // on the shaft that runs from x = 20 to x = 60 at y = 30.
    EXPECT_EQ(px(copy, 30, 14)[3], 255) << "the shaft";
    // The copy remembers the fingerprint of what it put, which lets a later paste tell whether the
    // clipboard still holds that picture.
    EXPECT_EQ(e.copied->fingerprint, picture_fingerprint(copy));
}

TEST(ClipboardOps, PastingACopiedMarkStepsDownAndRight) {
    Fixture f;
    Editor e = f.make(gradient(100, 100));
    e.annotations = {rect({10, 10}, {30, 30})};
    e.copy_selection(0);
    e.finish_element_copy();
    // Starting from a tool other than Select makes the switch to Select after pasting visible.
    e.tool = Tool::Highlight;
    EXPECT_FALSE(e.paste_element()) << "a copy that put its picture on the clipboard pasted without a read";
    // The refused paste must keep the copy, or the pastes with a fingerprint below would have
    // nothing to place.
    ASSERT_TRUE(e.copied);
    ASSERT_TRUE(e.paste_element(f.clipboard->fingerprint()));
    ASSERT_TRUE(e.paste_element(f.clipboard->fingerprint()));
    ASSERT_EQ(e.annotations.size(), 3u);
    // Each paste steps 16 on from the one before, not from the original: 10 + 16 = 26, then 26 +
    // 16 = 42.
    EXPECT_EQ(e.annotations[1].kind.get<Kind::Rect>()->a, (P{26, 26}));
    EXPECT_EQ(e.annotations[2].kind.get<Kind::Rect>()->a, (P{42, 42}));
    EXPECT_EQ(e.selected, 2u);
    EXPECT_EQ(e.tool, Tool::Select);
    // Each paste is its own history step, so the undo below takes back just the second one.
    EXPECT_EQ(e.undo_stack.size(), 2u);
    e.undo();
    EXPECT_EQ(e.annotations.size(), 2u);
}

TEST(ClipboardOps, ACopyForgottenWhenTheClipboardChanged) {
    Fixture f;
    Editor e = f.make(gradient(100, 100));
    e.annotations = {rect({10, 10}, {30, 30})};
    e.copy_selection(0);
    e.finish_element_copy();
    // Text leaves the fake without a bitmap, so its fingerprint is empty and no longer matches the
    // one the copy stored.
    f.clipboard->take_text();
    EXPECT_FALSE(e.paste_element(f.clipboard->fingerprint()));
    EXPECT_FALSE(e.copied);

    // A mark copied while the clipboard refused it pastes while the clipboard
    // has not changed hands, and is forgotten once it has.
    f.clipboard->refuse = true;
    e.copy_selection(0);
    e.finish_element_copy();
    // A refused put leaves no fingerprint to compare, so whether this copy may be pasted rests on
    // the clipboard's change count instead.
    EXPECT_FALSE(e.copied->fingerprint);
    EXPECT_TRUE(e.paste_element());
    f.clipboard->other_program_copies(RgbaImage::filled(3, 3));
    EXPECT_FALSE(e.paste_element());
    EXPECT_FALSE(e.copied);
}

// A mark whose picture is not made (an effect wholly outside the picture, a
// mark past the largest picture) leaves the clipboard as it was, unread: it
// pastes at once while nobody has copied since, and once another program
// has, the copy is forgotten and the clipboard's own content is pasted.
TEST(ClipboardOps, AMarkWithoutAPictureLeavesTheClipboardAsItWas) {
    struct Case {
        const char* name;
        Annotation mark;
    };
    // The blur starts at x = 150, beyond the 100 pixel wide picture. The line does cross the
    // picture but is 20,000 long.
    const Case cases[] = {
        {"a blur wholly outside the picture", blur({150, 20}, {190, 60})},
        {"a line longer than the largest picture", mark(Kind::Line{{-10000, 50}, {10000, 50}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // The foreign picture goes in before the editor copies, so the copy must take it as its
        // starting point and not as a later change.
        f.clipboard->other_program_copies(RgbaImage::filled(8, 8));
        Editor e = f.make(gradient(100, 100));
        e.annotations = {c.mark};
        EXPECT_EQ(e.copy_selection(0), Notice::done("Element copied — paste to duplicate it"));
        e.finish_element_copy();
        EXPECT_EQ(f.clipboard->puts, 0);
        EXPECT_EQ(f.clipboard->bitmap->width, 8u) << "the other program's picture stays";
        ASSERT_TRUE(e.copied);
        EXPECT_FALSE(e.copied->fingerprint);

        ASSERT_TRUE(e.paste_element()) << "the clipboard has not changed hands";
        ASSERT_EQ(e.annotations.size(), 2u);
        // Comparing bounds works for both kinds of mark, and shows the same step of 16 as a paste
        // that goes by fingerprint.
        EXPECT_EQ(model::bounds(e.annotations[1]).min_x, model::bounds(c.mark).min_x + 16.0f);

        f.clipboard->other_program_copies(RgbaImage::filled(5, 5));
        EXPECT_FALSE(e.paste_element());
        EXPECT_FALSE(e.copied) << "the copy outlived another program's copy";
        EXPECT_EQ(e.annotations.size(), 2u);
    }
}

TEST(ClipboardOps, PastedPicturesAreLaidOut) {
    Fixture f;
    Editor big = f.make(RgbaImage::filled(1000, 800));
    // One factor of 0.2 on both sides keeps the shape, 800 x 600, and the result is centred: (1000
    // - 800) / 2 = 100 and (800 - 600) / 2 = 100.
    big.paste_images({RgbaImage::filled(4000, 3000)});
    const auto& shot = image_of(big.annotations[0]);
    EXPECT_EQ(shot.w, 800.0f);
    EXPECT_EQ(shot.h, 600.0f);
    EXPECT_EQ(shot.pos, (P{100, 100}));

    Editor small = f.make(RgbaImage::filled(500, 500));
    small.tool = Tool::Pen;
    small.paste_images({RgbaImage::filled(10, 10), RgbaImage{0, 5, {}}, RgbaImage::filled(10, 10),
                        RgbaImage::filled(10, 10)});
    ASSERT_EQ(small.annotations.size(), 3u) << "the empty picture is left out";
    // The first picture is centred at (500 - 10) / 2 = 245 and the next ones step by 20. Had the
    // empty picture used up a step, the second mark would be at 285.
    EXPECT_EQ(image_of(small.annotations[0]).pos, (P{245, 245}));
    EXPECT_EQ(image_of(small.annotations[1]).pos, (P{265, 265}));
    EXPECT_EQ(image_of(small.annotations[2]).pos, (P{285, 285}));
    EXPECT_EQ(small.selected, 2u);
    EXPECT_EQ(small.tool, Tool::Select);
    // The whole batch is one history step, however many pictures it holds.
    EXPECT_EQ(small.undo_stack.size(), 1u);
    EXPECT_EQ(paste_notice(2), "2 images pasted — drag to move, pull a corner to resize");
    EXPECT_EQ(paste_notice(1), "Image pasted — drag to move, pull the corner to resize");
}

TEST(ClipboardOps, TheHoleOfALiftedArea) {
    const RgbaImage white = solid(60, 60, {255, 255, 255, 255});
    const RgbaImage photo = gradient(60, 60);
    struct Case {
        const char* name;
        // A reference, so the pictures above must outlive the cases.
        const RgbaImage& picture;
        bool auto_fill;
        // What is left where the piece was: the surrounding colour when filling is on and the
        // surroundings are plain, as with white, and transparent for the gradient or with filling
        // off.
        Rgba hole;
    };
    for (const Case& c : {Case{"white", white, true, {255, 255, 255, 255}}, Case{"photo", photo, true, {0, 0, 0, 0}},
                          Case{"transparent", white, false, {0, 0, 0, 0}}}) {
        Fixture f;
        Editor e = f.make(c.picture);
        e.auto_fill = c.auto_fill;
        e.area = {P{10, 10}, P{30, 40}};
        // False takes the piece out of the picture; true would duplicate it and leave the pixels.
        ASSERT_TRUE(e.pick_up_area(false)) << c.name;
        EXPECT_EQ(px(*e.picture, 20, 20), c.hole) << c.name;
        // The area starts at 10, so (9, 9) is the nearest diagonal neighbour outside it and must
        // keep its pixel.
        EXPECT_EQ(px(*e.picture, 9, 9), px(c.picture, 9, 9)) << c.name;
        const auto& piece = image_of(e.annotations.back());
        EXPECT_EQ(piece.pos, (P{10, 10}));
        RgbaImage expected{20, 30, {}};
        // The far edges are exclusive: columns 10 to 29 and rows 10 to 39 give the 20 x 30 piece.
        for (std::uint32_t y = 10; y < 40; ++y)
            for (std::uint32_t x = 10; x < 30; ++x) expected.pixels.insert(expected.pixels.end(), c.picture.at(x, y), c.picture.at(x, y) + 4);
        EXPECT_EQ(*piece.img, expected) << c.name;
        EXPECT_EQ(e.selected, e.annotations.size() - 1);
    }
}

TEST(ClipboardOps, LiftingTakesMarksInsideAndBakesCoveringPictures) {
    Fixture f;
    Editor e = f.make(solid(100, 100, {255, 255, 255, 255}));
    // The image spans 10 to 90 and so covers the area, the text starts inside it, and the blur
    // covers the whole picture. The three meet different fates below.
    e.annotations = {image_mark(solid(80, 80, {0, 200, 0, 255}), {10, 10}),
                     mark(Kind::Text{{30, 30}, "hi", 12.0f, false}), blur({0, 0}, {100, 100})};
    e.area = {P{25, 25}, P{70, 70}};
    const auto lifted = e.lift_area(*e.area_rect());
    // The pasted picture under the area went into the base; the text inside went with the piece.
    ASSERT_EQ(e.annotations.size(), 1u);
    EXPECT_EQ(e.annotations[0].kind.tag(), Kind::Tag::Blur) << "an effect covering the area stays";
    // This pixel is under the image but outside the area, so green here means the image was baked
    // whole and not just where the area cuts it.
    EXPECT_EQ(px(*e.picture, 15, 15), (Rgba{0, 200, 0, 255})) << "baked";
    // One mark stays, at index 0, so index 1 is the place just above it.
    EXPECT_EQ(lifted.index, 1u);
    EXPECT_EQ(lifted.piece.width, 45u);
    EXPECT_TRUE(e.base_changed);
}

TEST(ClipboardOps, CutCopyAndDeleteAnArea) {
    Fixture f;
    Editor e = f.make(solid(50, 50, {255, 255, 255, 255}));
    e.annotations = {rect({12, 12}, {18, 18})};
    // The lower edge at 60 is clipped to the picture's height of 50, which leaves 40 rows.
    e.area = {P{10, 10}, P{11, 60}};
    EXPECT_FALSE(e.copy_area()) << "1 x 40 is no area";
    EXPECT_FALSE(e.cut_area());

    e.area = {P{10, 10}, P{20, 20}};
    EXPECT_EQ(e.copy_area(), Notice::done("Area copied to clipboard"));
    EXPECT_EQ(f.clipboard->bitmap->width, 10u);
    EXPECT_EQ(e.cut_area(), Notice::done("Area cut — paste to place it"));
    EXPECT_TRUE(e.annotations.empty());

    // Brings the cut mark back, so that deleting the same area has something to remove. It also
    // empties the history again, which is why one step is expected at the end.
    e.undo();
    e.area = {P{10, 10}, P{20, 20}};
    e.delete_area();
    EXPECT_TRUE(e.annotations.empty());
    EXPECT_EQ(e.undo_stack.size(), 1u);
}

TEST(ClipboardOps, ARefusedCutLeavesTheHistoryAsItWas) {
    Fixture f;
    Editor e = f.make(gradient(50, 50));
    e.push_undo();
    e.annotations = {rect({12, 12}, {18, 18})};
    e.push_undo();
    e.annotations.push_back(arrow({1, 1}, {40, 40}));
    e.undo();  // one redo step to keep
    const auto before_picture = e.picture;
    const auto before_marks = e.annotations;
    f.clipboard->refuse = true;
    e.area = {P{10, 10}, P{20, 20}};
    EXPECT_EQ(e.cut_area(), Notice::failed("Cut failed: the clipboard is busy"));
    // This compares shared pointers, so the editor must hold the very same picture object, not an
    // equal one.
    EXPECT_EQ(e.picture, before_picture);
    EXPECT_EQ(e.annotations, before_marks);
    EXPECT_EQ(e.undo_stack.size(), 1u);
    ASSERT_EQ(e.redo_stack.size(), 1u);
    e.redo();
    // The redo step holds the rectangle and the arrow. A refused cut that had pushed a step would
    // have lost it.
    EXPECT_EQ(e.annotations.size(), 2u) << "the old redo step, not the cut";
}

TEST(ClipboardOps, FillAreaSeesTheEffectsBelow) {
    Fixture f;
    RgbaImage two = solid(40, 20, {255, 255, 255, 255});
    // Clearing the red byte turns column 20 cyan from top to bottom, so the white is split in two.
    for (std::uint32_t y = 0; y < 20; ++y) two.at(20, y)[0] = 0;  // a wall at x = 20
    Editor e = f.make(two);
    // From (5, 5) the free space runs from the left edge to the wall, columns 0 to 19, so its
    // exclusive right edge is 20.
    EXPECT_EQ(e.fill_area_at(0, {5, 5}, 10.0f), (std::array<P, 2>{P{0, 0}, P{20, 20}}));
    EXPECT_FALSE(e.fill_area_at(0, {-5, 5}, 10.0f));
}

}  // namespace
}  // namespace kivo::editor
