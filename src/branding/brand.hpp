#pragma once
// The brand's coral-to-violet gradient as a cairo paint and as an angular
// colour around a centre.

#include <cairo.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace kivo::branding {

struct PatternDeleter {
    void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};
using Pattern = std::unique_ptr<cairo_pattern_t, PatternDeleter>;

using Rgba8 = std::array<std::uint8_t, 4>;

// Linear gradient from (x0, y0), coral, to (x1, y1), violet; the end colours
// continue beyond the two points.
Pattern brand_gradient_shader(double x0, double y0, double x1, double y1);

// The brand colour of a point by its direction from (cx, cy): coral in the
// direction `phase` turns clockwise from straight up, violet opposite it.
std::function<Rgba8(double x, double y)> brand_gradient_color(double cx, double cy, double phase);

}  // namespace kivo::branding
