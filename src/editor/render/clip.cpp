#include "editor/render/clip.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace kivo::editor::render {

namespace {

bool finite(DevicePoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }

bool same(DevicePoint a, DevicePoint b) { return a.x == b.x && a.y == b.y; }

// Builds the runs: a point is kept when it is at least `min_step` from the last kept one.
struct RunBuilder {
    double min_step;
    std::vector<Run> runs;
    bool open = false;
    DevicePoint pending{};  // the latest point dropped as too close, kept if it ends the run
    bool has_pending = false;

    void add(DevicePoint p) {
        if (!open) {
            runs.push_back({p});
            open = true;
            has_pending = false;
            return;
        }
        const DevicePoint last = runs.back().back();
        if (std::hypot(p.x - last.x, p.y - last.y) < min_step) {
            pending = p;
            has_pending = true;
            return;
        }
        runs.back().push_back(p);
        has_pending = false;
    }
    void end() {
        if (open && has_pending) runs.back().push_back(pending);
        open = false;
        has_pending = false;
    }
};

}  // namespace

std::optional<std::pair<DevicePoint, DevicePoint>> clip_segment(DevicePoint a, DevicePoint b, const Box& box) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - box.x0, box.x1 - a.x, a.y - box.y0, box.y1 - a.y};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return std::nullopt;
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0) t0 = std::max(t0, r);
        else t1 = std::min(t1, r);
        if (t0 > t1) return std::nullopt;
    }
    return std::pair{DevicePoint{a.x + t0 * dx, a.y + t0 * dy}, DevicePoint{a.x + t1 * dx, a.y + t1 * dy}};
}

DevicePoint apply(const Transform& t, P p) {
    return {double(t.sx) * p.x + double(t.kx) * p.y + t.tx, double(t.ky) * p.x + double(t.sy) * p.y + t.ty};
}

std::vector<Run> visible_runs(std::span<const P> points, const Transform& t, const Box& box, double min_step) {
    RunBuilder out{min_step, {}};
    if (points.size() == 1) {
        const DevicePoint p = apply(t, points[0]);
        if (finite(p) && p.x >= box.x0 && p.x <= box.x1 && p.y >= box.y0 && p.y <= box.y1) out.runs.push_back({p});
        return std::move(out.runs);
    }
    for (std::size_t i = 1; i < points.size(); ++i) {
        const DevicePoint a = apply(t, points[i - 1]), b = apply(t, points[i]);
        const auto inside = finite(a) && finite(b) ? clip_segment(a, b, box) : std::nullopt;
        if (!inside) {
            out.end();
            continue;
        }
        // A clipped start begins a new run: its cut is on the box's edge, outside the picture.
        if (!same(inside->first, a)) out.end();
        out.add(inside->first);
        out.add(inside->second);
        if (!same(inside->second, b)) out.end();
    }
    out.end();
    return std::move(out.runs);
}

Run clip_polygon(std::span<const P> points, const Transform& t, const Box& box) {
    Run poly;
    poly.reserve(points.size());
    for (P q : points) {
        poly.push_back(apply(t, q));
        if (!finite(poly.back())) return {};
    }
    // One edge of the box at a time: keep what lies on its inner side. A crossing
    // takes the edge's own coordinate, exact however far away its ends were.
    struct Side {
        bool vertical;  // an edge x = at, else y = at
        double at, inward;
    };
    const Side sides[] = {{true, box.x0, 1}, {true, box.x1, -1}, {false, box.y0, 1}, {false, box.y1, -1}};
    for (const Side& side : sides) {
        const auto depth = [&](DevicePoint p) { return side.inward * ((side.vertical ? p.x : p.y) - side.at); };
        Run next;
        next.reserve(poly.size() + 4);
        for (std::size_t i = 0; i < poly.size(); ++i) {
            const DevicePoint a = poly[i], b = poly[(i + 1) % poly.size()];
            const double da = depth(a), db = depth(b);
            if (da >= 0) next.push_back(a);
            if ((da >= 0) != (db >= 0)) {
                const double f = da / (da - db);
                next.push_back(side.vertical ? DevicePoint{side.at, a.y + f * (b.y - a.y)}
                                             : DevicePoint{a.x + f * (b.x - a.x), side.at});
            }
        }
        poly = std::move(next);
        if (poly.empty()) break;
    }
    return poly;
}

DiscOver disc_over(const Box& box, DevicePoint c, double r) {
    const double nx = std::clamp(c.x, box.x0, box.x1) - c.x, ny = std::clamp(c.y, box.y0, box.y1) - c.y;
    if (std::hypot(nx, ny) >= r) return DiscOver::Misses;
    const double fx = std::max(std::abs(c.x - box.x0), std::abs(c.x - box.x1));
    const double fy = std::max(std::abs(c.y - box.y0), std::abs(c.y - box.y1));
    return std::hypot(fx, fy) <= r ? DiscOver::Covers : DiscOver::Crosses;
}

Run large_disc_piece(const Box& box, DevicePoint c, double r) {
    // Seen from the box's middle the edge is a gentle curve: the outward
    // direction u, the edge's distance along it, then a parabola across the box.
    const DevicePoint m{(box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2};
    const double d = std::hypot(m.x - c.x, m.y - c.y);
    if (!(d > 0) || !std::isfinite(d)) return {};
    const DevicePoint u{(m.x - c.x) / d, (m.y - c.y) / d}, v{-u.y, u.x};
    const double reach = std::hypot(box.x1 - box.x0, box.y1 - box.y0);
    const double edge = std::clamp(r - d, -2 * reach, 2 * reach);
    constexpr int kSteps = 64;
    Run out;
    out.reserve(kSteps + 3);
    for (int i = 0; i <= kSteps; ++i) {
        const double s = reach * (2.0 * i / kSteps - 1.0);
        const double along = edge - s * s / (2 * r);
        out.push_back({m.x + along * u.x + s * v.x, m.y + along * u.y + s * v.y});
    }
    const double back = -3 * reach;
    out.push_back({m.x + back * u.x + reach * v.x, m.y + back * u.y + reach * v.y});
    out.push_back({m.x + back * u.x - reach * v.x, m.y + back * u.y - reach * v.y});
    return out;
}

}  // namespace kivo::editor::render
