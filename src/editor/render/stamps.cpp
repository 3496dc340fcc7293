/*
 * Builds each stamp glyph from small shape helpers in a unit frame, then scales and moves it in
 * place for the caller. stamp_pieces() gets a fresh list from unit_pieces() and rewrites its
 * points, stroke widths and label size, so no state is shared between calls. List order is paint
 * order: a cut in the stamp's colour shows only if it comes after the ink it opens. Fill outlines
 * start with a centre point and end on their first outline point; stroke lines carry neither by
 * default, so closed strokes must repeat their start themselves.
 */
#include "editor/render/stamps.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kivo::editor::render {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTau = 2.0f * kPi;

using Piece = StampPiece;

// Both ends are included, hence the division by count - 1; count must be at least 2, since 1 would
// give 0/0. With y down, angles between 0 and pi lie below the centre and negative ones above it.
// The smile runs from 0.5 to pi - 0.5 around y -0.02 with radius 0.36, so its middle sits at y
// 0.34 and its ends near 0.15.
std::vector<P> arc(P c, float r, float t0, float t1, int count) {
    std::vector<P> out;
    for (int i = 0; i < count; ++i) {
        const float t = t0 + (t1 - t0) * float(i) / float(count - 1);
        out.push_back({c.x + r * std::cos(t), c.y + r * std::sin(t)});
    }
    return out;
}

// Has no leading centre, unlike circle_points(), because it is stroked. The extra point at a full
// turn closes the circle, as stroke lines are open.
std::vector<P> ring(float r) {
    std::vector<P> out;
    for (int i = 0; i < 48; ++i) out.push_back({r * std::cos(kTau * float(i) / 48), r * std::sin(kTau * float(i) / 48)});
    out.push_back({r * std::cos(kTau), r * std::sin(kTau)});
    return out;
}

Piece strokes(std::vector<std::vector<P>> lines, float width) { return {Piece::Strokes{std::move(lines), width}}; }
Piece ink(std::vector<P> pts) { return {Piece::FillInk{std::move(pts)}}; }
Piece cut(std::vector<P> pts) { return {Piece::FillStamp{std::move(pts)}}; }
// The size is in disc radii, so a stamp 100 across gets a label size of 62.
Piece label(const char* text) { return {Piece::Label{text, 1.24f}}; }

// The three cuts come last so that they paint over the fist. They run to x 0.48, beyond the ink's
// rightmost 0.42, which makes the slits open at the edge.
std::vector<Piece> thumbs_up() {
    return {
        ink(polygon_points({{-0.52f, -0.04f}, {-0.3f, -0.04f}, {-0.3f, 0.48f}, {-0.52f, 0.48f}})),
        ink(polygon_points({{-0.24f, -0.08f}, {0.4f, -0.08f}, {0.4f, 0.48f}, {-0.24f, 0.48f}})),
        ink(circle_points(0.34f, -0.02f, 0.08f)),
        ink(circle_points(0.34f, 0.42f, 0.08f)),
        ink(polygon_points({{-0.24f, -0.08f}, {-0.02f, -0.52f}, {0.16f, -0.5f}, {0.12f, -0.08f}})),
        ink(circle_points(0.07f, -0.5f, 0.09f)),
        cut(polygon_points({{0.12f, 0.08f}, {0.48f, 0.08f}, {0.48f, 0.12f}, {0.12f, 0.12f}})),
        cut(polygon_points({{0.12f, 0.22f}, {0.48f, 0.22f}, {0.48f, 0.26f}, {0.12f, 0.26f}})),
        cut(polygon_points({{0.12f, 0.36f}, {0.48f, 0.36f}, {0.48f, 0.4f}, {0.12f, 0.4f}})),
    };
}

// The leading minus on the cosine sum turns the curve upright for y down: at t = 0 the sum is 5
// and y is about -0.12, the notch; at t = pi it is -17 and y is about 0.63, the tip. Counting to
// 48 inclusive repeats the start and closes the outline.
std::vector<P> heart() {
    std::vector<P> out{{0.0f, 0.08f}};
    for (int i = 0; i <= 48; ++i) {
        const float t = kTau * float(i) / 48;
        const float s = std::sin(t);
        out.push_back({0.55f * s * s * s, 0.05f - 0.55f * (13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) -
                                                          std::cos(4 * t)) / 16});
    }
    return out;
}

std::vector<P> eye() {
    std::vector<P> out{{0, 0}};
    const auto lower = arc({0, 0.5f}, 0.86f, -(kPi - 0.62f), -0.62f, 16);
    const auto upper = arc({0, -0.5f}, 0.86f, 0.62f, kPi - 0.62f, 16);
    out.insert(out.end(), lower.begin(), lower.end());
    out.insert(out.end(), upper.begin(), upper.end());
    out.push_back(lower.front());
    return out;
}

