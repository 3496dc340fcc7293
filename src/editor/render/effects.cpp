#include "editor/render/effects.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/bands.hpp"
#include "core/fatal.hpp"
#include "editor/render/enlarge.hpp"
#include "editor/render/flood_fill.hpp"
#include "editor/render/gaussian.hpp"

namespace kivo::editor::render {

namespace {

// Raised to 0, truncated toward zero and saturated into u32 (not-a-number gives 0).
std::uint32_t to_pixel(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
    return std::uint32_t(v);
}

// The slider stops at 100, but enlarging a small picture takes its marks
// beyond (its scale stays at the floor of 8 while it grows). A block as large
// as the largest canvas side is as strong as any can be.
constexpr float kMaxStrength = 50.0f * 40000.0f / 8.0f;

float clamp_strength(float strength) { return std::isnan(strength) ? 1.0f : std::clamp(strength, 1.0f, kMaxStrength); }

RgbaImage cut(const RgbaImage& picture, PixelRegion r) {
    RgbaImage out = RgbaImage::filled(r.x1 - r.x0, r.y1 - r.y0);
    for (std::uint32_t y = 0; y < out.height; ++y)
        std::copy_n(picture.at(r.x0, r.y0 + y), std::size_t(out.width) * 4, out.at(0, y));
    return out;
}

// Rows of source summed in 16-bit lanes never overflow up to this many (of 255 each).
constexpr std::uint32_t kNarrowRows = 257;

// Adds the rows [first, last) of the region, byte by byte, to `lanes` (four
// per pixel), whose old values are dropped. Whole rows at a time in 16-bit
// lanes, which the compiler turns into vector code eight or sixteen at once.
__attribute__((target_clones("avx2", "default")))
void add_narrow(const RgbaImage& picture, PixelRegion r, std::uint32_t first, std::uint32_t last,
                std::vector<std::uint16_t>& lanes) {
    const std::uint8_t* row = picture.at(r.x0, r.y0 + first);
    for (std::size_t i = 0; i < lanes.size(); ++i) lanes[i] = row[i];
    for (std::uint32_t y = first + 1; y < last; ++y) {
        row = picture.at(r.x0, r.y0 + y);
        for (std::size_t i = 0; i < lanes.size(); ++i) lanes[i] += row[i];
    }
}

// The same for any number of rows, taken kNarrowRows at a time into `sums`.
void add_rows(const RgbaImage& picture, PixelRegion r, std::uint32_t first, std::uint32_t last,
              std::vector<std::uint16_t>& lanes, std::vector<std::uint64_t>& sums) {
    std::fill(sums.begin(), sums.end(), 0);
    for (std::uint32_t part = first; part < last; part += std::min(last - part, kNarrowRows)) {
        add_narrow(picture, r, part, part + std::min(last - part, kNarrowRows), lanes);
        for (std::size_t i = 0; i < lanes.size(); ++i) sums[i] += lanes[i];
    }
}

// Boxes of fewer pixels than this sum any channel, plus half their count, in 32 bits.
constexpr std::uint64_t kNarrowBoxPixels = std::uint64_t(1) << 24;

// One row of boxes, each the rounded average of its columns' sums (`columns`,
// four a pixel) from edge x to edge x + 1 of `edges`, over `rows` rows; sums
// are taken in `Sum`, which must hold any box's sum.
template <typename Sum, typename Column>
void box_row(const Column* columns, const std::vector<std::uint32_t>& edges, std::uint32_t rows, std::uint8_t* o) {
    for (std::size_t x = 0; x + 1 < edges.size(); ++x) {
        const std::uint32_t left = edges[x], right = edges[x + 1];
        Sum acc[4] = {0, 0, 0, 0};
        for (std::uint32_t sx = left; sx < right; ++sx)
            for (int c = 0; c < 4; ++c) acc[c] += columns[std::size_t(sx) * 4 + c];
        const Sum n = Sum(right - left) * rows;
        for (int c = 0; c < 4; ++c) o[x * 4 + c] = std::uint8_t((acc[c] + n / 2) / n);
    }
}

}  // namespace

PixelRegion pixel_region(float ax, float ay, float bx, float by, std::uint32_t width, std::uint32_t height) {
    PixelRegion r;
    r.x0 = std::min(to_pixel(std::fmin(ax, bx)), width);
    r.x1 = std::min(to_pixel(std::fmax(ax, bx)), width);
    r.y0 = std::min(to_pixel(std::fmin(ay, by)), height);
    r.y1 = std::min(to_pixel(std::fmax(ay, by)), height);
    return r;
}

std::uint32_t picture_scale(std::uint32_t width, std::uint32_t height) {
    return std::max<std::uint32_t>(std::max(width, height) / 120, 8);
}

std::uint32_t pixelate_block_size(float strength, std::uint32_t scale) {
    const float v = std::round(clamp_strength(strength) * float(scale) / 50.0f);
    const std::uint32_t bs = to_pixel(v);
    return bs < 3 ? 2 : bs;
}

float resized_strength(float strength, float factor, std::uint32_t old_scale, std::uint32_t new_scale) {
    return strength * factor * float(old_scale) / float(new_scale);
}

float gaussian_sigma(float strength, std::uint32_t scale) {
    return std::max(clamp_strength(strength) * float(scale) / 50.0f * 0.6f, 1.0f);
}

RgbaImage box_shrink(const RgbaImage& picture, PixelRegion r, std::uint32_t width, std::uint32_t height,
                     RgbaImage&& spare) {
    if (width == 0 || height == 0 || r.empty()) return RgbaImage::filled(width, height);
    const std::uint32_t w = r.x1 - r.x0, h = r.y1 - r.y0;
    KIVO_CHECK(width <= w && height <= h, "box shrink enlarges");
    RgbaImage out = std::move(spare);
    out.width = width;
    out.height = height;
    out.pixels.resize(std::size_t(width) * height * 4);
    // Box i covers source pixels [i * n / m, (i + 1) * n / m): every pixel in
    // exactly one box, none empty while m <= n.
    const auto edge = [](std::uint32_t i, std::uint32_t n, std::uint32_t m) {
        return std::uint32_t(std::uint64_t(i) * n / m);
    };
    // The boxes' column edges, the same in every row of boxes, and the widest box.
    std::vector<std::uint32_t> columns_at(std::size_t(width) + 1);
    std::uint32_t widest = 0;
    for (std::uint32_t x = 0; x <= width; ++x) {
        columns_at[x] = edge(x, w, width);
        if (x > 0) widest = std::max(widest, columns_at[x] - columns_at[x - 1]);
    }
    // A row of the small picture reads about w * h / height source pixels;
    // that is what decides whether threads pay off.
    const auto work = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(w) * h / height, std::numeric_limits<std::uint32_t>::max()));
    // Each box row's source rows are summed down their columns first, then
    // each box across its columns.
    for_row_bands(work, height, [&](std::uint32_t y0, std::uint32_t y1) {
        std::vector<std::uint16_t> lanes(std::size_t(w) * 4);
        std::vector<std::uint64_t> wide;
        for (std::uint32_t y = y0; y < y1; ++y) {
            const std::uint32_t top = edge(y, h, height), bottom = edge(y + 1, h, height);
            std::uint8_t* o = out.at(0, y);
            // Boxes of few rows, the usual ones, are summed from the lanes
            // themselves, and in 32 bits while no box's sum can overflow them.
            if (bottom - top <= kNarrowRows) {
                add_narrow(picture, r, top, bottom, lanes);
                if (std::uint64_t(widest) * (bottom - top) < kNarrowBoxPixels)
                    box_row<std::uint32_t>(lanes.data(), columns_at, bottom - top, o);
                else
                    box_row<std::uint64_t>(lanes.data(), columns_at, bottom - top, o);
            } else {
                wide.resize(lanes.size());
                add_rows(picture, r, top, bottom, lanes, wide);
                box_row<std::uint64_t>(wide.data(), columns_at, bottom - top, o);
            }
        }
    });
    return out;
}

