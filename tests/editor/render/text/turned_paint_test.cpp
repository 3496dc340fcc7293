// Painting through a turn with the bicubic worked out here: what cairo's
// cubic filter gives within a level or two, laid over what was there, and
// the same pixels however the rows are split.

#include "editor/render/text/turned_paint.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "core/cairo_ptr.hpp"
#include "editor/render/text/draw.hpp"

namespace kivo::editor::render {
namespace {

// Cairo applies the last call to a point first: (cx, cy) goes to the origin, the turn happens
// there, and the point ends at (cx + dx, cy + dy) whatever the angle.
cairo_matrix_t turn(double angle, double cx, double cy, double dx, double dy) {
    cairo_matrix_t m;
    cairo_matrix_init_translate(&m, cx + dx, cy + dy);
    cairo_matrix_rotate(&m, angle);
    cairo_matrix_translate(&m, -cx, -cy);
    return m;
}

// A text on a canvas of its own, with a transparent margin, as a turned text mark has.
Pixmap text_canvas() {
    const auto [w, h] = text_canvas_size("Wavy 9", 30);
    Pixmap canvas(w, h);
    rasterize_text(canvas, 15, 15, "Wavy 9", 30, pack_rgba(30, 200, 90, 230));
    return canvas;
}

// A backdrop with some of everything: levels, colours and alphas.
Pixmap backdrop(std::uint32_t w, std::uint32_t h) {
    Pixmap p(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            // Alpha runs from 96 to 96 + 159 = 255, so it fits a byte and no backdrop pixel is
            // fully transparent.
            const auto a = std::uint8_t(96 + (x * 3 + y) % 160);
            // The colours are premultiplied, as cairo's ARGB32 needs, so none may exceed alpha. At
            // (10, 5) a is 131, giving red 131 * 3 / 7 = 56, green 0 and blue 65.
            p.set_rgba(x, y, {std::uint8_t(a * (x % 7) / 7), std::uint8_t(a * (y % 5) / 5), std::uint8_t(a / 2), a});
        }
    return p;
}

// Cairo's best filter, painting the whole source through `m`.
void cairo_paint_best(Pixmap& target, const Pixmap& source, const cairo_matrix_t& m) {
    // The surface borrows the pixmap's memory, so cairo paints straight into `target`, which must
    // outlive it.
    const CairoSurfacePtr dst(cairo_image_surface_create_for_data(target.data(), CAIRO_FORMAT_ARGB32, int(target.width()),
                                                                  int(target.height()), int(target.stride())));
    const CairoSurfacePtr src(cairo_image_surface_create_for_data(const_cast<std::uint8_t*>(source.data()),
                                                                  CAIRO_FORMAT_ARGB32, int(source.width()),
                                                                  int(source.height()), int(source.stride())));
    const CairoPtr cr(cairo_create(dst.get()));
    cairo_set_matrix(cr.get(), &m);
    // The matrix has to be set by now: cairo ties a source to the user space in force when it is
    // set.
    cairo_set_source_surface(cr.get(), src.get(), 0, 0);
    // The filter belongs to the pattern the line above created; set any earlier, it would be lost
    // with the old source.
    cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_BEST);
    cairo_paint(cr.get());
    cairo_surface_flush(dst.get());
}

// Compares byte by byte over the size of `a`, so both pixmaps must have the same dimensions and
// stride.
int worst_difference(const Pixmap& a, const Pixmap& b) {
    int worst = 0;
    for (std::size_t i = 0; i < a.stride() * a.height(); ++i) worst = std::max(worst, std::abs(a.data()[i] - b.data()[i]));
    return worst;
}

TEST(TurnedPaint, OnlyATurnAndAShiftCount) {
    struct Case {
        const char* name;
        cairo_matrix_t m;
        bool turns;
    };
    cairo_matrix_t scaled = turn(0.3, 0, 0, 0, 0), mirrored, sheared;
    cairo_matrix_scale(&scaled, 1.5, 1.5);
    // Its axes keep their length and right angle, but the determinant is -1. The shear below is
    // the opposite case: determinant 1, axes no longer perpendicular.
    cairo_matrix_init(&mirrored, -1, 0, 0, 1, 10, 0);
    cairo_matrix_init(&sheared, 1, 0, 0.3, 1, 0, 0);
    const Case cases[] = {
        {"a turn about a point", turn(0.4, 50, 60, 3, -2), true},
        {"a shift by a fraction", turn(0, 0, 0, 0.37, 0.81), true},
        {"upside down", turn(M_PI, 10, 10, 0, 0), true},
        {"a turn and a scale", scaled, false},
        {"a mirror", mirrored, false},
        {"a shear", sheared, false},
        {"a shift to infinity", turn(0.1, 0, 0, INFINITY, 0), false},
    };
    for (const Case& c : cases) EXPECT_EQ(only_turns(c.m), c.turns) << c.name;
}

TEST(TurnedPaint, ComesWithinTwoLevelsOfCairosCubicFilterLaidOverTheBackdrop) {
    const Pixmap canvas = text_canvas();
    // At angle 0 the shift of (20.3, 11.6) still falls between pixels, so the filter has to
    // interpolate there too.
    for (double angle : {0.0, 0.26, 0.4, 1.1, -1.3, 2.9, M_PI / 2, -M_PI}) {
        SCOPED_TRACE(angle);
        const cairo_matrix_t m = turn(angle, canvas.width() / 2.0, canvas.height() / 2.0, 20.3, 11.6);
        Pixmap ours = backdrop(canvas.width() + 60, canvas.height() + 90);
        Pixmap theirs = ours;
        const Pixmap before = ours;
        ours.paint_pixmap(canvas, m);
        cairo_paint_best(theirs, canvas, m);
        EXPECT_LE(worst_difference(ours, theirs), 2);
        // Without this, a matrix that put the text outside both pixmaps would pass the comparison
        // above.
        EXPECT_GT(worst_difference(ours, before), 100) << "the text shows";
    }
}

TEST(TurnedPaint, RowsPaintedApartGiveTheSamePixels) {
    const Pixmap canvas = text_canvas();
    const cairo_matrix_t m = turn(0.7, canvas.width() / 2.0, canvas.height() / 2.0, 5, 30);
    Pixmap whole = backdrop(canvas.width() + 20, canvas.height() + 60);
    const std::uint32_t w = whole.width(), h = whole.height();
    // Copied before `whole` is painted, so that both start from the bare backdrop.
    Pixmap in_pieces = whole;
    // The last four values are left, top, right and bottom, the latter two exclusive; the data
    // pointer stays at the pixmap's first row even for a piece.
    paint_turned(canvas, m, PaintTarget{whole.data(), whole.stride(), 0, 0, w, h});
    // Uneven pieces, one of them a single row, painted in any order.
    for (auto [top, bottom] : {std::pair{37u, h}, {0u, 1u}, {1u, 37u}})
        paint_turned(canvas, m, PaintTarget{in_pieces.data(), in_pieces.stride(), 0, top, w, bottom});
    // The pieces cover each row exactly once; an overlap would lay the translucent text down
    // twice.
    EXPECT_EQ(worst_difference(whole, in_pieces), 0);
    // Nothing outside the target's rectangle is touched.
    Pixmap boxed = backdrop(w, h);
    const Pixmap untouched = boxed;
    paint_turned(canvas, m, PaintTarget{boxed.data(), boxed.stride(), 10, 20, w - 10, h - 20});
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            if (x < 10 || x >= w - 10 || y < 20 || y >= h - 20) {
                // An assertion rather than an expectation, so the first stray pixel ends the test
                // instead of flooding the output.
                ASSERT_EQ(boxed.rgba(x, y), untouched.rgba(x, y)) << x << "," << y;
            }
}

}  // namespace
}  // namespace kivo::editor::render
