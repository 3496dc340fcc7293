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

// `text_aside`, for a Text mark, is its text_drawn_aside() for this pixmap,
// laid over it instead of drawing the text again.
void draw_annotation(Pixmap& pixmap, const Annotation& a, const PixmapPatch* text_aside = nullptr);

// The text of a turned Text mark drawn on a patch of a pixmap of that size,
// which reads nothing of the pixmap and so can be made on another thread
// while the pixmap is still being filled. None for other marks and for marks
// whose text draw_annotation() draws on the pixmap directly.
std::optional<PixmapPatch> text_drawn_aside(std::uint32_t width, std::uint32_t height, const Annotation& a);

}  // namespace kivo::editor::render
