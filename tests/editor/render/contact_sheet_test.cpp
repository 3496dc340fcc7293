// Every kind of mark on one picture: each must change its own cell. With
// KIVO_SNAPSHOT_DIR set to a folder, the sheets are written there as PNG for
// a person to look at.

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "editor/render/fixtures.hpp"
#include "editor/render/render_picture.hpp"
#include "test_support/snapshots.hpp"

namespace kivo::editor::render {
namespace {

using model::Annotation;
using model::Kind;
using model::P;
using Px = testing::Rgba;

// Marks are laid out on a grid of 4 by 4 cells, 200 pixels a side, and drawn in a single
// render_picture call. The first test then compares each cell with the bare backdrop, pixel by
// pixel; the second lays out the stamps on a smaller grid and counts pixels in the two ink
// colours. Both hand the sheet to keep_snapshot before checking, so it is there to look at even
// when a check fails.
constexpr std::uint32_t kCell = 200, kCols = 4, kRows = 4;

using testing::mark;

// A checker with soft gradients, and one plain square (cell 12) for the fill.
RgbaImage backdrop(std::uint32_t w, std::uint32_t h) {
    return testing::generated(w, h, [](std::uint32_t x, std::uint32_t y) {
        // Cell 12 is column 0 of row 3, hence the y offset of 3 * kCell. Its even colour gives the
        // fill one area to flood, where the checker would change every 10 pixels.
        if (x >= 20 && x < 180 && y >= 3 * kCell + 20 && y < 3 * kCell + 180) return Px{240, 240, 250, 255};
        const bool check = ((x / 10) + (y / 10)) % 2;
        // Both gradients add at most 199 / 4 = 49, so the channels peak at 249 and 209 and fit a
        // byte.
        return Px{std::uint8_t(check ? 230 : 190), std::uint8_t(200 + (y % kCell) / 4), std::uint8_t(160 + (x % kCell) / 4),
                  255};
    });
}

// Turns a cell number and a position inside it into picture coordinates. Cell 14 is column 2, row
// 3, so at(14, 10, 10) gives (410, 610); the whole-number division finds the row.
P at(int cell, float x, float y) { return {float(cell % kCols) * kCell + x, float(cell / kCols) * kCell + y}; }

TEST(ContactSheet, EveryKindChangesItsCell) {
    const model::Rgba red{235, 59, 52, 255}, yellow{255, 214, 0, 255}, blue{40, 90, 230, 255};
    auto picture = std::make_shared<RgbaImage>(testing::generated(40, 30, [](std::uint32_t x, std::uint32_t y) {
        return Px{std::uint8_t(x * 6), std::uint8_t(y * 8), 128, 255};
    }));
    std::vector<Annotation> marks = {
        mark(Kind::Arrow{at(0, 20, 170), at(0, 170, 40)}, red, 6),
        mark(Kind::Line{at(1, 20, 30), at(1, 180, 160)}, blue, 5),
        mark(Kind::Rect{at(2, 30, 40), at(2, 170, 150)}, red, 8, false, 0.3f),
        mark(Kind::Ellipse{at(3, 20, 40), at(3, 180, 160)}, blue, 3, true),
        mark(Kind::Pen{{at(4, 20, 100), at(4, 60, 40), at(4, 100, 150), at(4, 140, 50), at(4, 180, 120)}}, red, 7),
        mark(Kind::Highlight{{at(5, 20, 100), at(5, 180, 100)}}, yellow, 6),
        mark(Kind::Text{at(6, 20, 30), "Hello AV\n\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d (1)", 30, true}, blue),
        mark(Kind::Step{at(7, 100, 100), 12, 40}, yellow),
        mark(Kind::Blur{at(8, 10, 10), at(8, 190, 190), model::BlurStyle::Pixelate, 80}, red),
        mark(Kind::Magnify{at(10, 30, 30), at(10, 170, 170), 2.5f}, blue, 4),
        mark(Kind::Stamp{at(11, 100, 100), 120, model::StampShape::ThumbsUp}, {40, 170, 90, 255}),
        mark(Kind::Fill{at(12, 100, 100), 30, {at(12, 20, 20), at(12, 180, 180)}}, {120, 60, 200, 255}),
        mark(Kind::Image{at(13, 20, 40), 160, 120, picture}, red, 4, false, -0.2f),
        mark(Kind::Blur{at(14, 10, 10), at(14, 190, 190), model::BlurStyle::Gaussian, 60}, red),
        mark(Kind::Text{at(15, 30, 60), "Turned", 36, false}, red, 4, false, 0.5f),
        // Listed last so that it dims the marks' pixel effects too, as it would in the editor.
        mark(Kind::Spotlight{at(9, 50, 50), at(9, 150, 150)}, red),
    };
    // Gives the cell of each mark in list order, with the spotlight's 9 at the end. Adding or
    // moving a mark means changing both lists together.
    const int cell_of[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 9};
    const RgbaImage base = backdrop(kCell * kCols, kCell * kRows);
    const RgbaImage out = render_picture(base, marks, {6, {30, 30, 30, 255}, true});
    test_support::keep_snapshot(out, "kinds");

    // The output is larger than the base: a border of 6 on each side and a shadow margin around
    // that. The margin is worked out from the bordered size, 800 + 12 = 812 each way, and base
    // pixel (0, 0) lies at (off, off).
    const std::uint32_t off = 6 + shadow_margin(base.width + 12, base.height + 12);
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const auto cell = std::uint32_t(cell_of[i]);
        const std::uint32_t cx = (cell % kCols) * kCell, cy = (cell / kCols) * kCell;
        int changed = 0;
        for (std::uint32_t y = 0; y < kCell; ++y)
            for (std::uint32_t x = 0; x < kCell; ++x)
                changed += testing::px(out, off + cx + x, off + cy + y) != testing::px(base, cx + x, cy + y);
        EXPECT_GT(changed, 400) << "cell " << cell << " (" << marks[i].kind.name() << ")";
    }
}

TEST(ContactSheet, EveryStampDraws) {
    const std::uint32_t side = 90;
    const RgbaImage base = testing::solid(side * 6, side * 4, {250, 250, 250, 255});
    std::vector<Annotation> marks;
    for (std::uint32_t i = 0; i < model::kStampShapeCount; ++i) {
        const model::Rgba colour = i % 2 ? model::Rgba{255, 214, 0, 255} : model::Rgba{40, 90, 230, 255};
        // Six stamps to a row, each centred in its square: stamp 7 is at column 1, row 1, so (135,
        // 135). The sheet has room for 24.
        marks.push_back(mark(Kind::Stamp{{float(i % 6 * side + side / 2), float(i / 6 * side + side / 2)}, 76,
                                         model::StampShape(i)},
                             colour));
    }
    // No border and no shadow, so the output lines up with the base and needs no offset below.
    const RgbaImage out = render_picture(base, marks, {0, {0, 0, 0, 255}, false});
    test_support::keep_snapshot(out, "stamps");
    for (std::uint32_t i = 0; i < model::kStampShapeCount; ++i) {
        // Ink (white or dark grey) shows on every disc.
        int ink = 0;
        for (std::uint32_t y = 0; y < side; ++y)
            for (std::uint32_t x = 0; x < side; ++x) {
                const Px p = testing::px(out, i % 6 * side + x, i / 6 * side + y);
                // Only exact matches count, which leaves out blended edges. The backdrop is 250
                // rather than 255 so that it is not taken for white ink.
                ink += p == Px{255, 255, 255, 255} || p == Px{20, 20, 20, 255};
            }
        EXPECT_GT(ink, 40) << "stamp " << i;
    }
}

}  // namespace
}  // namespace kivo::editor::render
