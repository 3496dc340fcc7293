#include "editor/render/tiled_stroke.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>
#include <unordered_set>

#include "core/cairo_ptr.hpp"

namespace kivo::editor::render {

namespace {

constexpr std::uint32_t kTile = 64;
// A single pass costs about the ink it lays down; past this many layers over
// the whole picture the tiles cost less. The floor keeps every ordinary
// stroke on a small picture in the single pass.
constexpr double kLayers = 16;
constexpr double kLeastInk = 1 << 26;

// Ink is laid on a grid this fine: a stroke this far off cannot be told
// apart, and a stroke gone over again on the grid is drawn once.
constexpr double kGrid = 0.25;

DevicePoint on_grid(DevicePoint p) { return {std::round(p.x / kGrid) * kGrid, std::round(p.y / kGrid) * kGrid}; }

// A segment's ends on the grid, either way round.
struct SegmentKey {
    double x0, y0, x1, y1;
    bool operator==(const SegmentKey&) const = default;
};

struct SegmentKeyHash {
    std::size_t operator()(const SegmentKey& k) const {
        std::size_t h = 0;
        for (double v : {k.x0, k.y0, k.x1, k.y1}) h = h * 1000003 ^ std::hash<double>{}(v);
        return h;
    }
};

SegmentKey key_of(DevicePoint a, DevicePoint b) {
    if (std::tie(b.x, b.y) < std::tie(a.x, a.y)) std::swap(a, b);
    return {a.x, a.y, b.x, b.y};
}

// The runs' segments on the grid, in drawing order, each drawn once.
struct Segments {
    struct Segment {
        DevicePoint a, b;
        bool joins;  // goes on from where the one before ends, with a join rather than two caps
    };
    std::vector<Segment> list;

    explicit Segments(const std::vector<Run>& runs) {
        std::unordered_set<SegmentKey, SegmentKeyHash> seen;
        for (const Run& run : runs) {
            bool after_repeat = false;
            for (std::size_t i = 0; i + 1 < run.size(); ++i) {
                const DevicePoint a = on_grid(run[i]), b = on_grid(run[i + 1]);
                if (!seen.insert(key_of(a, b)).second) {
                    after_repeat = true;
                    continue;
                }
                // The repeat before comes along again, so that the join between them is drawn.
                if (after_repeat) list.push_back({on_grid(run[i - 1]), a, false});
                list.push_back({a, b, i > 0});
                after_repeat = false;
            }
        }
    }
    std::size_t size() const { return list.size(); }
    DevicePoint from(std::size_t k) const { return list[k].a; }
    DevicePoint to(std::size_t k) const { return list[k].b; }
    bool joins(std::size_t k) const { return list[k].joins; }
};

struct Tile {
    CairoSurfacePtr mask;  // A8 coverage, made when first drawn on
    bool full = false;
    std::vector<std::size_t> batch;  // the segments of the current batch that may touch it
};

bool same(DevicePoint a, DevicePoint b) { return a.x == b.x && a.y == b.y; }

bool fully_covered(cairo_surface_t* mask) {
    const std::uint8_t* data = cairo_image_surface_get_data(mask);
    if (!data) return false;
    const int w = cairo_image_surface_get_width(mask), h = cairo_image_surface_get_height(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = data + std::size_t(y) * std::size_t(stride);
        if (!std::all_of(row, row + w, [](std::uint8_t a) { return a == 255; })) return false;
    }
    return true;
}

class TiledStroke {
public:
    TiledStroke(const Pixmap& pm, const std::vector<Run>& runs, StrokeStyle style)
        : width_(pm.width()), height_(pm.height()), cols_((width_ + kTile - 1) / kTile),
          rows_((height_ + kTile - 1) / kTile), style_(style), reach_(style.width / 2 + 2), segments_(runs),
          tiles_(std::size_t(cols_) * rows_) {}

    void draw_coverage() {
        for (std::size_t start = 0; start < segments_.size(); start += kStrokeBatch) {
            const std::size_t end = std::min(segments_.size(), start + kStrokeBatch);
            // The segment before the batch comes along when it joins on, so that its join is drawn.
            for (std::size_t k = segments_.joins(start) ? start - 1 : start; k < end; ++k)
                for_tiles_near(k, [&](std::size_t index) {
                    Tile& tile = tiles_[index];
                    if (tile.full) return;
                    if (tile.batch.empty()) touched_.push_back(index);
                    tile.batch.push_back(k);
                });
            for (std::size_t index : touched_) stroke_batch(index);
            touched_.clear();
        }
    }

    void lay_on(Pixmap& pm, const Paint& paint) const {
        pm.draw([&](cairo_t* cr) {
            cairo_set_source_rgba(cr, paint.r, paint.g, paint.b, paint.a);
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            for (std::size_t index = 0; index < tiles_.size(); ++index)
                if (tiles_[index].mask) cairo_mask_surface(cr, tiles_[index].mask.get(), x_of(index), y_of(index));
        });
    }

