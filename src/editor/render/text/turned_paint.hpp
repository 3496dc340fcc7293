#pragma once
// A pixmap painted through a turn: a turned text's canvas onto its patch, or
// a picture mark turned at its own size. Each target pixel takes the
// Catmull-Rom bicubic of the 4 x 4 source pixels around where it falls, so
// rows can be painted apart, side by side on the work pool, and come out the
// same; cairo's filter for this cost some 50 ns a pixel on one thread.

#include <cstddef>
#include <cstdint>

#include <cairo.h>

#include "editor/render/text/pixmap.hpp"

namespace kivo::editor::render {

// Whether `m` only turns and shifts: no scale, shear or mirroring, so one
// source pixel stays one target pixel wide and the plain kernel serves.
bool only_turns(const cairo_matrix_t& m);

// The premultiplied pixels painted on: row y at `data + y * stride`, and
// only [left, right) x [top, bottom) of them touched.
struct PaintTarget {
    std::uint8_t* data;
    std::size_t stride;
    std::uint32_t left, top, right, bottom;
};

// Paints `source` through `m` (an only_turns() map from source pixels to
// target pixels) onto `target`, source over. Outside the source is
// transparent.
void paint_turned(const Pixmap& source, const cairo_matrix_t& m, const PaintTarget& target);

}  // namespace kivo::editor::render
