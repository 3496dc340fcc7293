#pragma once
// The brand's coral-to-violet gradient as a cairo paint and as an angular
// colour around a centre.

#include <functional>

#include "core/cairo_ptr.hpp"
#include "core/color.hpp"

namespace kivo::branding {

// Linear gradient from (x0, y0), coral, to (x1, y1), violet; the end colours
// continue beyond the two points.
CairoPatternPtr brand_gradient_shader(double x0, double y0, double x1, double y1);

// The brand colour of a point by its direction from (cx, cy): coral in the
// direction `phase` turns clockwise from straight up, violet opposite it.
std::function<Rgba8(double x, double y)> brand_gradient_color(double cx, double cy, double phase);

}  // namespace kivo::branding
