#pragma once
// Drawing one mark as anti-aliased vector shapes into the compositor's
// premultiplied pixmap: arrow heads, highlighter translucency, callout boxes,
// step numbers, stamp glyphs and placed pictures. Blur, Spotlight and Fill
// are pixel effects and draw nothing here; Magnify draws only its ring.

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "editor/model/annotation.hpp"
#include "editor/render/text/pixmap.hpp"

namespace kivo::editor::render {

using model::Annotation;
using model::P;
using model::Rgba;

// An open or closed polyline ready for the rasteriser.
struct Path {
    std::vector<P> points;
    bool closed = false;
};

// None for no points; one point gets a hair-long segment so that round caps draw a dot.
std::optional<Path> polyline_path(std::span<const P> points, bool closed);

// Straight colour on 0..1; the rasteriser premultiplies.
struct Paint {
    double r = 0, g = 0, b = 0, a = 0;
};
Paint solid_paint(Rgba color);

// Dark grey on light colours, white on dark ones; always opaque.
Rgba contrasting_ink(Rgba color);

// Identity, or a clockwise turn by the mark's rotation about the centre of its box.
Transform mark_transform(const Annotation& a);

void draw_annotation(Pixmap& pixmap, const Annotation& a);

}  // namespace kivo::editor::render