// Goes up the left leg, over the half circle (top at y -0.42) and down the right leg. The legs end
// at y 0, inside the lock body that starts at -0.04, so their round caps are hidden.
std::vector<P> lock_shackle() {
    std::vector<P> out{{-0.24f, 0}};
    const auto a = arc({0, -0.18f}, 0.24f, kPi, kTau, 25);
    out.insert(out.end(), a.begin(), a.end());
    out.push_back({0.24f, 0});
    return out;
}

// Pieces are listed back to front. A value that matches no case falls out of the switch and yields
// an empty list.
std::vector<Piece> unit_pieces(StampShape s) {
    switch (s) {
    case StampShape::Check: return {strokes({{{-0.45f, 0.02f}, {-0.12f, 0.35f}, {0.48f, -0.3f}}}, 0.2f)};
    case StampShape::Cross:
        return {strokes({{{-0.35f, -0.35f}, {0.35f, 0.35f}}, {{0.35f, -0.35f}, {-0.35f, 0.35f}}}, 0.2f)};
    case StampShape::Warning: return {label("!")};
    case StampShape::Question: return {label("?")};
    case StampShape::Info: return {label("i")};
    case StampShape::Plus: return {strokes({{{-0.42f, 0}, {0.42f, 0}}, {{0, -0.42f}, {0, 0.42f}}}, 0.2f)};
    // Both thumbs share one upright drawing; stamp_pieces() turns it over for ThumbsDown.
    case StampShape::ThumbsUp:
    case StampShape::ThumbsDown: return thumbs_up();
    case StampShape::Smile:
        return {ink(circle_points(-0.22f, -0.16f, 0.1f)), ink(circle_points(0.22f, -0.16f, 0.1f)),
                strokes({arc({0, -0.02f}, 0.36f, 0.5f, kPi - 0.5f, 18)}, 0.12f)};
    // The mouth's angles are negative, so it arches upward: y 0.20 in the middle, about 0.34 at
    // the ends.
    case StampShape::Sad:
        return {ink(circle_points(-0.22f, -0.16f, 0.1f)), ink(circle_points(0.22f, -0.16f, 0.1f)),
                strokes({arc({0, 0.52f}, 0.32f, -(kPi - 0.6f), -0.6f, 16)}, 0.12f)};
    case StampShape::Heart: return {ink(heart())};
    case StampShape::Star: return {ink(star_points(0, 0.04f, 5, 0.62f, 0.25f))};
    case StampShape::Sparkle:
        return {ink(star_points(-0.08f, 0.08f, 4, 0.52f, 0.13f)), ink(star_points(0.36f, -0.36f, 4, 0.22f, 0.06f))};
    case StampShape::Lightning:
        return {ink(polygon_points({{0.16f, -0.62f}, {-0.34f, 0.1f}, {-0.02f, 0.1f}, {0.04f, -0.1f}})),
                ink(polygon_points({{0.02f, -0.1f}, {0.34f, -0.1f}, {-0.16f, 0.62f}, {-0.04f, 0.1f}}))};
    case StampShape::Idea:
        return {ink(circle_points(0, -0.16f, 0.36f)),
                ink(polygon_points({{-0.22f, 0.06f}, {0.22f, 0.06f}, {0.16f, 0.3f}, {-0.16f, 0.3f}})),
                ink(polygon_points({{-0.15f, 0.36f}, {0.15f, 0.36f}, {0.15f, 0.44f}, {-0.15f, 0.44f}})),
                ink(polygon_points({{-0.1f, 0.48f}, {0.1f, 0.48f}, {0.1f, 0.55f}, {-0.1f, 0.55f}}))};
    case StampShape::Flag:
        return {strokes({{{-0.36f, -0.5f}, {-0.36f, 0.56f}}}, 0.12f),
                ink(polygon_points(
                    {{-0.36f, -0.52f}, {0.46f, -0.52f}, {0.24f, -0.27f}, {0.46f, -0.02f}, {-0.36f, -0.02f}}))};
    case StampShape::Pin:
        return {ink(circle_points(0, -0.14f, 0.38f)), ink(polygon_points({{-0.3f, 0.06f}, {0.3f, 0.06f}, {0, 0.62f}})),
                cut(circle_points(0, -0.14f, 0.15f))};
    // The halves share the edge x = 0 from y -0.52 to the notch at 0.26. Move a shared corner in
    // both, or a gap or overlap appears.
    case StampShape::Bookmark:
        return {ink(polygon_points({{-0.32f, -0.52f}, {0, -0.52f}, {0, 0.26f}, {-0.32f, 0.56f}})),
                ink(polygon_points({{0, -0.52f}, {0.32f, -0.52f}, {0.32f, 0.56f}, {0, 0.26f}}))};
    // Order matters: the cut opens a hole of radius 0.25 in the eye, then the ink pupil of radius
    // 0.14 goes inside it.
    case StampShape::Eye: return {ink(eye()), cut(circle_points(0, 0, 0.25f)), ink(circle_points(0, 0, 0.14f))};
    case StampShape::Lock:
        return {strokes({lock_shackle()}, 0.11f),
                ink(polygon_points({{-0.4f, -0.04f}, {0.4f, -0.04f}, {0.4f, 0.54f}, {-0.4f, 0.54f}})),
                cut(circle_points(0, 0.18f, 0.08f)),
                cut(polygon_points({{-0.035f, 0.2f}, {0.035f, 0.2f}, {0.035f, 0.38f}, {-0.035f, 0.38f}}))};
    case StampShape::Clock:
        return {strokes({ring(0.5f)}, 0.1f), strokes({{{0, -0.32f}, {0, 0}, {0.24f, 0.12f}}}, 0.1f)};
    case StampShape::Target: return {strokes({ring(0.48f)}, 0.11f), ink(circle_points(0, 0, 0.2f))};
    case StampShape::Arrow:
        return {strokes({{{-0.46f, 0}, {0.12f, 0}}}, 0.18f),
                ink(polygon_points({{0.04f, -0.34f}, {0.5f, 0}, {0.04f, 0.34f}}))};
    case StampShape::Play: return {ink(polygon_points({{-0.22f, -0.38f}, {0.44f, 0}, {-0.22f, 0.38f}}))};
    }
    return {};
}

}  // namespace

