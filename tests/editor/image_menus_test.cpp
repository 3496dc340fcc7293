// Resizing, turning and exporting the whole picture with its marks.

#include <gtest/gtest.h>

#include <numbers>

#include "core/atomic_file.hpp"
#include "core/image_codecs.hpp"
#include "editor/model/geometry.hpp"
#include "editor/render/pixel_effects.hpp"
#include "editor/editor_fixtures.hpp"
#include "editor/image_menus.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::editor {
namespace {

using namespace testing;

// Sizes round to the nearest pixel, 3 x 0.5 = 1.5 giving 2, and never reach 0, as 1 x 0.5 gives 1.
// A width of 16000 is still allowed and 18000 is not, while a height of 40000 passes, so the two
// sides have different limits.
TEST(ResizeImage, SizesAndLimits) {
    struct Case {
        std::uint32_t w, h;
        float f;
        ResizeSize want;
    };
    const std::vector<Case> cases = {
        {1, 1, 0.5f, {1, 1, true}},           {3, 3, 0.5f, {2, 2, true}},
        {9000, 20000, 2.0f, {18000, 40000, false}}, {9000, 20000, 1.5f, {13500, 30000, true}},
        {8000, 20000, 2.0f, {16000, 40000, true}},  {640, 480, 0.75f, {480, 360, true}},
    };
    for (const Case& c : cases) {
        const ResizeSize got = resize_size(c.w, c.h, c.f);
        EXPECT_EQ(got.w, c.want.w) << c.w << "x" << c.h << " at " << c.f;
        EXPECT_EQ(got.h, c.want.h);
        EXPECT_EQ(got.allowed, c.want.allowed);
    }
}

TEST(ResizeImage, MarksStayOnTheirContentOneUndoStep) {
    Fixture f;
    Editor e = f.make(3, 3);
    e.annotations = {arrow({1, 1}, {3, 3}, 6), mark(Kind::Step{{2, 2}, 4, 20}), blur({0, 0}, {3, 3})};
    e.fit = false;
    // 3 x 0.5 = 1.5 rounds to 2, so the real scale is 2 / 3 and not the factor asked for. That gap
    // is what the checks on places and sizes below tell apart.
    EXPECT_EQ(resize_image(e, 0.5f), Notice::done("Resized to 2 × 2 px"));
    EXPECT_EQ(e.picture->width, 2u);
    EXPECT_EQ(e.undo_stack.size(), 1u);
    EXPECT_TRUE(e.base_changed);
    EXPECT_TRUE(e.fit);
    const auto* a = e.annotations[0].kind.get<Kind::Arrow>();
    // Places follow the rounded size (2 / 3), thickness the factor.
    EXPECT_NEAR(a->b.x, 2.0f, 1e-5);
    // 6 x 0.5 = 3. The step's radius and the blur's strength below take the same factor, 20 to 10
    // and 50 to 25.
    EXPECT_FLOAT_EQ(e.annotations[0].width, 3);
    EXPECT_FLOAT_EQ(e.annotations[1].kind.get<Kind::Step>()->radius, 10);
    EXPECT_FLOAT_EQ(e.annotations[2].kind.get<Kind::Blur>()->strength, 25);
    e.undo();
    EXPECT_EQ(e.picture->width, 3u);

    Editor one = f.make(1, 1);
    // The size stays 1 x 1 after rounding, yet it still counts as a resize, with a notice and a
    // history step.
    EXPECT_EQ(resize_image(one, 0.5f), Notice::done("Resized to 1 × 1 px"));
    EXPECT_EQ(one.undo_stack.size(), 1u);

    // Doubling 9000 gives a width of 18000, past the limit. The refusal returns no notice and
    // leaves no history step behind.
    Editor big = f.make(9000, 1);
    EXPECT_EQ(resize_image(big, 2.0f), std::nullopt);
    EXPECT_TRUE(big.undo_stack.empty());
}

// Pixelate blocks are measured in units of the picture's size, which has a
// floor for small pictures: without scaling the strength, a 150 % resize
// kept the blocks at their pixel size and made the text under them readable.
// The run length of one colour along a row of the redacted area is the
// block's size.
std::uint32_t longest_run(const RgbaImage& picture, std::uint32_t y, std::uint32_t x0, std::uint32_t x1) {
    // Each pixel is compared with its left neighbour: colours A A B B B give runs of 1, 2, 1, 2,
    // 3, so the answer is 3. An empty range gives 0.
    std::uint32_t best = 0, run = 0;
    for (std::uint32_t x = x0; x < x1; ++x) {
        // The test x > x0 must come first. It stops the first pixel from reading x - 1, which
        // would wrap around for x = 0 since x is unsigned.
        run = x > x0 && std::equal(picture.at(x, y), picture.at(x, y) + 4, picture.at(x - 1, y)) ? run + 1 : 1;
        best = std::max(best, run);
    }
    return best;
}

TEST(ResizeImage, PixelateAfterResizeHidesAsMuch) {
    struct Case {
        std::uint32_t w, h;
        float f, strength;
    };
    // Small pictures (scale at its floor), a large one (scale follows the
    // size), one crossing the floor, and strengths at and past the slider's end.
    const Case cases[] = {{600, 400, 1.5f, 50}, {600, 400, 2.0f, 100}, {600, 400, 0.5f, 50},
                          {1920, 1080, 1.5f, 50}, {800, 300, 2.0f, 30}};
    Fixture f;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " at " << c.f << ", strength " << c.strength);
        Editor e = f.make(c.w, c.h);
        // The blur covers the whole picture, so row 0 can be measured from edge to edge.
        auto m = blur({0, 0}, {float(c.w), float(c.h)});
        // Replaces the strength of 50 that the blur helper sets.
        m.kind.get<Kind::Blur>()->strength = c.strength;
        e.annotations = {m};
        const std::uint32_t before = longest_run(render::apply_pixel_effects(*e.picture, e.annotations), 0, 0, c.w);
        resize_image(e, c.f);
        const RgbaImage after = render::apply_pixel_effects(*e.picture, e.annotations);
        const std::uint32_t got = longest_run(after, 0, 0, after.width);
        // Blocks must grow or shrink with the picture. One pixel of slack allows for rounding to
        // whole blocks.
        EXPECT_NEAR(float(got), float(before) * c.f, 1.0f);
    }
}

