/*
 * Computes boxes, hits and moves for marks straight from their stored points. bounds gives the box
 * in the mark's own unturned frame, and centre, corners, turned_box and hit_test start from it and
 * deal with rotation themselves. The area tests take turned_box, widen it by area_pad and compare
 * it with the selection. Nothing is cached, so each query measures the mark again, and translate
 * is the one function here that changes a mark.
 */
#include "editor/model/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "editor/render/text/layout.hpp"

namespace kivo::editor::model {

namespace {

constexpr float kM = std::numeric_limits<float>::max();

// Joins several lambdas into one callable for std::visit. Without a generic lambda in the set, a
// kind that has no handler is a compile error.
template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
// clang 16 (the fuzz build) deduces no aggregate's template arguments by itself.
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

// The two corners may come in any order: (10, 2) and (4, 8) give the box 4, 2, 10, 8.
Box two_points(P a, P b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Coordinates that are not numbers are passed over.
Box points_box(const std::vector<P>& pts, float half) {
    // An empty stroke returns an inverted box, minimum above maximum, so it is not mistaken for a
    // box at the origin.
    if (pts.empty()) return {kM, kM, -kM, -kM};
    Box b{kM, kM, -kM, -kM};
    for (const P& p : pts) {
        // fmin and fmax return the other operand when one is NaN; std::min and std::max would
        // depend on the argument order.
        b.min_x = std::fmin(b.min_x, p.x);
        b.min_y = std::fmin(b.min_y, p.y);
        b.max_x = std::fmax(b.max_x, p.x);
        b.max_y = std::fmax(b.max_y, p.y);
    }
    return {b.min_x - half, b.min_y - half, b.max_x + half, b.max_y + half};
}

float distance(P p, P q) { return std::hypot(p.x - q.x, p.y - q.y); }

float segment_distance(P p, P a, P b) {
    const float vx = b.x - a.x, vy = b.y - a.y;
    const float vv = vx * vx + vy * vy;
    // A segment of no length would divide by zero below, so it is treated as a point.
    if (vv == 0.0f) return distance(p, a);
    // s is the position of the nearest point along the segment, held between its ends. For a = (0,
    // 0), b = (10, 0) and p = (13, 4) it is 1.3, clamped to 1, so the distance is measured to b
    // and is 5.
    const float s = std::clamp(((p.x - a.x) * vx + (p.y - a.y) * vy) / vv, 0.0f, 1.0f);
    return distance(p, {a.x + s * vx, a.y + s * vy});
}

bool polyline_hit(const std::vector<P>& pts, P p, float t) {
    if (pts.empty()) return false;
    // A single point forms no segment, so the loop would find nothing; it is tested as a dot.
    if (pts.size() == 1) return distance(p, pts[0]) <= t;
    for (std::size_t i = 1; i < pts.size(); ++i)
        if (segment_distance(p, pts[i - 1], pts[i]) <= t) return true;
    return false;
}

bool in_box(const Box& b, P p, float t) {
    return b.min_x - t <= p.x && p.x <= b.max_x + t && b.min_y - t <= p.y && p.y <= b.max_y + t;
}

// Box centre and half sizes of at least 1.
struct Oval {
    P c;
    float rx, ry;
};
// The minimum of 1 keeps hit_test from dividing by zero when the box is flat.
Oval oval(const Box& b) {
    return {{(b.min_x + b.max_x) / 2.0f, (b.min_y + b.max_y) / 2.0f},
            std::max((b.max_x - b.min_x) / 2.0f, 1.0f),
            std::max((b.max_y - b.min_y) / 2.0f, 1.0f)};
}

// The stroke half-width that the area tests add around outlined kinds.
float area_pad(const Annotation& a) {
    // Pen and Highlight are left to the default because points_box has already added their
    // half-width.
    switch (a.kind.tag()) {
    case Kind::Tag::Arrow:
    case Kind::Tag::Line:
    case Kind::Tag::Rect:
    case Kind::Tag::Ellipse:
    case Kind::Tag::Magnify: return a.width / 2.0f;
    default: return 0.0f;
    }
}

}  // namespace

// Stroke width enters only for Pen and Highlight. A highlighter is drawn four times as wide as its
// width value, so width 10 adds 20 pixels on each side.
Box bounds(const Annotation& a) {
    return std::visit(
        Overloaded{
            [](const Kind::Arrow& k) { return two_points(k.a, k.b); },
            [](const Kind::Line& k) { return two_points(k.a, k.b); },
            [](const Kind::Rect& k) { return two_points(k.a, k.b); },
            [](const Kind::Ellipse& k) { return two_points(k.a, k.b); },
            [](const Kind::Blur& k) { return two_points(k.a, k.b); },
            [](const Kind::Spotlight& k) { return two_points(k.a, k.b); },
            [](const Kind::Magnify& k) { return two_points(k.a, k.b); },
            [](const Kind::Fill& k) { return two_points(k.area[0], k.area[1]); },
            [&](const Kind::Pen& k) { return points_box(k.pts, a.width / 2.0f); },
            [&](const Kind::Highlight& k) { return points_box(k.pts, (4.0f * a.width) / 2.0f); },
            [](const Kind::Text& k) {
                // With a background, text of size 20 gets 7 pixels of padding on every side.
                const float pad = k.background ? 0.35f * k.size : 0.0f;
                const auto [w, h] = render::measure_text(k.text, k.size);
                // The width is at least half the text size, so an empty text still has a box that
                // can be hit.
                return Box{k.pos.x - pad, k.pos.y - pad, k.pos.x + std::max(w, k.size / 2.0f) + pad,
                           k.pos.y + h + pad};
            },
            [](const Kind::Step& k) {
                return Box{k.pos.x - k.radius, k.pos.y - k.radius, k.pos.x + k.radius, k.pos.y + k.radius};
            },
            [](const Kind::Stamp& k) {
                const float h = k.size / 2.0f;
                return Box{k.pos.x - h, k.pos.y - h, k.pos.x + h, k.pos.y + h};
            },
            [](const Kind::Image& k) { return Box{k.pos.x, k.pos.y, k.pos.x + k.w, k.pos.y + k.h}; },
        },
        a.kind.v);
}

P centre(const Annotation& a) {
    const Box b = bounds(a);
    return {(b.min_x + b.max_x) / 2.0f, (b.min_y + b.max_y) / 2.0f};
}

Box turned_box(const Annotation& a) {
    if (a.rotation == 0.0f) return bounds(a);
    // The margin is 0 because the area tests add their padding afterwards, to the upright box.
    const auto c = corners(a, 0.0f);
    Box b{c[0].x, c[0].y, c[0].x, c[0].y};
    for (const P& p : c) {
        b.min_x = std::min(b.min_x, p.x);
        b.min_y = std::min(b.min_y, p.y);
        b.max_x = std::max(b.max_x, p.x);
        b.max_y = std::max(b.max_y, p.y);
    }
    return b;
}

// As y grows downward, a positive angle turns clockwise: a quarter turn takes (1, 0) about the
// origin to (0, 1), which lies below it.
P rotate_about(P p, P c, float angle) {
    const float dx = p.x - c.x, dy = p.y - c.y;
    const float cs = std::cos(angle), sn = std::sin(angle);
    return {c.x + dx * cs - dy * sn, c.y + dx * sn + dy * cs};
}

bool hit_test(const Annotation& a, P p, float tol) {
    const Box box = bounds(a);
    // The point is turned back instead of the mark being turned forward, so all tests below work
    // on unrotated shapes.
    if (a.rotation != 0.0f) p = rotate_about(p, centre(a), -a.rotation);
    const float t = tol + a.width / 2.0f;
    const auto whole_box = [&] { return in_box(box, p, t); };
    return std::visit(
        Overloaded{
            [&](const Kind::Arrow& k) { return segment_distance(p, k.a, k.b) <= t; },
            [&](const Kind::Line& k) { return segment_distance(p, k.a, k.b) <= t; },
            [&](const Kind::Rect&) {
                if (a.filled) return whole_box();
                // An unfilled rectangle is hit only within t of a side, leaving its middle open.
                // If it is narrower than 2t, the bands meet and there is no open middle.
                return in_box(box, p, t) && (p.x > box.max_x - t || p.y > box.max_y - t || p.x < box.min_x + t ||
                                             p.y < box.min_y + t);
            },
            [&](const Kind::Ellipse&) {
                if (a.filled) return whole_box();
                const Oval o = oval(box);
                const float qx = (p.x - o.c.x) / o.rx, qy = (p.y - o.c.y) / o.ry;
                // The hypot is 1 on the outline. Scaling the difference by the smaller radius
                // gives an approximate distance in pixels.
                return std::min(o.rx, o.ry) * std::fabs(std::hypot(qx, qy) - 1.0f) <= t;
            },
            [&](const Kind::Pen& k) { return polyline_hit(k.pts, p, t); },
            [&](const Kind::Highlight& k) { return polyline_hit(k.pts, p, tol + 2.0f * a.width); },
            [&](const Kind::Step& k) { return distance(p, k.pos) <= t + k.radius; },
            [&](const Kind::Stamp& k) { return distance(p, k.pos) <= t + k.size / 2.0f; },
            [&](const Kind::Magnify&) {
                const Oval o = oval(box);
                // The oval is grown by t and its whole inside counts, not just the rim.
                const float ex = (p.x - o.c.x) / (o.rx + t), ey = (p.y - o.c.y) / (o.ry + t);
                return ex * ex + ey * ey <= 1.0f;
            },
            [&](const auto&) { return whole_box(); },
        },
        a.kind.v);
}

std::array<P, 4> corners(const Annotation& a, float m) {
    const Box b = bounds(a);
    std::array<P, 4> out{P{b.min_x - m, b.min_y - m}, P{b.max_x + m, b.min_y - m}, P{b.max_x + m, b.max_y + m},
                         P{b.min_x - m, b.max_y + m}};
    if (a.rotation != 0.0f) {
        // The centre comes from the box without the margin; the margin is even on all sides, so it
        // does not shift the centre.
        const P c{(b.min_x + b.max_x) / 2.0f, (b.min_y + b.max_y) / 2.0f};
        for (P& k : out) k = rotate_about(k, c, a.rotation);
    }
    return out;
}

void translate(Annotation& a, float dx, float dy) {
    const auto move = [&](P& p) {
        p.x += dx;
        p.y += dy;
    };
    // Strokes are moved through edit(), so copies sharing the points stay where they are. Rotation
    // needs no change because its centre moves along.
    std::visit(Overloaded{
                   [&](Kind::Arrow& k) { move(k.a), move(k.b); },
                   [&](Kind::Line& k) { move(k.a), move(k.b); },
                   [&](Kind::Rect& k) { move(k.a), move(k.b); },
                   [&](Kind::Ellipse& k) { move(k.a), move(k.b); },
                   [&](Kind::Blur& k) { move(k.a), move(k.b); },
                   [&](Kind::Spotlight& k) { move(k.a), move(k.b); },
                   [&](Kind::Magnify& k) { move(k.a), move(k.b); },
                   [&](Kind::Pen& k) { std::ranges::for_each(k.pts.edit(), move); },
                   [&](Kind::Highlight& k) { std::ranges::for_each(k.pts.edit(), move); },
                   [&](Kind::Text& k) { move(k.pos); },
                   [&](Kind::Step& k) { move(k.pos); },
                   [&](Kind::Stamp& k) { move(k.pos); },
                   [&](Kind::Image& k) { move(k.pos); },
                   [&](Kind::Fill& k) { move(k.seed), move(k.area[0]), move(k.area[1]); },
               },
               a.kind.v);
}

// The area's corners are not sorted here, so x0 <= x1 and y0 <= y1 are expected. Boxes that merely
// touch do not count.
bool covers_area(const Annotation& a, float x0, float y0, float x1, float y1) {
    const Box b = turned_box(a);
    const float pad = area_pad(a);
    return x1 > b.min_x - pad && x0 < b.max_x + pad && y1 > b.min_y - pad && y0 < b.max_y + pad;
}

bool inside_area(const Annotation& a, float x0, float y0, float x1, float y1) {
    // covers_area makes no such exception, so a spotlight can be covered but is never inside.
    if (a.kind.tag() == Kind::Tag::Spotlight) return false;
    const Box b = turned_box(a);
    const float pad = area_pad(a);
    // For an area starting at 10, a padded edge at 9.6 still counts as inside, while 9.4 does not.
    return b.min_x - pad >= x0 - 0.5f && b.min_y - pad >= y0 - 0.5f && b.max_x + pad <= x1 + 0.5f &&
           b.max_y + pad <= y1 + 0.5f;
}

}  // namespace kivo::editor::model
