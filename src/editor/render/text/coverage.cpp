/*
 * Converts outlines to anti-aliased coverage in two stages. Curves are flattened into chords, and
 * each chord goes through line(), which stores in area_ how much coverage changes from one pixel
 * to the next. Only the running sum in for_each() turns these changes into coverage, so every
 * segment has to be added before it is called. That sum is not reset between rows, so contours
 * must be closed for their contributions to cancel.
 */
#include "editor/render/text/coverage.hpp"

#include <algorithm>
#include <cmath>

namespace kivo::editor::render {

// The four spare cells take what an edge at x = width writes in the last row. In the other rows
// that write lands at the start of the next row, where the running sum picks it up.
CoverageBuffer::CoverageBuffer(std::uint32_t width, std::uint32_t height)
    : width_(width), height_(height), area_(std::size_t(width) * height + 4, 0.0f) {}

void CoverageBuffer::line(float ax, float ay, float bx, float by) {
    // A horizontal edge changes no coverage and would divide by zero below. One sum is enough to
    // find a NaN or infinity in any of the four values.
    if (ay == by || !std::isfinite(ax + ay + bx + by)) return;
    const float w = float(width_);
    // An edge left of the buffer becomes an edge at column 0, so it still covers the pixels to its
    // right.
    ax = std::clamp(ax, 0.0f, w), bx = std::clamp(bx, 0.0f, w);
    const float dir = ay < by ? 1.0f : -1.0f;
    const float x0 = ay < by ? ax : bx, y0 = ay < by ? ay : by;
    const float x1 = ay < by ? bx : ax, y1 = ay < by ? by : ay;
    const float dxdy = (x1 - x0) / (y1 - y0);
    float x = x0;
    // Moves x to where the edge enters row 0: from y0 = -2 with slope 0.5, x grows by 1.
    if (y0 < 0.0f) x -= y0 * dxdy;
    const auto row_end = std::min<std::int64_t>(height_, std::int64_t(std::ceil(y1)));
    for (std::int64_t row = std::max<std::int64_t>(0, std::int64_t(std::floor(y0))); row < row_end; ++row) {
        const std::size_t start = std::size_t(row) * width_;
        const float fy = float(row);
        const float dy = std::min(fy + 1.0f, y1) - std::max(fy, y0);
        const float xnext = x + dxdy * dy;
        const float d = dy * dir;
        const float lo = std::min(x, xnext), hi = std::max(x, xnext);
        const float lo_floor = std::floor(lo);
        const auto lo_i = std::size_t(lo_floor);
        const float hi_ceil = std::ceil(hi);
        const auto hi_i = std::size_t(hi_ceil);
        // Within one column the mean distance from its left edge splits d. For x from 2.25 to 2.75
        // and d = 1, cells 2 and 3 get 0.5 each, which sums to 0.5 and then 1.
        if (hi_i <= lo_i + 1) {
            const float mid = 0.5f * (x + xnext) - lo_floor;
            area_[start + lo_i] += d - d * mid;
            area_[start + lo_i + 1] += d * mid;
        } else {
            // Across columns, a0 and am are the corner triangles at both ends. For x from 0.5 to
            // 2.5 and d = 1, the running sum reads 0.0625, 0.5, 0.9375, 1.
            const float s = 1.0f / (hi - lo);
            const float lo_f = lo - lo_floor;
            const float a0 = 0.5f * s * (1.0f - lo_f) * (1.0f - lo_f);
            const float hi_f = hi - hi_ceil + 1.0f;
            const float am = 0.5f * s * hi_f * hi_f;
            area_[start + lo_i] += d * a0;
            if (hi_i == lo_i + 2) {
                area_[start + lo_i + 1] += d * (1.0f - a0 - am);
            } else {
                const float a1 = s * (1.5f - lo_f);
                area_[start + lo_i + 1] += d * (a1 - a0);
                for (std::size_t xi = lo_i + 2; xi < hi_i - 1; ++xi) area_[start + xi] += d * s;
                const float a2 = a1 + float(hi_i - lo_i - 3) * s;
                area_[start + hi_i - 1] += d * (1.0f - a2 - am);
            }
            area_[start + hi_i] += d * am;
        }
        x = xnext;
    }
}

void CoverageBuffer::quad(float x0, float y0, float cx, float cy, float x1, float y1) {
    const float devx = x0 - 2.0f * cx + x1, devy = y0 - 2.0f * cy + y1;
    const float dd = devx * devx + devy * devy;
    // The count grows with the square root of the curve's deviation: 0 gives one chord, and 12
    // pixels give 1 + floor(4.56) = 5.
    const int n = 1 + int(std::floor(std::sqrt(std::sqrt(3.0f * dd))));
    float px = x0, py = y0;
    for (int i = 1; i <= n; ++i) {
        const float t = float(i) / float(n), u = 1.0f - t;
        const float qx = u * u * x0 + 2.0f * u * t * cx + t * t * x1;
        const float qy = u * u * y0 + 2.0f * u * t * cy + t * t * y1;
        line(px, py, qx, qy);
        px = qx, py = qy;
    }
}

void CoverageBuffer::cubic(float x0, float y0, float c1x, float c1y, float c2x, float c2y, float x1, float y1) {
    const float d1x = x0 - 2.0f * c1x + c2x, d1y = y0 - 2.0f * c1y + c2y;
    const float d2x = c1x - 2.0f * c2x + x1, d2y = c1y - 2.0f * c2y + y1;
    const float dd = std::max(d1x * d1x + d1y * d1y, d2x * d2x + d2y * d2y);
    // The larger bend of the two halves decides, and doubling after the floor makes n odd: a
    // deviation of 12 gives 1 + 4 * 2 = 9.
    const int n = 1 + int(std::floor(std::sqrt(std::sqrt(3.0f * dd)))) * 2;
    float px = x0, py = y0;
    for (int i = 1; i <= n; ++i) {
        const float t = float(i) / float(n), u = 1.0f - t;
        const float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, e = t * t * t;
        const float qx = a * x0 + b * c1x + c * c2x + e * x1;
        const float qy = a * y0 + b * c1y + c * c2y + e * y1;
        line(px, py, qx, qy);
        px = qx, py = qy;
    }
}

}  // namespace kivo::editor::render
