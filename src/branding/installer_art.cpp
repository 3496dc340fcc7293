/*
 * Builds the installer pictures in layers: cairo paints backgrounds and shapes into a Pixmap, the
 * editor's text functions add centred captions, and to_straight turns the result into an
 * RgbaImage. The disk-image background and the header get the icon through draw_icon_at, which
 * blends by hand because it works on straight-alpha pixels, not on a cairo surface. Text therefore
 * has to be drawn before the conversion and the icon after it. Disk-image positions are given for
 * scale 1 and multiplied by the scale.
 */
#include "branding/installer_art.hpp"

#include <cmath>

#include "branding/brand.hpp"
#include "editor/render/text/draw.hpp"
#include "editor/render/text/layout.hpp"
#include "editor/render/text/pixmap.hpp"
#include "icon/icon.hpp"

namespace kivo::branding {

namespace {

using editor::render::Pixmap;
using editor::render::measure_text;
using editor::render::rasterize_text;

// Red takes the lowest byte: rgba(26, 28, 34) is 0xFF221C1A.
constexpr std::uint32_t rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a = 255) {
    return r | g << 8 | b << 16 | a << 24;
}

void fill_background(cairo_t* cr, double k) {
    const CairoPatternPtr fade(cairo_pattern_create_linear(0, 0, 0, 400 * k));
    cairo_pattern_add_color_stop_rgb(fade.get(), 0, 252 / 255.0, 251 / 255.0, 255 / 255.0);
    cairo_pattern_add_color_stop_rgb(fade.get(), 1, 240 / 255.0, 236 / 255.0, 252 / 255.0);
    cairo_set_source(cr, fade.get());
    cairo_paint(cr);
}

// "Drag from here to there": a gradient shaft ending in a filled head.
void draw_arrow(cairo_t* cr, double k) {
    // The arrow is centred on the 660 wide canvas: (264 + 396) / 2 = 330.
    const double y = 205 * k, start = 264 * k, tip = 396 * k, head = 16 * k;
    const CairoPatternPtr paint = brand_gradient_shader(start, y, tip, y);
    cairo_set_source(cr, paint.get());
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_move_to(cr, start, y);
    // The shaft stops short so that its round cap hides inside the head. At scale 1 it ends at
    // 386.4 and the cap at 389.4, while the head reaches from 375.2 to 396.
    cairo_line_to(cr, tip - 0.6 * head, y);
    cairo_set_line_width(cr, 6 * k);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, 4);
    cairo_stroke(cr);
    // Stroking cleared the path but kept the source, so the head continues the same gradient.
    cairo_move_to(cr, tip, y);
    cairo_line_to(cr, tip - 1.3 * head, y - head);
    cairo_line_to(cr, tip - 1.3 * head, y + head);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// Weighted mean of two straight-alpha channels; `out_alpha` must be above 0. A source of 200 at
// alpha 0.5 over an opaque 100 gives (100 + 50) / 1 = 150.
std::uint8_t blend(std::uint8_t src, std::uint8_t dst, double src_alpha, double dst_weight, double out_alpha) {
    return std::uint8_t(std::lround((src * src_alpha + dst * dst_weight) / out_alpha));
}

}  // namespace