// Gives 50 points: the centre, 48 around the circle and the closing one.
std::vector<P> circle_points(float x, float y, float r) {
    std::vector<P> out{{x, y}};
    for (int i = 0; i < 48; ++i)
        out.push_back({x + r * std::cos(kTau * float(i) / 48), y + r * std::sin(kTau * float(i) / 48)});
    out.push_back({x + r, y + r * std::sin(kTau)});
    return out;
}

// Starting at -pi/2 puts the first tip at the top. Even steps use the outer radius and odd ones
// the inner; the last step, 2n, is even and lands back on the first tip. With n = 5 the steps are
// 36 degrees and the list has 12 points. n must be positive.
std::vector<P> star_points(float x, float y, int n, float outer, float inner) {
    std::vector<P> out{{x, y}};
    for (int i = 0; i <= 2 * n; ++i) {
        const float angle = float(i) / float(2 * n) * kTau - kPi / 2;
        const float d = i % 2 == 0 ? outer : inner;
        out.push_back({x + d * std::cos(angle), y + d * std::sin(angle)});
    }
    return out;
}

// The centre is the mean of the corners, not the centroid of the area, so a new shape must be one
// that this point suits. At least one corner is required, for the division and for the closing
// point.
std::vector<P> polygon_points(std::initializer_list<P> corners) {
    P c{0, 0};
    for (const P& p : corners) c.x += p.x, c.y += p.y;
    c.x /= float(corners.size());
    c.y /= float(corners.size());
    std::vector<P> out{c};
    out.insert(out.end(), corners.begin(), corners.end());
    out.push_back(*corners.begin());
    return out;
}

std::vector<StampPiece> stamp_pieces(StampShape stamp, float cx, float cy, float size) {
    std::vector<StampPiece> pieces = unit_pieces(stamp);
    // The unit frame's radius is 1, so the scale is half the diameter. At size 40 and centre (100,
    // 100), the check's first point (-0.45, 0.02) becomes (91, 100.4) and its stroke width 0.2
    // becomes 4.
    const float half = size / 2.0f;
    // Negating y before the centre is added flips the glyph within its own disc. This is a mirror,
    // not a half turn: x stays put and the outlines' winding reverses.
    const float f = stamp == StampShape::ThumbsDown ? -1.0f : 1.0f;
    const auto place = [&](P& p) { p = {cx + p.x * half, cy + p.y * half * f}; };
    for (StampPiece& piece : pieces) {
        if (auto* s = std::get_if<StampPiece::Strokes>(&piece.v)) {
            for (auto& line : s->lines) std::for_each(line.begin(), line.end(), place);
            // Lengths are scaled by half alone; applying the flip here would make them negative.
            s->width *= half;
        } else if (auto* i = std::get_if<StampPiece::FillInk>(&piece.v)) {
            std::for_each(i->points.begin(), i->points.end(), place);
        } else if (auto* c = std::get_if<StampPiece::FillStamp>(&piece.v)) {
            std::for_each(c->points.begin(), c->points.end(), place);
        } else if (auto* l = std::get_if<StampPiece::Label>(&piece.v)) {
            l->size *= half;
        }
    }
    return pieces;
}

}  // namespace kivo::editor::render