TEST(ResizeImage, KeepsAFlatColourFlat) {
    Fixture f;
    // Resampling must not shift a colour that is the same everywhere, not even at the edges. 40 x
    // 1.5 = 60 and 30 x 1.5 = 45.
    Editor e = f.make(solid(40, 30, {10, 200, 30, 255}));
    resize_image(e, 1.5f);
    EXPECT_EQ(e.picture->width, 60u);
    EXPECT_EQ(*e.picture, solid(60, 45, {10, 200, 30, 255}));
}

TEST(RotateImage, FourRightTurnsRestorePixelsAndMarks) {
    Fixture f;
    Editor e = f.make(200, 100);
    auto text = mark(Kind::Text{{20, 30}, "hi", 20, false});
    e.annotations = {rect({10, 20}, {110, 60}), text, mark(Kind::Stamp{{50, 50}, 20, model::StampShape::Star})};
    const RgbaImage before = *e.picture;
    const auto marks = e.annotations;
    rotate_image(e, true);
    EXPECT_EQ(e.picture->width, 100u);
    EXPECT_EQ(e.picture->height, 200u);
    const auto* r = e.annotations[0].kind.get<Kind::Rect>();
    // A right turn sends the point (x, y) to (height - y, x). With a height of 100, (10, 20) goes
    // to (80, 10) and (110, 60) to (40, 110). The corners are not sorted again, so a now lies to
    // the right of b.
    EXPECT_EQ(r->a, (P{80, 10}));
    EXPECT_EQ(r->b, (P{40, 110}));
    EXPECT_NEAR(e.annotations[1].rotation, std::numbers::pi_v<float> / 2, 1e-6);
    // Pixels use height - 1 - y, one less than points, because a pixel is named by its top left
    // corner: (0, 0) goes to (99, 0).
    EXPECT_EQ(e.picture->at(99, 0)[0], before.at(0, 0)[0]);
    for (int i = 0; i < 3; ++i) rotate_image(e, true);
    EXPECT_EQ(*e.picture, before);
    // Marks are compared by their bounds with a small tolerance, since turning works in floats,
    // while the pixels above must match exactly.
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const auto b0 = model::bounds(marks[i]), b1 = model::bounds(e.annotations[i]);
        EXPECT_NEAR(b0.min_x, b1.min_x, 1e-3);
        EXPECT_NEAR(b0.max_y, b1.max_y, 1e-3);
        // Four turns must wrap back to 0 and not add up to a full circle.
        EXPECT_NEAR(e.annotations[i].rotation, 0.0f, 1e-5);
    }
    EXPECT_EQ(e.undo_stack.size(), 4u);
    // Left from -pi/2 is pi, not -pi.
    e.annotations[1].rotation = -std::numbers::pi_v<float> / 2;
    rotate_image(e, false);
    EXPECT_NEAR(e.annotations[1].rotation, std::numbers::pi_v<float>, 1e-6);
}