void draw_icon_at(RgbaImage& picture, std::uint32_t size, double x, double y) {
    const RgbaImage icon = icon::render_icon(size);
    // Signed 64-bit positions let the icon start left of or above the picture, so the range checks
    // below see true negative values.
    const std::int64_t left = std::llround(x), top = std::llround(y);
    for (std::uint32_t iy = 0; iy < icon.height; ++iy) {
        const std::int64_t ty = top + iy;
        if (ty < 0 || ty >= std::int64_t(picture.height)) continue;
        for (std::uint32_t ix = 0; ix < icon.width; ++ix) {
            const std::int64_t tx = left + ix;
            if (tx < 0 || tx >= std::int64_t(picture.width)) continue;
            const std::uint8_t* s = icon.at(ix, iy);
            // Besides leaving the picture untouched, this keeps `out_alpha` above 0 for the
            // division in blend.
            if (s[3] == 0) continue;
            std::uint8_t* d = picture.at(std::uint32_t(tx), std::uint32_t(ty));
            const double sa = s[3] / 255.0, da = d[3] / 255.0;
            // The picture shows only through what the icon leaves uncovered. With both alphas at
            // 128 the weight is 0.25 and the resulting alpha 0.752, stored as 192.
            const double dst_weight = da * (1 - sa);
            const double out_alpha = sa + dst_weight;
            for (int c = 0; c < 3; ++c) d[c] = blend(s[c], d[c], sa, dst_weight, out_alpha);
            d[3] = std::uint8_t(std::lround(out_alpha * 255));
        }
    }
}

RgbaImage render_dmg_background(std::uint32_t scale) {
    const float k = float(scale);
    Pixmap canvas(660 * scale, 400 * scale);
    canvas.draw([&](cairo_t* cr) {
        fill_background(cr, k);
        draw_arrow(cr, k);
    });

    // The icon and the title form one centred group: icon, 12 of space, title.
    const float title_width = measure_text("Kivo", 30 * k).first;
    // The 52 is the 40 wide icon plus the space. At scale 1 a title 68 wide gives (660 - 120) / 2
    // = 270 for the icon and 322 for the title.
    const float group_left = (660 * k - (title_width + 52 * k)) / 2;
    rasterize_text(canvas, group_left + 52 * k, 46 * k, "Kivo", 30 * k, rgba(26, 28, 34));
    const char* subtitle = "Drag Kivo into Applications to install";
    const float subtitle_width = measure_text(subtitle, 15 * k).first;
    rasterize_text(canvas, 330 * k - subtitle_width / 2, 100 * k, subtitle, 15 * k, rgba(107, 112, 128));

    RgbaImage picture = canvas.to_straight();
    draw_icon_at(picture, 40 * scale, group_left, 44 * k);
    return picture;
}

RgbaImage render_installer_welcome() {
    Pixmap mark(84, 84);
    mark.draw([](cairo_t* cr) { icon::stroke_corner_brackets(cr, 84, 10.08); });

    Pixmap canvas(164, 314);
    canvas.draw([&](cairo_t* cr) {
        const CairoPatternPtr paint = brand_gradient_shader(0, 0, 164, 314);
        cairo_set_source(cr, paint.get());
        cairo_paint(cr);
        // This surface borrows the pixels of `mark` without copying, so `mark` must outlive it. It
        // serves only as a source, so cairo does not write through the cast pointer.
        const CairoSurfacePtr source(cairo_image_surface_create_for_data(
            const_cast<std::uint8_t*>(mark.data()), CAIRO_FORMAT_ARGB32, 84, 84, int(mark.stride())));
        // The 84 wide mark is centred: (164 - 84) / 2 = 40.
        cairo_set_source_surface(cr, source.get(), 40, 78);
        // The filter belongs to the current source pattern, so it has to be set after the source.
        // At a whole-pixel offset, nearest copies the mark unchanged.
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
    });
    const float title_width = measure_text("Kivo", 30).first;
    rasterize_text(canvas, 82 - title_width / 2, 182, "Kivo", 30, rgba(255, 255, 255));
    const char* tagline = "Capture \u00B7 Mark up \u00B7 Share";
    const float tagline_width = measure_text(tagline, 10.5f).first;
    rasterize_text(canvas, 82 - tagline_width / 2, 222, tagline, 10.5f, rgba(255, 255, 255, 215));
    return canvas.to_straight();
}

RgbaImage render_installer_header() {
    RgbaImage picture = RgbaImage::filled(150, 57, 0xFFFFFFFF);
    // The icon covers 98 to 142 across and 6 to 50 down, leaving 8 at the right and 7 below.
    draw_icon_at(picture, 44, 98, 6);
    return picture;
}

}  // namespace kivo::branding