void pixelate(RgbaImage& picture, PixelRegion r, float strength) {
    if (r.empty()) return;
    const std::uint32_t bs = pixelate_block_size(strength, picture_scale(picture.width, picture.height));
    for (std::uint32_t by = r.y0; by < r.y1; by = by + bs < by ? r.y1 : by + bs) {
        const std::uint32_t ey = std::min<std::uint64_t>(std::uint64_t(by) + bs, r.y1);
        for (std::uint32_t bx = r.x0; bx < r.x1; bx = bx + bs < bx ? r.x1 : bx + bs) {
            const std::uint32_t ex = std::min<std::uint64_t>(std::uint64_t(bx) + bs, r.x1);
            std::uint64_t sum[4] = {0, 0, 0, 0};
            for (std::uint32_t y = by; y < ey; ++y)
                for (std::uint32_t x = bx; x < ex; ++x) {
                    const std::uint8_t* p = picture.at(x, y);
                    for (int c = 0; c < 4; ++c) sum[c] += p[c];
                }
            const std::uint64_t n = std::uint64_t(ex - bx) * (ey - by);
            const std::uint8_t avg[4] = {std::uint8_t(sum[0] / n), std::uint8_t(sum[1] / n), std::uint8_t(sum[2] / n),
                                         std::uint8_t(sum[3] / n)};
            for (std::uint32_t y = by; y < ey; ++y)
                for (std::uint32_t x = bx; x < ex; ++x) std::copy_n(avg, 4, picture.at(x, y));
        }
    }
}

void gaussian(RgbaImage& picture, PixelRegion r, float strength) { gaussian(picture, picture, r, strength); }