// Every pixel lands where a quarter turn puts it, for odd and even sizes,
// single rows and columns, and pictures large enough to be turned in bands.
TEST(RotateImage, MovesEveryPixelExactlyForEverySize) {
    // 1283 x 901 is 1,155,983 pixels, which still fits in the three colour bytes used below, so no
    // two pixels of a picture look alike.
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{1, 1}, {1, 7}, {7, 1}, {2, 3}, {5, 4},
                                                             {33, 17}, {1, 1500}, {1500, 1}, {1283, 901}};
    Fixture f;
    for (const auto& [w, h] : sizes) {
        RgbaImage picture = RgbaImage::filled(w, h);
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                // The low three bytes of the pixel's index become its colour, so a pixel that
                // lands in the wrong place shows up as a mismatch.
                const std::uint32_t v = y * w + x;  // each pixel its own value
                const std::uint8_t bytes[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), 255};
                std::copy_n(bytes, 4, picture.at(x, y));
            }
        for (const bool clockwise : {true, false}) {
            SCOPED_TRACE(::testing::Message() << w << "x" << h << (clockwise ? " right" : " left"));
            Editor e = f.make(picture);
            rotate_image(e, clockwise);
            ASSERT_EQ(e.picture->width, h);
            ASSERT_EQ(e.picture->height, w);
            // Mismatches are counted and checked once, so a broken turn reports one failure and
            // not one for each pixel.
            int wrong = 0;
            for (std::uint32_t y = 0; y < h; ++y)
                for (std::uint32_t x = 0; x < w; ++x) {
                    // Where pixel (x, y) must be after the turn. In a 2 x 3 picture, (0, 0) goes
                    // to (2, 0) on a right turn and to (0, 1) on a left one.
                    const std::uint8_t* to = clockwise ? e.picture->at(h - 1 - y, x) : e.picture->at(y, w - 1 - x);
                    wrong += !std::equal(to, to + 4, picture.at(x, y));
                }
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST(ExportImage, SuggestedNamesAndExtensions) {
    // Only the last extension is replaced. A leading dot starts a name and not an extension, so
    // .hidden keeps its name whole, and a path without a file name falls back to "capture".
    EXPECT_EQ(suggested_export_name("/shots/team.notes.final.png", "jpg"), "team.notes.final.jpg");
    EXPECT_EQ(suggested_export_name("/shots/.hidden", "png"), ".hidden.png");
    EXPECT_EQ(suggested_export_name("/", "pdf"), "capture.pdf");
    EXPECT_EQ(with_extension_if_missing("/out/copy", "webp"), "/out/copy.webp");
    // An extension that is already there stays, even if it differs from the chosen format. The
    // name ".." has none, so ".png" is simply added to it.
    EXPECT_EQ(with_extension_if_missing("/out/copy.png", "webp"), "/out/copy.png");
    EXPECT_EQ(with_extension_if_missing("/out/..", "png"), "/out/...png");
}

TEST(ExportImage, WritesTheFinishedPictureAndLeavesTheEditorAlone) {
    test_support::TempDir dir;
    Fixture f;
    Editor e = f.make(solid(20, 10, {0, 0, 255, 255}));
    e.annotations = {rect({2, 2}, {8, 8})};
    const auto path = dir.path() / "copy.png";
    // The notice gives the file name without its directory.
    EXPECT_EQ(export_notice(e, path), Notice::done("Exported copy.png"));
    const auto bytes = read_file(path);
    ASSERT_TRUE(bytes);
    // The span only views the bytes, so they must stay alive until decoding is done.
    const auto read = decode_image(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->width, 20u);
    // Exporting is not saving: the editor keeps its own path and is not marked dirty.
    EXPECT_EQ(e.path, "/nonexistent/shot.png");
    EXPECT_FALSE(e.dirty);
    // Only the file: no temporary left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    // The directory "missing" was not created, so the write fails, and the failure must come back
    // as a notice.
    const Notice failed = export_notice(e, dir.path() / "missing" / "x.png");
    EXPECT_TRUE(failed.text.starts_with("Export failed: ")) << failed.text;
    EXPECT_TRUE(failed.failure());
}

}  // namespace
}  // namespace kivo::editor