    const TiledWork& work() const { return work_; }

private:
    double x_of(std::size_t index) const { return double(index % cols_) * kTile; }
    double y_of(std::size_t index) const { return double(index / cols_) * kTile; }

    // Calls f with every tile that segment k, grown by the reach, may touch:
    // per row of tiles, the columns its part within the row's band spans.
    template <class F>
    void for_tiles_near(std::size_t k, F f) const {
        const DevicePoint a = segments_.from(k), b = segments_.to(k);
        const auto clamp_to = [](double v, std::uint32_t n) { return std::size_t(std::clamp(v, 0.0, double(n - 1))); };
        const double top = std::min(a.y, b.y) - reach_, bottom = std::max(a.y, b.y) + reach_;
        if (bottom < 0 || top >= height_) return;
        const std::size_t r0 = clamp_to(std::floor(top / kTile), rows_), r1 = clamp_to(std::floor(bottom / kTile), rows_);
        for (std::size_t r = r0; r <= r1; ++r) {
            const double band0 = double(r) * kTile - reach_, band1 = double(r + 1) * kTile + reach_;
            double t0 = 0, t1 = 1;
            if (const double dy = b.y - a.y; dy != 0) {
                const double ta = (band0 - a.y) / dy, tb = (band1 - a.y) / dy;
                t0 = std::max(t0, std::min(ta, tb));
                t1 = std::min(t1, std::max(ta, tb));
                if (t0 > t1) continue;
            }
            const double xa = a.x + t0 * (b.x - a.x), xb = a.x + t1 * (b.x - a.x);
            const double left = std::min(xa, xb) - reach_, right = std::max(xa, xb) + reach_;
            if (right < 0 || left >= width_) continue;
            const std::size_t c0 = clamp_to(std::floor(left / kTile), cols_), c1 = clamp_to(std::floor(right / kTile), cols_);
            for (std::size_t c = c0; c <= c1; ++c) f(r * cols_ + c);
        }
    }

    void stroke_batch(std::size_t index) {
        Tile& tile = tiles_[index];
        const double x = x_of(index), y = y_of(index);
        if (!tile.mask)
            tile.mask.reset(cairo_image_surface_create(CAIRO_FORMAT_A8, int(std::min<double>(kTile, width_ - x)),
                                                       int(std::min<double>(kTile, height_ - y))));
        {
            const CairoPtr cr(cairo_create(tile.mask.get()));
            cairo_translate(cr.get(), -x, -y);
            // Each segment is cut to the tile grown by the reach: its cut ends' caps stay outside the tile.
            const Box near = Box{x, y, x + kTile, y + kTile}.grown(reach_);
            bool joinable = false;  // the path so far ends where the last segment ended, uncut
            std::size_t last = 0;
            for (std::size_t k : tile.batch) {
                const DevicePoint a = segments_.from(k), b = segments_.to(k);
                const auto piece = clip_segment(a, b, near);
                if (!piece) {
                    joinable = false;
                    continue;
                }
                const auto [p, q] = *piece;
                if (!(joinable && k == last + 1 && segments_.joins(k) && same(p, a))) cairo_move_to(cr.get(), p.x, p.y);
                cairo_line_to(cr.get(), q.x, q.y);
                joinable = same(q, b);
                last = k;
                work_.pieces += 1;
            }
            cairo_set_line_width(cr.get(), style_.width);
            cairo_set_line_cap(cr.get(), style_.cap);
            cairo_set_line_join(cr.get(), CAIRO_LINE_JOIN_ROUND);
            cairo_stroke(cr.get());
        }
        cairo_surface_flush(tile.mask.get());
        tile.full = fully_covered(tile.mask.get());
        work_.tile_strokes += 1;
        tile.batch.clear();
    }

    std::uint32_t width_, height_, cols_, rows_;
    StrokeStyle style_;
    double reach_;  // how far from its segment a stroke's ink and anti-aliasing may go
    Segments segments_;
    std::vector<Tile> tiles_;
    std::vector<std::size_t> touched_;  // tiles with segments in the current batch
    TiledWork work_;
};

}  // namespace

bool needs_tiles(const std::vector<Run>& runs, double width, const Pixmap& pixmap) {
    const double budget = std::max(kLayers * double(pixmap.width()) * double(pixmap.height()), kLeastInk);
    double ink = 0;
    for (const Run& run : runs)
        for (std::size_t i = 1; i < run.size(); ++i) {
            const double length = std::hypot(run[i].x - run[i - 1].x, run[i].y - run[i - 1].y);
            ink += (length + width + 2) * (width + 2);
            if (!(ink <= budget)) return true;
        }
    return false;
}

TiledWork stroke_in_tiles(Pixmap& pixmap, const std::vector<Run>& runs, const Paint& paint, StrokeStyle style) {
    TiledStroke stroke(pixmap, runs, style);
    stroke.draw_coverage();
    stroke.lay_on(pixmap, paint);
    return stroke.work();
}

}  // namespace kivo::editor::render
