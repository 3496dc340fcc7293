/*
 * Draws one mark onto a pixmap with cairo. draw_annotation works out the mark's transform and
 * paint once, then picks the drawing by kind. Most shapes become a Path in the mark's own
 * coordinates, which fill and stroke take through the transform and clip to the picture before
 * cairo sees a point. Cairo therefore gets device coordinates for them, and code that wants cairo
 * itself to turn a shape must set the matrix after set_paint.
 */
#include "editor/render/draw_annotation.hpp"

#include <cmath>
#include <numbers>

#include "editor/model/geometry.hpp"
#include "editor/render/clip.hpp"
#include "editor/render/stamps.hpp"
#include "editor/render/tiled_stroke.hpp"
#include "editor/render/text/draw.hpp"
#include "editor/render/text/layout.hpp"
#include "icon/icon.hpp"

namespace kivo::editor::render {

namespace {

using model::Kind;

// The picture in device pixels, grown so that cuts and clipped edges stay out of sight.
Box picture_box(const Pixmap& pm, double margin) {
    // A 100 x 50 picture with margin 3 gives a box from -5, -5 to 105, 55.
    return Box{0, 0, double(pm.width()), double(pm.height())}.grown(margin + 2);
}

// Points closer than this on the picture add nothing a person could see.
constexpr double kMinStep = 0.1;

void set_paint(cairo_t* cr, const Paint& paint) {
    // Clipped points are already in device pixels; a matrix left over from earlier drawing would
    // move them a second time.
    cairo_identity_matrix(cr);
    cairo_set_source_rgba(cr, paint.r, paint.g, paint.b, paint.a);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
}

// Needs a run with at least one point, as run[0] is read unchecked. Each run starts its own
// subpath, so several can share one path.
void add_run(cairo_t* cr, const Run& run) {
    cairo_move_to(cr, run[0].x, run[0].y);
    for (std::size_t i = 1; i < run.size(); ++i) cairo_line_to(cr, run[i].x, run[i].y);
}

void fill_device(Pixmap& pm, const Run& polygon, const Paint& paint) {
    // clip_polygon returns an empty run for a shape outside the picture or with a point that is
    // not finite, and it ends here.
    if (polygon.size() < 3) return;
    pm.draw([&](cairo_t* cr) {
        set_paint(cr, paint);
        add_run(cr, polygon);
        cairo_close_path(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
    });
}

void fill(Pixmap& pm, const std::optional<Path>& path, const Paint& paint, const Transform& t) {
    if (!path) return;
    fill_device(pm, clip_polygon(path->points, t, picture_box(pm, 0)), paint);
}

// A closed path is stroked as an open one back to its start: with round caps and joins both look alike.
void stroke(Pixmap& pm, const std::optional<Path>& path, const Paint& paint, const Transform& t, StrokeStyle s) {
    // The width also sets the clip margin below, so it must be finite before the box is made.
    if (!path || !std::isfinite(s.width)) return;
    // A mark with a point that is not a number has no shape to draw.
    for (const P& q : path->points)
        if (!std::isfinite(q.x) || !std::isfinite(q.y)) return;
    std::vector<P> points = path->points;
    if (path->closed && points.size() > 1) points.push_back(points.front());
    // The margin is half the stroke's width, so the ends made by clipping, with their caps, lie
    // outside the picture.
    const std::vector<Run> runs = visible_runs(points, t, picture_box(pm, s.width / 2), kMinStep);
    if (runs.empty()) return;
    if (needs_tiles(runs, s.width, pm)) {
        stroke_in_tiles(pm, runs, paint, s);
        return;
    }
    pm.draw([&](cairo_t* cr) {
        set_paint(cr, paint);
        // The runs go into one path with a single cairo_stroke, so translucent paint is not laid
        // twice where they overlap.
        for (const Run& run : runs) add_run(cr, run);
        cairo_set_line_width(cr, s.width);
        cairo_set_line_cap(cr, s.cap);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_set_miter_limit(cr, 4);
        cairo_stroke(cr);
    });
}

void fill_circle(Pixmap& pm, P centre, float r, const Paint& paint, const Transform& t) {
    const DevicePoint c = apply(t, centre);
    // Written as !(r > 0) so that a radius that is not a number is refused along with zero and
    // negative ones.
    if (!(r > 0) || !std::isfinite(r) || !std::isfinite(c.x) || !std::isfinite(c.y)) return;
    const Box box = picture_box(pm, 0);
    switch (disc_over(box, c, r)) {
        case DiscOver::Misses: return;
        case DiscOver::Covers:
            // The disc hides the whole picture, so the box's four corners give the same pixels
            // without tracing an arc.
            fill_device(pm, {{box.x0, box.y0}, {box.x1, box.y0}, {box.x1, box.y1}, {box.x0, box.y1}}, paint);
            return;
        case DiscOver::Crosses:
            if (r > kLargestArc) return fill_device(pm, large_disc_piece(box, c, r), paint);
            pm.draw([&](cairo_t* cr) {
                set_paint(cr, paint);
                cairo_arc(cr, c.x, c.y, r, 0, 2 * std::numbers::pi);
                cairo_close_path(cr);
                cairo_fill(cr);
            });
    }
}

// fmax gives 0.5 for thinner widths, and also when the width is not a number.
StrokeStyle mark_stroke(const Annotation& a) { return {std::fmax(a.width, 0.5f), CAIRO_LINE_CAP_ROUND}; }

// Sorting the corners gives the same path whichever way the mark was dragged.
Path rect_path(P a, P b) {
    const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y), x1 = std::max(a.x, b.x), y1 = std::max(a.y, b.y);
    return {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true};
}

// 96 points clockwise on the screen from the right end.
Path ellipse_path(P a, P b) {
    const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y), x1 = std::max(a.x, b.x), y1 = std::max(a.y, b.y);
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, rx = (x1 - x0) / 2, ry = (y1 - y0) / 2;
    Path p{{}, true};
    for (int i = 0; i < 96; ++i) {
        // Each step is 3.75 degrees. As y grows downwards, i = 24 is the lowest point, cx, cy +
        // ry.
        const float t = 2 * std::numbers::pi_v<float> * float(i) / 96;
        p.points.push_back({cx + rx * std::cos(t), cy + ry * std::sin(t)});
    }
    return p;
}

std::uint32_t packed(Rgba c) { return pack_rgba(c[0], c[1], c[2], c[3]); }

void draw_arrow(Pixmap& pm, const Annotation& an, const Kind::Arrow& k, const Transform& t, const Paint& paint) {
    const float dx = k.b.x - k.a.x, dy = k.b.y - k.a.y;
    // The floor avoids a division by zero: when both ends coincide, u becomes 0, 0 and the points
    // of shaft and head fall on b.
    const float len = std::fmax(std::hypot(dx, dy), 0.001f);
    const P u{dx / len, dy / len}, n{-u.y, u.x};
    // The head's length grows with the stroke but stays within 60% of the arrow: at width 4 it is
    // 24 for a length of 100, and 12 for a length of 20. s is half the head's breadth.
    const float h = std::fmin(4 * an.width + 8, 0.6f * len);
    const float s = 0.55f * h;
    const P base{k.b.x - h * u.x, k.b.y - h * u.y};
    // The shaft runs a fifth of the head's length past its base, so no gap shows at the joint, and
    // stops well short of the tip, where its round cap would blunt the point.
    const P shaft_end{base.x + 0.2f * h * u.x, base.y + 0.2f * h * u.y};
    stroke(pm, Path{{k.a, shaft_end}, false}, paint, t, mark_stroke(an));
    fill(pm, Path{{k.b, {base.x + s * n.x, base.y + s * n.y}, {base.x - s * n.x, base.y - s * n.y}}, true}, paint, t);
}

// A text on its own background box takes the ink that stands out on it.
Rgba text_ink(const Annotation& an, const Kind::Text& k) { return k.background ? contrasting_ink(an.color) : an.color; }

void draw_text_mark(Pixmap& pm, const Annotation& an, const Kind::Text& k, const Transform& t, const Paint& paint,
                    const PixmapPatch* drawn_aside) {
    if (k.background) {
        // The same pad serves as the margin round the text and as the corner radius: size 20 gives
        // 7.
        const float pad = 0.35f * k.size;
        const auto [tw, th] = measure_text(k.text, k.size);
        const float left = k.pos.x - pad, top = k.pos.y - pad;
        const float right = left + tw + 2 * pad, bottom = top + th + 2 * pad;
        // The differences are tested as well as the edges, because two finite floats far apart can
        // still overflow when subtracted.
        const bool valid = std::isfinite(left) && std::isfinite(top) && std::isfinite(right) && std::isfinite(bottom) &&
                           right >= left && bottom >= top && std::isfinite(right - left) &&
                           std::isfinite(bottom - top);
        if (valid)
            pm.draw([&](cairo_t* cr) {
                set_paint(cr, paint);
                // This must follow set_paint, which resets the matrix. The box is given in the
                // mark's coordinates, unlike the clipped shapes.
                const cairo_matrix_t m = t.to_cairo();
                cairo_set_matrix(cr, &m);
                icon::rounded_rect_path(cr, {left, top, right, bottom}, pad);
                cairo_fill(cr);
            });
    }
    // The patch replaces the glyphs alone; the background above is drawn either way. It takes no
    // transform, because text_drawn_aside has already applied the turn and the ink.
    if (drawn_aside)
        drawn_aside->lay_over(pm);
    else
        draw_text(pm, k.pos.x, k.pos.y, k.text, k.size, packed(text_ink(an, k)), t);
}

void draw_step(Pixmap& pm, const Annotation& an, const Kind::Step& k, const Transform& t, const Paint& paint) {
    fill_circle(pm, k.pos, k.radius, paint, t);
    const std::string label = std::to_string(k.n);
    const float size = k.radius * 1.15f;
    // fill_circle refuses a radius that is not finite by itself; this keeps such a size from the
    // text code.
    if (!std::isfinite(size)) return;
    const auto [lw, lh] = measure_text(label, size);
    // The number stays upright whatever the mark's turn.
    rasterize_text(pm, k.pos.x - lw / 2, k.pos.y - lh / 2, label, size, packed(contrasting_ink(an.color)));
}

void draw_stamp(Pixmap& pm, const Annotation& an, const Kind::Stamp& k, const Transform& t, const Paint& paint) {
    fill_circle(pm, k.pos, k.size / 2, paint, t);
    const Rgba ink = contrasting_ink(an.color);
    const Paint ink_paint = solid_paint(ink);
    // Drops the first point of the list and closes the rest. The min keeps subspan within range
    // for an empty list, for which polyline_path then returns nothing.
    const auto outline = [](const std::vector<P>& pts) {
        return polyline_path(std::span<const P>(pts).subspan(std::min<std::size_t>(1, pts.size())), true);
    };
    // Pieces are painted in list order over the disc, so a later one covers an earlier one.
    for (const StampPiece& piece : stamp_pieces(k.stamp, k.pos.x, k.pos.y, k.size)) {
        if (const auto* s = std::get_if<StampPiece::Strokes>(&piece.v)) {
            for (const auto& line : s->lines)
                stroke(pm, polyline_path(line, false), ink_paint, t, {std::fmax(s->width, 0.5f), CAIRO_LINE_CAP_ROUND});
        } else if (const auto* i = std::get_if<StampPiece::FillInk>(&piece.v)) {
            fill(pm, outline(i->points), ink_paint, t);
        } else if (const auto* c = std::get_if<StampPiece::FillStamp>(&piece.v)) {
            fill(pm, outline(c->points), paint, t);
        } else if (const auto* l = std::get_if<StampPiece::Label>(&piece.v)) {
            const auto [lw, lh] = measure_text(l->text, l->size);
            draw_text(pm, k.pos.x - lw / 2, k.pos.y - lh / 2, l->text, l->size, packed(ink), t);
        }
    }
}

void draw_image(Pixmap& pm, const Kind::Image& k, const Transform& t) {
    // The negated comparisons also refuse a width or height that is not a number.
    if (!k.img || k.img->width == 0 || k.img->height == 0 || !(k.w >= 1) || !(k.h >= 1)) return;
    const Pixmap picture = Pixmap::from_straight(*k.img);
    cairo_matrix_t m = t.to_cairo();
    // Cairo applies the latest matrix step first: a pixel is scaled, moved to pos, then turned by
    // t. A picture 200 pixels wide shown at w 100 is scaled by 0.5, so its right edge lands at
    // pos.x + 100 before the turn.
    cairo_matrix_translate(&m, k.pos.x, k.pos.y);
    cairo_matrix_scale(&m, double(k.w) / k.img->width, double(k.h) / k.img->height);
    pm.paint_pixmap(picture, m);
}

}  // namespace