std::optional<RgbaImage> shrunk_gaussian(const RgbaImage& source, PixelRegion r, float strength, RgbaImage&& spare) {
    const std::uint32_t w = r.x1 - r.x0, h = r.y1 - r.y0;
    const float sigma = gaussian_sigma(strength, picture_scale(source.width, source.height));
    const auto d = std::max<std::uint32_t>(std::uint32_t(std::floor(sigma / 3.0f)), 1);
    if (r.empty() || w < 2 || h < 2 || d == 1) return std::nullopt;
    // Shrinking by d x d boxes in integers: the blur that follows hides
    // the box's edges, and a wide float filter here cost most of the render.
    RgbaImage small = box_shrink(source, r, std::max(w / d, 2u), std::max(h / d, 2u), std::move(spare));
    gaussian_blur_rgba(small, sigma / float(d));
    return small;
}

void gaussian(const RgbaImage& source, RgbaImage& picture, PixelRegion r, float strength) {
    if (r.empty()) return;
    // The region is filtered where it lies, never copied out whole: a full 4K
    // picture would otherwise cost two more 33 MB pictures.
    if (const std::optional<RgbaImage> small = shrunk_gaussian(source, r, strength)) {
        enlarge_linear(*small, picture, r);
        return;
    }
    const std::uint32_t w = r.x1 - r.x0, h = r.y1 - r.y0;
    // Only the strong blur writes the region without reading it first.
    if (&source != &picture)
        for_row_bands(w, h, [&](std::uint32_t y0, std::uint32_t y1) {
            for (std::uint32_t y = r.y0 + y0; y < r.y0 + y1; ++y)
                std::copy_n(source.at(r.x0, y), std::size_t(w) * 4, picture.at(r.x0, y));
        });
    if (w < 2 || h < 2) return;
    const float sigma = gaussian_sigma(strength, picture_scale(picture.width, picture.height));
    gaussian_blur_rgba_area(picture, r.x0, r.y0, w, h, sigma);
}

void spotlight(RgbaImage& picture, PixelRegion r) {
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        const bool row_inside = y >= r.y0 && y < r.y1;
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            if (row_inside && x >= r.x0 && x < r.x1) continue;
            std::uint8_t* p = picture.at(x, y);
            for (int c = 0; c < 3; ++c) p[c] = std::uint8_t(std::clamp(float(p[c]) * 0.4f, 0.0f, 255.0f));
        }
    }
}

void magnify(RgbaImage& picture, float ax, float ay, float bx, float by, float zoom) {
    const float left = std::fmin(ax, bx), right = std::fmax(ax, bx);
    const float top = std::fmin(ay, by), bottom = std::fmax(ay, by);
    const float cx = (left + right) / 2.0f, cy = (top + bottom) / 2.0f;
    const float rx = (right - left) / 2.0f, ry = (bottom - top) / 2.0f;
    const PixelRegion r = pixel_region(ax, ay, bx, by, picture.width, picture.height);
    if (!(rx >= 1.0f) || !(ry >= 1.0f) || r.empty()) return;
    const float z = std::fmax(zoom, 1.0f);
    // Only the middle of the region is ever read (the lens enlarges it), so
    // only that part is kept as it was before the lens writes.
    const auto source = [&](float d, float c, std::uint32_t lo, std::uint32_t hi) {
        return std::uint32_t(std::clamp(std::floor(d / z + c), float(lo), float(hi - 1)));
    };
    const PixelRegion s{source(float(r.x0) + 0.5f - cx, cx, r.x0, r.x1), source(float(r.y0) + 0.5f - cy, cy, r.y0, r.y1),
                        source(float(r.x1) - 0.5f - cx, cx, r.x0, r.x1) + 1,
                        source(float(r.y1) - 0.5f - cy, cy, r.y0, r.y1) + 1};
    const RgbaImage snap = cut(picture, s);
    for (std::uint32_t y = r.y0; y < r.y1; ++y) {
        const float dy = float(y) + 0.5f - cy;
        for (std::uint32_t x = r.x0; x < r.x1; ++x) {
            const float dx = float(x) + 0.5f - cx;
            const float e = (dx / rx) * (dx / rx) + (dy / ry) * (dy / ry);
            if (e > 1.0f) continue;
            const std::uint32_t fx = source(dx, cx, r.x0, r.x1), fy = source(dy, cy, r.y0, r.y1);
            std::copy_n(snap.at(fx - s.x0, fy - s.y0), 4, picture.at(x, y));
        }
    }
}

void fill(RgbaImage& picture, float seed_x, float seed_y, float tolerance, Rgba8 color) {
    const auto mask = flood_fill_mask(picture, seed_x, seed_y, tolerance);
    if (!mask) return;
    for (std::uint32_t y = mask->min_y; y < mask->max_y; ++y)
        for (std::uint32_t x = mask->min_x; x < mask->max_x; ++x)
            if (mask->taken(x, y)) std::copy_n(color.data(), 4, picture.at(x, y));
}

}  // namespace kivo::editor::render
