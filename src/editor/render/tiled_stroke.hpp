#pragma once
// A stroke whose ink would go over the picture many times (a pen of a million
// points zig-zagging across it) drawn at about the cost of the ink that shows:
// its points are laid on a quarter-pixel grid and a segment gone over again is
// drawn once; the segments are sorted into small tiles of the picture, each
// tile's coverage is built from the segments that cross it, and a tile is left
// alone once it is fully covered. The coverage is laid on the picture once, so
// a translucent stroke is no darker where it crosses itself.
// Ordinary strokes keep the single-pass rasteriser: a tile's own stroke cuts
// its edges at the tile, so its anti-aliasing differs a little from that pass.

#include <cstdint>
#include <vector>

#include <cairo.h>

#include "editor/render/clip.hpp"
#include "editor/render/draw_annotation.hpp"

namespace kivo::editor::render {

struct StrokeStyle {
    double width = 1;
    cairo_line_cap_t cap = CAIRO_LINE_CAP_ROUND;
};

// Segments handed to one tile's stroke at a time: a tile covered by one batch takes no more.
inline constexpr std::size_t kStrokeBatch = 1024;

// Whether stroking `runs` in one pass could cost more than a few passes over the picture.
bool needs_tiles(const std::vector<Run>& runs, double width, const Pixmap& pixmap);

// What a tiled stroke did, for measuring it.
struct TiledWork {
    std::uint64_t tile_strokes = 0;  // rasteriser calls, one per tile and batch of segments
    std::uint64_t pieces = 0;        // segments handed to those calls, counted once per tile
};

// Strokes `runs` (device pixels) with round joins, tile by tile, and lays the coverage on `pixmap` in `paint`.
TiledWork stroke_in_tiles(Pixmap& pixmap, const std::vector<Run>& runs, const Paint& paint, StrokeStyle style);

}  // namespace kivo::editor::render
