/*
 * Paints laid-out text by rasterising each glyph outline into a small coverage buffer and blending
 * it pixel by pixel. Upright text goes straight to the target through rasterize_into(). Text under
 * another transform is first drawn upright on its own canvas, whose matrix then places it on the
 * target, either by way of a patch or directly. Both routes share the same glyph code, so size
 * limits and clipping are applied glyph by glyph in draw_glyph().
 */
#include "editor/render/text/draw.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "core/fatal.hpp"
#include "editor/render/text/coverage.hpp"
#include "editor/render/text/layout.hpp"

namespace kivo::editor::render {

namespace {

// Equal to a box of 8192 by 8192 pixels; CoverageBuffer holds one float for each of them.
constexpr double kMaxGlyphCells = double(1 << 26);
// The largest canvas a transformed text may take; beyond it nothing is drawn.
constexpr std::uint64_t kMaxCanvasBytes = std::uint64_t(1) << 29;

// Nearest integer, halves away from zero, kept to a byte.
std::uint8_t to_byte(float v) { return std::uint8_t(std::clamp(std::round(v), 0.0f, 255.0f)); }

// Converting a double outside the integer's range is undefined, so large values saturate. The
// negated test sends NaN to 0 together with negatives.
std::uint32_t to_u32(double v) {
    if (!(v > 0.0)) return 0;
    if (v >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
    return std::uint32_t(v);
}

// Premultiplied native-endian ARGB32 pixels, `stride` bytes from row to row,
// of which only rows [top, bottom) are drawn on.
struct Target {
    // Address of row 0 whatever top is, because draw_glyph() adds Y * stride with Y counted from
    // row 0.
    std::uint8_t* data;
    std::uint32_t width, height;
    std::size_t stride;
    std::uint32_t top, bottom;
};

// Works in a buffer the size of the glyph's own box, whose whole-pixel corner (left, top) links
// buffer cells to target pixels. Only covered pixels inside the target are read and written.
void draw_glyph(const Target& pixmap, const PlacedGlyph& g, float x, float baseline, std::uint32_t color) {
    if (g.font != TextFont::Annotation && g.font != TextFont::Hebrew) fatal("glyph font index out of range");
    const ParsedFont& f = font_of(g.font);
    const GlyphOutline* o = f.outline(g.glyph);
    // A glyph without an outline, or with a flat box, leaves no mark; layout has already counted
    // its advance.
    if (!o || o->x_max <= o->x_min || o->y_max <= o->y_min) return;
    const float ox = x + g.x, oy = baseline;
    // g.scale is the height in pixels from descender to ascender, so k is pixels per font unit.
    // With ascender 900, descender -300 and scale 24, k = 24 / 1200 = 0.02.
    const float k = g.scale / float(f.ascender() - f.descender());
    // The box is rounded on the small fractional part and the whole part is added afterwards. For
    // ox = 10.75 and a left bearing of -1.5 pixels, floor(0.75 - 1.5) = -1 gives left = 9.
    const float tx = std::trunc(ox), ty = std::trunc(oy);
    const float fx = ox - tx, fy = oy - ty;
    const double left = tx + std::floor(fx + float(o->x_min) * k);
    const double right = tx + std::ceil(fx + float(o->x_max) * k);
    // Font y points up and target y down, so y_max gives the top edge.
    const double top = ty + std::floor(fy - float(o->y_max) * k);
    const double bottom = ty + std::ceil(fy - float(o->y_min) * k);
    // A glyph box beyond kMaxGlyphCells (a size no editor offers, from a
    // damaged project) is left out rather than allocated.
    if (!(right > left && bottom > top) || (right - left) * (bottom - top) > kMaxGlyphCells) return;
    // Tested before the buffer is allocated, so glyphs outside the drawn rows cost no rasterising.
    // Columns are only tested per pixel below.
    if (bottom <= pixmap.top || top >= pixmap.bottom) return;
    const auto w = std::uint32_t(right - left), h = std::uint32_t(bottom - top);

    CoverageBuffer buf(w, h);
    // Both maps subtract the box corner in double, which keeps the subpixel position for text far
    // from the origin; py also flips the axis.
    const auto px = [&](float u) { return float(double(ox) + double(u * k) - left); };
    const auto py = [&](float v) { return float(double(oy) - double(v * k) - top); };
    for (const OutlineSegment& s : o->segments) {
        switch (s.type) {
        case OutlineSegment::Line: buf.line(px(s.x0), py(s.y0), px(s.x1), py(s.y1)); break;
        case OutlineSegment::Quad: buf.quad(px(s.x0), py(s.y0), px(s.x1), py(s.y1), px(s.x2), py(s.y2)); break;
        case OutlineSegment::Cubic:
            buf.cubic(px(s.x0), py(s.y0), px(s.x1), py(s.y1), px(s.x2), py(s.y2), px(s.x3), py(s.y3));
            break;
        }
    }
    const auto pw = double(pixmap.width), y_first = double(pixmap.top), y_end = double(pixmap.bottom);
    // The coverage sum runs through the whole box, so cells off the target are visited too and
    // have to be dropped here before an address is formed from them.
    buf.for_each([&](std::uint32_t col, std::uint32_t row, float cov) {
        const double X = left + col, Y = top + row;
        if (X < 0 || Y < y_first || X >= pw || Y >= y_end || cov == 0.0f) return;
        std::uint8_t* p = pixmap.data + std::size_t(Y) * pixmap.stride + std::size_t(X) * 4;
        // The target's channel order is given by kR to kA while blend_coverage() works on R, G, B,
        // A, hence the copy in and out.
        std::uint8_t px[4] = {p[kR], p[kG], p[kB], p[kA]};
        blend_coverage(px, cov, color);
        p[kR] = px[0], p[kG] = px[1], p[kB] = px[2], p[kA] = px[3];
    });
}

}  // namespace

// Multiplying the straight colour by a makes it premultiplied as it is blended. Opaque white at
// coverage 0.5 over a clear pixel gives 127.5 in each channel, stored as 128.
void blend_coverage(std::uint8_t p[4], float coverage, std::uint32_t color) {
    const float a = coverage * float(color >> 24) / 255.0f;
    p[0] = to_byte(a * float(color & 0xFF) + (1.0f - a) * float(p[0]));
    p[1] = to_byte(a * float(color >> 8 & 0xFF) + (1.0f - a) * float(p[1]));
    p[2] = to_byte(a * float(color >> 16 & 0xFF) + (1.0f - a) * float(p[2]));
    p[3] = to_byte(255.0f * a + (1.0f - a) * float(p[3]));
}

namespace {

// Each baseline is computed from the line's index instead of by repeated addition, so rounding
// does not build up over many lines. All lines start at the same x.
void rasterize_into(const Target& target, float x, float y, std::string_view text, float size, std::uint32_t color) {
    const float lh = line_height(size);
    const float ascent = text_ascent(size);
    const auto lines = split_lines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const float baseline = y + float(i) * lh + ascent;
        for (const PlacedGlyph& g : layout_line(lines[i], size).glyphs) draw_glyph(target, g, x, baseline, color);
    }
}

}  // namespace

void rasterize_text(Pixmap& pixmap, float x, float y, std::string_view text, float size, std::uint32_t color) {
    rasterize_into({pixmap.data(), pixmap.width(), pixmap.height(), pixmap.stride(), pixmap.top_row(), pixmap.bottom_row()},
                   x, y, text, size, color);
}

void rasterize_text(cairo_surface_t* surface, float x, float y, std::string_view text, float size,
                    std::uint32_t color) {
    // Only an image surface has pixels in memory to write to, and the blend assumes four
    // premultiplied bytes per pixel. Any other surface is left unchanged.
    if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
        return;
    // Cairo requires a flush before its pixels are touched directly and a mark_dirty afterwards;
    // without them it may work from stale contents.
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    if (w <= 0 || h <= 0) return;
    rasterize_into({cairo_image_surface_get_data(surface), std::uint32_t(w), std::uint32_t(h),
                    std::size_t(cairo_image_surface_get_stride(surface)), 0, std::uint32_t(h)},
                   x, y, text, size, color);
    cairo_surface_mark_dirty(surface);
}

// A text measuring 100.2 by 24 at size 15 has pad = 8 and gets a canvas of 117 by 40. The minimum
// of 1 keeps both sides above zero for empty text.
std::pair<std::uint32_t, std::uint32_t> text_canvas_size(std::string_view text, float size) {
    const auto [w, h] = measure_text(text, size);
    const double pad = std::ceil(double(size) * 0.5);
    return {std::max<std::uint32_t>(to_u32(std::ceil(double(w) + 2 * pad)), 1),
            std::max<std::uint32_t>(to_u32(std::ceil(double(h) + 2 * pad)), 1)};
}

namespace {

// The text upright on a canvas of its own, and the map from the canvas to the target.
struct TextCanvas {
    Pixmap pixels;
    // Already includes the text's position and the padding, so it applies to canvas pixels as they
    // are.
    cairo_matrix_t to_target;
};

std::optional<TextCanvas> text_canvas(float x, float y, std::string_view text, float size, std::uint32_t color,
                                      const Transform& transform) {
    const auto [w, h] = text_canvas_size(text, size);
    // Checked before the canvas is allocated, and in 64 bits so that the product of two large
    // sides does not wrap.
    if (w > Pixmap::kMaxWidth || std::uint64_t(w) * h * 4 > kMaxCanvasBytes) return std::nullopt;
    const float pad = std::ceil(size * 0.5f);
    TextCanvas out{Pixmap(w, h), transform.to_cairo()};
    rasterize_text(out.pixels, pad, pad, text, size, color);
    // Cairo applies this shift before the transform, so canvas point (pad, pad) lands where the
    // transform sends (x, y).
    cairo_matrix_translate(&out.to_target, double(x) - double(pad), double(y) - double(pad));
    return out;
}

// Pixels the filter reaches beyond the canvas's turned box; the patch is
// made this much larger, so that the rasteriser clips the drawing only where
// the target's own edge clips it.
constexpr double kFilterReach = 16;

}  // namespace

std::optional<PixmapPatch> turned_text_patch(std::uint32_t target_width, std::uint32_t target_height, float x,
                                             float y, std::string_view text, float size, std::uint32_t color,
                                             const Transform& transform) {
    // No patch here does not mean nothing to draw: draw_text() handles the identity before calling
    // and paints oversized cases directly.
    if (transform.is_identity() || target_width > Pixmap::kMaxTile || target_height > Pixmap::kMaxTile)
        return std::nullopt;
    const std::optional<TextCanvas> canvas = text_canvas(x, y, text, size, color, transform);
    if (!canvas || canvas->pixels.width() > Pixmap::kMaxTile || canvas->pixels.height() > Pixmap::kMaxTile)
        return std::nullopt;
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    const double w = canvas->pixels.width(), h = canvas->pixels.height();
    for (const auto& [cx, cy] : {std::pair{0.0, 0.0}, {w, 0.0}, {w, h}, {0.0, h}}) {
        double px = cx, py = cy;
        cairo_matrix_transform_point(&canvas->to_target, &px, &py);
        // A NaN corner compares false and leaves the bounds as they were. If every corner is NaN,
        // the starting infinities remain and the finite test catches them.
        x0 = std::min(x0, px), y0 = std::min(y0, py), x1 = std::max(x1, px), y1 = std::max(y1, py);
    }
    // A map that is not a number draws nothing.
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return std::nullopt;
    // Clamping comes before the integer conversion, which would be undefined for negative or huge
    // values. On a target 100 wide, a box from 130 to 180 clamps to 100 on both sides and counts
    // as empty.
    const auto on_target = [](double v, std::uint32_t side) { return std::clamp(v, 0.0, double(side)); };
    const auto left = std::uint32_t(on_target(std::floor(x0 - kFilterReach), target_width));
    const auto top = std::uint32_t(on_target(std::floor(y0 - kFilterReach), target_height));
    const auto right = std::uint32_t(on_target(std::ceil(x1 + kFilterReach), target_width));
    const auto bottom = std::uint32_t(on_target(std::ceil(y1 + kFilterReach), target_height));
    if (right <= left || bottom <= top) return std::nullopt;
    PixmapPatch patch(left, top, right, bottom);
    patch.paint_pixmap(canvas->pixels, canvas->to_target);
    return patch;
}

void draw_text(Pixmap& pixmap, float x, float y, std::string_view text, float size, std::uint32_t color,
               const Transform& transform) {
    if (transform.is_identity()) {
        rasterize_text(pixmap, x, y, text, size, color);
        return;
    }
    // An empty result has several causes, among them a canvas over one tile, so the code below
    // still tries to paint the canvas directly.
    if (const auto patch = turned_text_patch(pixmap.width(), pixmap.height(), x, y, text, size, color, transform)) {
        patch->lay_over(pixmap);
        return;
    }
    if (const std::optional<TextCanvas> canvas = text_canvas(x, y, text, size, color, transform))
        pixmap.paint_pixmap(canvas->pixels, canvas->to_target);
}

}  // namespace kivo::editor::render