std::optional<Path> polyline_path(std::span<const P> points, bool closed) {
    if (points.empty()) return std::nullopt;
    Path p{{points.begin(), points.end()}, closed};
    // A lone point gets a neighbour just to its right, so that stroke has a segment to draw and
    // round caps make it a dot. The pair is closer than kMinStep, but visible_runs keeps a run's
    // last point.
    if (points.size() == 1) p.points.push_back({points[0].x + 0.01f, points[0].y});
    return p;
}

Paint solid_paint(Rgba c) { return {c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, c[3] / 255.0}; }

// Weighs the channels by how bright they look and ignores alpha. Yellow 255, 255, 0 comes to about
// 226 and takes dark ink; red 255, 0, 0 comes to about 76 and takes white.
Rgba contrasting_ink(Rgba c) {
    const double luma = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
    return luma > 150 ? Rgba{20, 20, 20, 255} : Rgba{255, 255, 255, 255};
}

// Turns about the mark's centre, which stays in place. The values go in as sx, ky, kx, sy, tx, ty:
// a quarter turn about 10, 10 has tx 20 and ty 0, and takes 20, 10 to 10, 20, which is clockwise
// on the screen.
Transform mark_transform(const Annotation& a) {
    if (a.rotation == 0.0f) return {};
    const P c = model::centre(a);
    const float cs = std::cos(a.rotation), sn = std::sin(a.rotation);
    // translate(c) . rotate . translate(-c)
    return {cs, sn, -sn, cs, c.x - cs * c.x + sn * c.y, c.y - sn * c.x - cs * c.y};
}

