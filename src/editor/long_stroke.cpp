#include "editor/long_stroke.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

namespace kivo::editor {

namespace {

using model::Kind;
using model::P;

// Points drawn between two looks at whether the drawing was given up.
constexpr std::size_t kGiveUpCheck = 256;

std::span<const P> stroke_points(const model::Annotation& a) {
    if (const auto* pen = a.kind.get<Kind::Pen>()) return pen->pts;
    if (const auto* h = a.kind.get<Kind::Highlight>()) return h->pts;
    return {};
}

// Narrows [t0, t1] to where a + t * d lies within [lo, hi]; false when nowhere.
bool clip_axis(double a, double d, double lo, double hi, double& t0, double& t1) {
    if (d == 0) return a >= lo && a <= hi;
    const double ta = (lo - a) / d, tb = (hi - a) / d;
    t0 = std::max(t0, std::min(ta, tb));
    t1 = std::min(t1, std::max(ta, tb));
    return t0 <= t1;
}

// Coverage of the stroke, one byte a pixel; crossings keep the larger value.
class Coverage {
public:
    Coverage(std::uint32_t width, std::uint32_t height, double radius)
        : width_(width), height_(height), radius_(radius), mask_(std::size_t(width) * height, 0),
          chunks_((width + kChunk - 1) / kChunk), open_(std::size_t(chunks_) * height, kChunk) {
        if (width % kChunk)
            for (std::uint32_t y = 0; y < height; ++y) open_[std::size_t(y) * chunks_ + chunks_ - 1] = width % kChunk;
    }

    // The capsule of the radius around segment a-b, anti-aliased over one pixel.
    void segment(double ax, double ay, double bx, double by) {
        const double reach = radius_ + 1;
        // Only the part within reach of the pixels: beyond it the capsule
        // covers none of them, so a stroke reaching far past a picture drawn
        // for what is shown costs what lies in it.
        double s0 = 0, s1 = 1;
        if (!clip_axis(ax, bx - ax, -reach, width_ + reach, s0, s1) ||
            !clip_axis(ay, by - ay, -reach, height_ + reach, s0, s1))
            return;
        if (s0 > 0 || s1 < 1) {
            const double fx = bx - ax, fy = by - ay;
            bx = ax + s1 * fx, by = ay + s1 * fy;
            ax += s0 * fx, ay += s0 * fy;
        }
        const double dx = bx - ax, dy = by - ay, length2 = dx * dx + dy * dy;
        const long top = std::max(0L, long(std::floor(std::min(ay, by) - reach)));
        const long bottom = std::min(long(height_) - 1, long(std::ceil(std::max(ay, by) + reach)));
        for (long y = top; y <= bottom; ++y) {
            const double yc = double(y) + 0.5;
            // The part of the segment within reach of this row, as a span of x.
            double t0 = 0, t1 = 1;
            if (dy != 0) {
                const double ta = (yc - reach - ay) / dy, tb = (yc + reach - ay) / dy;
                t0 = std::max(0.0, std::min(ta, tb));
                t1 = std::min(1.0, std::max(ta, tb));
                if (t0 > t1) continue;
            } else if (std::abs(ay - yc) > reach) {
                continue;
            }
            const double x0 = ax + t0 * dx, x1 = ax + t1 * dx;
            const long left = std::max(0L, long(std::floor(std::min(x0, x1) - reach)));
            const long right = std::min(long(width_) - 1, long(std::ceil(std::max(x0, x1) + reach)));
            std::uint8_t* row = mask_.data() + std::size_t(y) * width_;
            std::uint32_t* open = open_.data() + std::size_t(y) * chunks_;
            for (long x = left; x <= right; ++x) {
                // Pixels fully covered already take no more: a stroke scribbled all over costs about its rows.
                if (open[x / kChunk] == 0) {
                    x = (x / kChunk + 1) * kChunk - 1;
                    continue;
                }
                if (row[x] == 255) continue;
                const double px = double(x) + 0.5 - ax, py = yc - ay;
                const double t = length2 > 0 ? std::clamp((px * dx + py * dy) / length2, 0.0, 1.0) : 0.0;
                const double ex = px - t * dx, ey = py - t * dy;
                const double cover = std::clamp(radius_ + 0.5 - std::sqrt(ex * ex + ey * ey), 0.0, 1.0);
                const auto value = std::uint8_t(cover * 255 + 0.5);
                if (value <= row[x]) continue;
                if (value == 255) --open[x / kChunk];
                row[x] = value;
            }
        }
    }

