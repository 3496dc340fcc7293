#pragma once
// The program icon: a rounded gradient tile with four white corner brackets and
// a centre dot, drawn with cairo at whatever size the caller asks for.

#include <cairo.h>

#include <cstdint>

#include "core/image.hpp"

namespace kivo::icon {

// The largest side cairo can rasterise.
inline constexpr std::uint32_t kMaxIconSize = 32767;

struct Rect {
    double left = 0, top = 0, right = 0, bottom = 0;
};

// Adds a closed rounded-rectangle path to `cr` (clockwise on screen). The
// radius is limited to half the width and height; a NaN radius takes them.
void rounded_rect_path(cairo_t* cr, Rect rect, double radius);

// The icon's mark for a square of side `c` whose bracket corners lie `inset`
// from its sides: four white L-shaped brackets and a white centre dot.
void stroke_corner_brackets(cairo_t* cr, double c, double inset);

// The icon as straight-alpha RGBA, `size` x `size` pixels. Empty for a size of
// 0, above kMaxIconSize, or one whose pixels cannot be allocated.
RgbaImage render_icon(std::uint32_t size);

// A premultiplied cairo ARGB32 surface as straight RGBA.
RgbaImage unpremultiply(cairo_surface_t* surface);

}  // namespace kivo::icon
