/*
 * Draws the icon as vector shapes and turns the result into plain pixels. render_icon fills a
 * rounded tile with the brand gradient on a new cairo surface, lays the white mark over it and
 * hands the surface to unpremultiply. Lengths are fractions of the side, so the proportions hold
 * at different sizes.
 */
#include "icon/icon.hpp"

#include <cmath>

#include "core/argb32.hpp"
#include "core/cairo_ptr.hpp"
#include "icon/brand_colors.hpp"

namespace kivo::icon {

namespace {

// Distance of a Bezier control point from its end of the arc, as a fraction of the radius, that
// brings one cubic curve very close to a quarter circle: radius 10 gives about 5.52.
constexpr double kQuarterCircle = 0.5522848;

}  // namespace

void rounded_rect_path(cairo_t* cr, Rect rect, double radius) {
    // Beyond half a side the corners would overlap: a 100 x 20 rectangle asked for radius 30 gets
    // 10. std::fmin ignores a NaN operand, which leaves the half sides to decide.
    const double r = std::fmin(std::fmin(radius, (rect.right - rect.left) / 2), (rect.bottom - rect.top) / 2);
    const double k = kQuarterCircle * r;
    const auto [left, top, right, bottom] = rect;
    cairo_move_to(cr, left + r, top);
    cairo_line_to(cr, right - r, top);
    cairo_curve_to(cr, right - r + k, top, right, top + r - k, right, top + r);
    cairo_line_to(cr, right, bottom - r);
    cairo_curve_to(cr, right, bottom - r + k, right - r + k, bottom, right - r, bottom);
    cairo_line_to(cr, left + r, bottom);
    cairo_curve_to(cr, left + r - k, bottom, left, bottom - r + k, left, bottom - r);
    cairo_line_to(cr, left, top + r);
    cairo_curve_to(cr, left, top + r - k, left + r - k, top, left + r, top);
    cairo_close_path(cr);
}

void stroke_corner_brackets(cairo_t* cr, double c, double inset) {
    const double arm = 0.22 * c;
    const double corners[4][4] = {
        // corner x, corner y, dx, dy
        {inset, inset, 1, 1},
        {c - inset, inset, -1, 1},
        {inset, c - inset, 1, -1},
        {c - inset, c - inset, -1, -1},
    };
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_new_path(cr);
    // Each bracket is one subpath through its corner, with dx and dy pointing the arms inwards, so
    // the corner gets a round join.
    for (const auto& [x, y, dx, dy] : corners) {
        cairo_move_to(cr, x + dx * arm, y);
        cairo_line_to(cr, x, y);
        cairo_line_to(cr, x, y + dy * arm);
    }
    cairo_set_line_width(cr, 0.09 * c);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_miter_limit(cr, 4);
    cairo_stroke(cr);
    // cairo_stroke has cleared the path, so no line joins the last bracket to the dot.
    cairo_arc(cr, c / 2, c / 2, 0.11 * c, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_restore(cr);
}

RgbaImage unpremultiply(cairo_surface_t* surface) {
    // Pending drawing must reach the pixel memory before it is read directly.
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    RgbaImage image;
    image.width = std::uint32_t(width);
    image.height = std::uint32_t(height);
    image.pixels.resize(std::size_t(width) * std::size_t(height) * 4);
    for (int y = 0; y < height; ++y) {
        // Rows are stepped by the stride, which may be larger than width * 4.
        const unsigned char* row = data + std::size_t(y) * std::size_t(stride);
        for (int x = 0; x < width; ++x)
            unpremultiply_argb32(row + std::size_t(x) * 4, image.at(std::uint32_t(x), std::uint32_t(y)));
    }
    return image;
}

RgbaImage render_icon(std::uint32_t size) {
    if (size == 0 || size > kMaxIconSize) return {};
    const int side = int(size);
    const CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return {};
    const CairoPtr cr(cairo_create(surface.get()));

    const double s = float(size);
    const CairoPatternPtr gradient(cairo_pattern_create_linear(0, 0, s, s));
    add_brand_stops(gradient.get());
    cairo_pattern_set_extend(gradient.get(), CAIRO_EXTEND_PAD);

    // Leaves a margin of 4% on each side: at size 100 the tile runs from 4 to 96.
    const Rect tile{0.04 * s, 0.04 * s, 0.92 * s + 0.04 * s, 0.92 * s + 0.04 * s};
    const bool valid = std::isfinite(tile.left) && std::isfinite(tile.right) && tile.right > tile.left &&
                       tile.bottom > tile.top;
    if (valid) {
        rounded_rect_path(cr.get(), tile, 0.22 * s);
        cairo_set_source(cr.get(), gradient.get());
        cairo_fill(cr.get());
    }
    stroke_corner_brackets(cr.get(), s, 0.24 * s);
    return unpremultiply(surface.get());
}

}  // namespace kivo::icon