// Makes the patch that draw_annotation accepts as text_aside; other kinds give nothing. Ink and
// transform come from the same helpers as in draw_text_mark, and must go on doing so for both ways
// to look alike.
std::optional<PixmapPatch> text_drawn_aside(std::uint32_t width, std::uint32_t height, const Annotation& an) {
    const auto* k = an.kind.get<Kind::Text>();
    if (!k) return std::nullopt;
    return turned_text_patch(width, height, k->pos.x, k->pos.y, k->text, k->size, packed(text_ink(an, *k)),
                             mark_transform(an));
}

void draw_annotation(Pixmap& pm, const Annotation& an, const PixmapPatch* text_aside) {
    const Transform t = mark_transform(an);
    const Paint paint = solid_paint(an.color);
    std::visit(
        [&](const auto& k) {
            using T = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<T, Kind::Arrow>) {
                draw_arrow(pm, an, k, t, paint);
            } else if constexpr (std::is_same_v<T, Kind::Line>) {
                stroke(pm, Path{{k.a, k.b}, false}, paint, t, mark_stroke(an));
            } else if constexpr (std::is_same_v<T, Kind::Rect>) {
                an.filled ? fill(pm, rect_path(k.a, k.b), paint, t) : stroke(pm, rect_path(k.a, k.b), paint, t, mark_stroke(an));
            } else if constexpr (std::is_same_v<T, Kind::Ellipse>) {
                an.filled ? fill(pm, ellipse_path(k.a, k.b), paint, t)
                          : stroke(pm, ellipse_path(k.a, k.b), paint, t, mark_stroke(an));
            } else if constexpr (std::is_same_v<T, Kind::Pen>) {
                stroke(pm, polyline_path(k.pts, false), paint, t, mark_stroke(an));
            } else if constexpr (std::is_same_v<T, Kind::Highlight>) {
                // The marker's opacity is fixed, whatever alpha the mark's colour has.
                const Paint marker{paint.r, paint.g, paint.b, 110.0 / 255.0};
                // With butt caps a single point would leave a sliver 0.01 long, so it becomes a
                // disc as wide as the stroke: width 5 gives radius 10 here and a stroke of 20
                // below.
                if (k.pts.size() == 1)
                    fill_circle(pm, k.pts[0], 2 * an.width, marker, t);
                else
                    stroke(pm, polyline_path(k.pts, false), marker, t,
                           {std::fmax(4 * an.width, 0.5f), CAIRO_LINE_CAP_BUTT});
            } else if constexpr (std::is_same_v<T, Kind::Text>) {
                draw_text_mark(pm, an, k, t, paint, text_aside);
            } else if constexpr (std::is_same_v<T, Kind::Step>) {
                draw_step(pm, an, k, t, paint);
            } else if constexpr (std::is_same_v<T, Kind::Magnify>) {
                // Just the rim is drawn here; the ellipse's inside is left as it is.
                stroke(pm, ellipse_path(k.a, k.b), paint, t, mark_stroke(an));
            } else if constexpr (std::is_same_v<T, Kind::Stamp>) {
                draw_stamp(pm, an, k, t, paint);
            } else if constexpr (std::is_same_v<T, Kind::Image>) {
                draw_image(pm, k, t);
            }
            // Blur, Spotlight and Fill changed the picture's pixels before any drawing.
        },
        an.kind.v);
}

}  // namespace kivo::editor::render