    const std::vector<std::uint8_t>& mask() const { return mask_; }

private:
    std::uint32_t width_, height_;
    double radius_;
    std::vector<std::uint8_t> mask_;
    static constexpr std::uint32_t kChunk = 32;
    std::uint32_t chunks_;              // per row
    std::vector<std::uint32_t> open_;  // per row and chunk of it, the pixels not yet fully covered
};

}  // namespace

bool is_long_stroke(const model::Annotation& a) { return stroke_points(a).size() > kLongStrokePoints; }

StrokePicture draw_long_stroke(const model::Annotation& a, float zoom, std::uint64_t max_pixels,
                               std::optional<model::Box> within, const std::atomic<bool>* given_up) {
    const std::span<const P> points = stroke_points(a);
    const bool highlight = a.kind.tag() == Kind::Tag::Highlight;
    if (!(zoom > 0) || !std::isfinite(zoom)) return {};
    // The screen stroke, in picture pixels.
    const double screen = std::max(double(zoom) * a.width, 1.0) * (highlight ? 4 : 1);
    const double half = screen / zoom / 2;
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    for (P p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        x0 = std::min(x0, double(p.x)), y0 = std::min(y0, double(p.y));
        x1 = std::max(x1, double(p.x)), y1 = std::max(y1, double(p.y));
    }
    const double margin = half + 1 / double(zoom);
    x0 -= margin, y0 -= margin, x1 += margin, y1 += margin;
    if (within) {
        x0 = std::max(x0, double(within->min_x)), y0 = std::max(y0, double(within->min_y));
        x1 = std::min(x1, double(within->max_x)), y1 = std::min(y1, double(within->max_y));
    }
    const double w = x1 - x0, h = y1 - y0;
    if (!std::isfinite(w) || !std::isfinite(h) || !(w > 0) || !(h > 0)) return {};
    max_pixels = std::clamp<std::uint64_t>(max_pixels, 1, kLongStrokePixels);
    double scale = std::min({double(zoom), std::sqrt(double(max_pixels) / (w * h)), kLongStrokeSide / w,
                             kLongStrokeSide / h});
    const auto side = [&](double v) { return std::uint32_t(std::clamp(std::ceil(v * scale), 1.0, double(kLongStrokeSide))); };
    // Whole pixels round the sides up: a picture at the limit shrinks a little more.
    while (std::uint64_t(side(w)) * side(h) > max_pixels && (side(w) > 1 || side(h) > 1)) scale *= 0.999;
    const std::uint32_t width = side(w), height = side(h);

    Coverage coverage(width, height, half * scale);
    bool have_last = false;
    double lx = 0, ly = 0;
    std::size_t done = 0;
    for (P p : points) {
        if (given_up && ++done % kGiveUpCheck == 0 && given_up->load(std::memory_order_relaxed)) return {};
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            have_last = false;  // a point that is not a number ends the line there
            continue;
        }
        const double x = (p.x - x0) * scale, y = (p.y - y0) * scale;
        if (have_last && std::abs(x - lx) < 0.1 && std::abs(y - ly) < 0.1) continue;
        coverage.segment(have_last ? lx : x, have_last ? ly : y, x, y);
        lx = x, ly = y, have_last = true;
    }

    StrokePicture out;
    out.box = {float(x0), float(y0), float(x0 + width / scale), float(y0 + height / scale)};
    out.pixels = RgbaImage::filled(width, height);
    const std::uint8_t alpha = highlight ? 110 : a.color[3];
    const std::vector<std::uint8_t>& mask = coverage.mask();
    for (std::size_t i = 0; i < mask.size(); ++i) {
        std::uint8_t* px = out.pixels.pixels.data() + i * 4;
        px[0] = a.color[0], px[1] = a.color[1], px[2] = a.color[2];
        px[3] = std::uint8_t((unsigned(mask[i]) * alpha + 127) / 255);
    }
    return out;
}

}  // namespace kivo::editor
