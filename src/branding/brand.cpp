/*
 * Supplies the brand gradient in two forms: a linear cairo pattern and a function giving the
 * colour at a point around a centre.
 */
#include "branding/brand.hpp"

#include <algorithm>
#include <cmath>

#include "icon/brand_colors.hpp"

namespace kivo::branding {

namespace {

std::uint8_t channel(double value) { return std::uint8_t(std::clamp(std::round(value), 0.0, 255.0)); }

}  // namespace

CairoPatternPtr brand_gradient_shader(double x0, double y0, double x1, double y1) {
    CairoPatternPtr pattern(cairo_pattern_create_linear(x0, y0, x1, y1));
    icon::add_brand_stops(pattern.get());
    // Beyond either end of the line the nearest end colour continues.
    cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_PAD);
    return pattern;
}

std::function<Rgba8(double, double)> brand_gradient_color(double cx, double cy, double phase) {
    return [=](double x, double y) {
        // The angle is 0 straight up and grows clockwise, with y pointing down.
        const double theta = std::atan2(x - cx, -(y - cy));
        // `phase` counts in turns. At phase 0, `f` is 0 at the top, giving (255, 94, 98), and 1 at
        // the bottom, giving (124, 77, 255); the cosine hides the angle's jump there.
        const double f = (1 - std::cos(2 * M_PI * (theta / (2 * M_PI) - phase))) / 2;
        return Rgba8{channel(255 - 131 * f), channel(94 - 17 * f), channel(98 + 157 * f), 255};
    };
}

}  // namespace kivo::branding
