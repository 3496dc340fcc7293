#include "resize/resize.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <thread>

#include <emmintrin.h>

#include "core/log.hpp"
#include "core/work_pool.hpp"
#include "resize/kernel.hpp"

namespace kivo::resize {

namespace {

constexpr int kFracBits = 14;

// One axis in fixed point: weights scaled by 2^14, each row adding up exactly to 2^14.
struct FixedAxis {
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> count;
    std::vector<std::int32_t> weights;
    std::uint32_t stride = 0;
};

FixedAxis to_fixed(const AxisWeights& axis) {
    FixedAxis out{axis.first, axis.count, std::vector<std::int32_t>(axis.weights.size(), 0), axis.stride};
    for (std::size_t i = 0; i < axis.first.size(); ++i) {
        const std::size_t base = i * axis.stride;
        std::int32_t sum = 0;
        std::size_t largest = base;
        for (std::uint32_t k = 0; k < axis.count[i]; ++k) {
            const auto w = std::int32_t(std::lround(axis.weights[base + k] * (1 << kFracBits)));
            out.weights[base + k] = w;
            sum += w;
            if (w > out.weights[largest]) largest = base + k;
        }
        out.weights[largest] += (1 << kFracBits) - sum;
    }
    return out;
}

std::uint8_t to_byte(std::int32_t acc) {
    const std::int32_t v = (acc + (1 << (kFracBits - 1))) >> kFracBits;
    return std::uint8_t(std::clamp(v, 0, 255));
}

std::string size_text(std::uint32_t w, std::uint32_t h) { return fmt::format("({}, {})", w, h); }

}  // namespace

namespace {

// The two passes, built for the processor's wider vector units too where it
// has them: they are most of a frame's cost when a video is shown shrunk.
// Source rows lie `src_stride` bytes apart; the output's are packed.
__attribute__((target_clones("avx2", "default")))
void resize_rows(const FixedAxis& ax, const std::uint8_t* src, std::ptrdiff_t src_stride, std::uint8_t* dst,
                 std::uint32_t rows, std::uint32_t dst_w) {
    for (std::uint32_t y = 0; y < rows; ++y) {
        const std::uint8_t* in = src + std::ptrdiff_t(y) * src_stride;
        std::uint8_t* out = dst + std::size_t(y) * dst_w * 4;
        for (std::uint32_t x = 0; x < dst_w; ++x) {
            const std::int32_t* w = &ax.weights[std::size_t(x) * ax.stride];
            const std::uint8_t* p = in + std::size_t(ax.first[x]) * 4;
            std::int32_t r = 0, g = 0, b = 0, a = 0;
            for (std::uint32_t k = 0; k < ax.count[x]; ++k, p += 4) {
                r += w[k] * p[0];
                g += w[k] * p[1];
                b += w[k] * p[2];
                a += w[k] * p[3];
            }
            out[x * 4 + 0] = to_byte(r);
            out[x * 4 + 1] = to_byte(g);
            out[x * 4 + 2] = to_byte(b);
            out[x * 4 + 3] = to_byte(a);
        }
    }
}

// `acc` holds a row's sums. The caller owns it: clang leaves the library's
// inline functions a clone would call unemitted, and the link then fails.
__attribute__((target_clones("avx2", "default")))
void resize_columns(const FixedAxis& ax, const std::uint8_t* src, std::ptrdiff_t src_stride, std::uint8_t* dst,
                    std::uint32_t dst_h, std::size_t row_bytes, std::int32_t* acc) {
    for (std::uint32_t y = 0; y < dst_h; ++y) {
        std::memset(acc, 0, row_bytes * sizeof(std::int32_t));
        const std::int32_t* w = &ax.weights[std::size_t(y) * ax.stride];
        for (std::uint32_t k = 0; k < ax.count[y]; ++k) {
            const std::uint8_t* in = src + std::ptrdiff_t(ax.first[y] + k) * src_stride;
            const std::int32_t wk = w[k];
            for (std::size_t i = 0; i < row_bytes; ++i) acc[i] += wk * in[i];
        }
        std::uint8_t* out = dst + std::size_t(y) * row_bytes;
        for (std::size_t i = 0; i < row_bytes; ++i) out[i] = to_byte(acc[i]);
    }
}

// The row pass of a plane, four outputs at a time: each output's taps are
// read as runs of 8 bytes and weighed in 16-bit lanes, so a pixel costs a
// few vector steps instead of a loop over its taps. Kernels too long for
// four runs (a plane shrunk more than about twelvefold) and the last outputs
// of a row take the plain loop.
struct PlaneTaps {
    std::uint32_t blocks = 0;           // runs of 8 taps per output
    std::vector<std::int16_t> weights;  // blocks * 8 per output, zero past its count
    std::uint32_t fast_outputs = 0;     // the leading outputs whose runs lie inside the row
};

PlaneTaps plane_taps(const FixedAxis& ax, std::uint32_t src_w) {
    const std::uint32_t longest = *std::max_element(ax.count.begin(), ax.count.end());
    PlaneTaps taps;
    taps.blocks = (longest + 7) / 8;
    if (taps.blocks == 0 || taps.blocks > 4) return {};
    const std::size_t per = std::size_t(taps.blocks) * 8;
    taps.weights.assign(ax.first.size() * per, 0);
    for (std::size_t x = 0; x < ax.first.size(); ++x) {
        for (std::uint32_t k = 0; k < ax.count[x]; ++k) {
            const std::int32_t w = ax.weights[x * ax.stride + k];
            if (w < INT16_MIN || w > INT16_MAX) return {};
            taps.weights[x * per + k] = std::int16_t(w);
        }
        if (ax.first[x] + per <= src_w && taps.fast_outputs == x) taps.fast_outputs = std::uint32_t(x + 1);
    }
    taps.fast_outputs &= ~3u;
    return taps;
}

// Lane sums of four vectors of 32-bit partial sums, one output each.
__m128i sum4(__m128i a, __m128i b, __m128i c, __m128i d) {
    const __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
    const __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));
    return _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
}

__m128i weigh(const std::uint8_t* in, const std::int16_t* w, std::uint32_t blocks) {
    const __m128i zero = _mm_setzero_si128();
    __m128i acc = zero;
    for (std::uint32_t b = 0; b < blocks; ++b) {
        const __m128i px = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 8 * b)), zero);
        acc = _mm_add_epi32(acc, _mm_madd_epi16(px, _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 8 * b))));
    }
    return acc;
}

void plane_rows(const FixedAxis& ax, const PlaneTaps& taps, const std::uint8_t* src, std::ptrdiff_t src_stride,
                std::uint8_t* dst, std::uint32_t rows, std::uint32_t dst_w) {
    const std::size_t per = std::size_t(taps.blocks) * 8;
    const std::uint32_t* first = ax.first.data();
    const std::int16_t* weights = taps.weights.data();
    const __m128i half = _mm_set1_epi32(1 << (kFracBits - 1));
    for (std::uint32_t y = 0; y < rows; ++y) {
        const std::uint8_t* in = src + std::ptrdiff_t(y) * src_stride;
        std::uint8_t* out = dst + std::size_t(y) * dst_w;
        std::uint32_t x = 0;
        for (; x < taps.fast_outputs; x += 4) {
            const std::int16_t* w = weights + x * per;
            const __m128i sums = sum4(
                weigh(in + first[x], w, taps.blocks), weigh(in + first[x + 1], w + per, taps.blocks),
                weigh(in + first[x + 2], w + 2 * per, taps.blocks), weigh(in + first[x + 3], w + 3 * per, taps.blocks));
            const __m128i scaled = _mm_srai_epi32(_mm_add_epi32(sums, half), kFracBits);
            const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(scaled, scaled), scaled);
            const int four = _mm_cvtsi128_si32(bytes);
            std::memcpy(out + x, &four, 4);
        }
        for (; x < dst_w; ++x) {
            const std::int32_t* w = &ax.weights[std::size_t(x) * ax.stride];
            const std::uint8_t* p = in + first[x];
            std::int32_t acc = 0;
            for (std::uint32_t k = 0; k < ax.count[x]; ++k) acc += w[k] * p[k];
            out[x] = to_byte(acc);
        }
    }
}

}  // namespace

struct Plan {
    Filter filter = Filter::Mitchell;
    int channels = 4;  // bytes per pixel: 4 for RGBA, 1 for a plane
    std::uint32_t src_w = 0, src_h = 0, dst_w = 0, dst_h = 0;
    std::optional<FixedAxis> horizontal;  // none when the width stays
    std::optional<FixedAxis> vertical;    // none when the height stays
    std::optional<PlaneTaps> plane_taps;  // a plane's horizontal axis, for the plane row pass

    // A picture shrunk on both axes with the linear filter (which has no
    // negative lobes to clamp between the passes) takes the column pass
    // first, so that the row pass, which cannot run over many pixels at
    // once, works on the fewer rows.
    bool vertical_first() const { return filter == Filter::Linear && dst_w < src_w && dst_h < src_h; }

    std::size_t scratch_bytes() const {
        if (!horizontal || !vertical) return 0;
        return (vertical_first() ? std::size_t(src_w) * dst_h : std::size_t(dst_w) * src_h) * std::size_t(channels);
    }

    void run_horizontal(const std::uint8_t* src, std::ptrdiff_t stride, std::uint8_t* dst, std::uint32_t rows) const {
        if (plane_taps) return plane_rows(*horizontal, *plane_taps, src, stride, dst, rows, dst_w);
        resize_rows(*horizontal, src, stride, dst, rows, dst_w);
    }

    void run_vertical(const std::uint8_t* src, std::ptrdiff_t stride, std::uint8_t* dst, std::uint32_t width) const {
        const std::size_t row_bytes = std::size_t(width) * std::size_t(channels);
        std::vector<std::int32_t> acc(row_bytes);
        resize_columns(*vertical, src, stride, dst, dst_h, row_bytes, acc.data());
    }

    // `src` holds src_h rows `stride` bytes apart; `dst` gets packed rows.
    void run(const std::uint8_t* src, std::ptrdiff_t stride, std::uint8_t* dst,
             std::vector<std::uint8_t>& scratch) const {
        const std::ptrdiff_t src_row = std::ptrdiff_t(src_w) * channels, dst_row = std::ptrdiff_t(dst_w) * channels;
        if (horizontal && vertical && vertical_first()) {
            run_vertical(src, stride, scratch.data(), src_w);
            run_horizontal(scratch.data(), src_row, dst, dst_h);
        } else if (horizontal && vertical) {
            run_horizontal(src, stride, scratch.data(), src_h);
            run_vertical(scratch.data(), dst_row, dst, dst_w);
        } else if (horizontal) {
            run_horizontal(src, stride, dst, src_h);
        } else if (vertical) {
            run_vertical(src, stride, dst, src_w);
        } else {
            for (std::uint32_t y = 0; y < src_h; ++y) std::copy_n(src + y * stride, src_row, dst + y * dst_row);
        }
    }
};

namespace {

Result<std::shared_ptr<const Plan>> make_plan(std::uint32_t sw, std::uint32_t sh, std::uint32_t dw, std::uint32_t dh,
                                              Filter filter, int channels) {
    if (dw == 0 || dh == 0) return fail("destination size is zero");
    if (sw == 0 || sh == 0) return fail("source size is zero");
    const auto limit = std::numeric_limits<std::int64_t>::max();
    if (std::int64_t(dw) * 4 > limit / std::int64_t(dh)) return fail("destination buffer size overflows");
    auto plan = std::make_shared<Plan>();
    plan->filter = filter;
    plan->channels = channels;
    plan->src_w = sw;
    plan->src_h = sh;
    plan->dst_w = dw;
    plan->dst_h = dh;
    if (sw != dw) plan->horizontal = to_fixed(axis_weights(sw, dw, filter));
    if (plan->horizontal && channels == 1) plan->plane_taps = plane_taps(*plan->horizontal, sw);
    if (sh != dh) plan->vertical = to_fixed(axis_weights(sh, dh, filter));
    return std::shared_ptr<const Plan>(std::move(plan));
}

std::shared_ptr<spdlog::logger> logger() { return log::target("kivo::resize"); }

}  // namespace

Filter choose_filter(std::uint32_t src_w, std::uint32_t src_h, std::uint32_t dst_w, std::uint32_t dst_h) {
    const bool shrinks = double(dst_w) * 1.25 <= double(src_w) && double(dst_h) * 1.25 <= double(src_h);
    return shrinks ? Filter::Linear : Filter::Mitchell;
}

namespace {

Resampler resampler_of(std::uint32_t src_w, std::uint32_t src_h, std::uint32_t dst_w, std::uint32_t dst_h,
                       Filter filter, int channels) {
    Resampler r;
    r.src_width = src_w;
    r.src_height = src_h;
    r.dst_width = dst_w;
    r.dst_height = dst_h;
    auto plan = make_plan(src_w, src_h, dst_w, dst_h, filter, channels);
    if (!plan) {
        logger()->debug("no resampling plan for {} → {}: {}", size_text(src_w, src_h), size_text(dst_w, dst_h),
                        plan.error().full());
        return r;
    }
    r.plan = std::move(*plan);
    r.scratch.assign(r.plan->scratch_bytes(), 0);
    return r;
}

}  // namespace

Resampler make_resampler(std::uint32_t src_w, std::uint32_t src_h, std::uint32_t dst_w, std::uint32_t dst_h) {
    return resampler_of(src_w, src_h, dst_w, dst_h, choose_filter(src_w, src_h, dst_w, dst_h), 4);
}

Resampler make_plane_resampler(std::uint32_t src_w, std::uint32_t src_h, std::uint32_t dst_w, std::uint32_t dst_h,
                               Filter filter) {
    return resampler_of(src_w, src_h, dst_w, dst_h, filter, 1);
}

bool resize_plane(Resampler& r, const PlaneView& plane, std::span<std::uint8_t> out) {
    const bool fits = r.plan && r.plan->channels == 1 && plane.width == r.src_width && plane.height == r.src_height &&
                      plane.stride >= std::ptrdiff_t(plane.width) &&
                      out.size() >= std::size_t(r.dst_width) * r.dst_height;
    if (!fits) return false;
    if (r.scratch.size() < r.plan->scratch_bytes()) r.scratch.resize(r.plan->scratch_bytes());
    r.plan->run(plane.data, plane.stride, out.data(), r.scratch);
    return true;
}

Size fit_within(std::uint32_t width, std::uint32_t height, Size box) {
    if (box.width == 0 || box.height == 0 || (width <= box.width && height <= box.height)) return {width, height};
    const double s = std::min(double(box.width) / width, double(box.height) / height);
    const auto side = [&](std::uint32_t v) { return std::max<std::uint32_t>(1, std::uint32_t(std::lround(v * s))); };
    return {side(width), side(height)};
}

const Filter* plan_filter(const Resampler& resampler) { return resampler.plan ? &resampler.plan->filter : nullptr; }

RgbaImage resize_rgba(Resampler& r, const RgbaImage& picture) {
    RgbaImage out;
    resize_rgba(r, picture, out);
    return out;
}

void resize_rgba(Resampler& r, const RgbaImage& picture, RgbaImage& out) {
    if (picture.width != r.src_width || picture.height != r.src_height) {
        out = resize_frame(picture, r.dst_width, r.dst_height);
        return;
    }
    if (r.src_width == r.dst_width && r.src_height == r.dst_height) {
        out.width = picture.width;
        out.height = picture.height;
        out.pixels.assign(picture.pixels.begin(), picture.pixels.end());
        return;
    }
    if (r.plan) {
        const std::size_t need = std::size_t(r.src_width) * 4 * r.src_height;
        Result<void> done = [&]() -> Result<void> {
            if (picture.pixels.size() < need) return fail("source buffer is too short");
            out.width = r.dst_width;
            out.height = r.dst_height;
            out.pixels.resize(std::size_t(r.dst_width) * 4 * r.dst_height);  // the plan writes every byte
            if (r.scratch.size() < r.plan->scratch_bytes()) r.scratch.resize(r.plan->scratch_bytes());
            r.plan->run(picture.pixels.data(), std::ptrdiff_t(r.src_width) * 4, out.pixels.data(), r.scratch);
            return {};
        }();
        if (done) return;
        logger()->debug("resampling {} → {} failed: {}", size_text(r.src_width, r.src_height),
                        size_text(r.dst_width, r.dst_height), done.error().full());
    }
    out = resize_linear(picture, r.dst_width, r.dst_height);
}

RgbaImage resize_frame(const RgbaImage& picture, std::uint32_t width, std::uint32_t height) {
    Resampler r = make_resampler(picture.width, picture.height, width, height);
    return resize_rgba(r, picture);
}

RgbaImage resize_linear(const RgbaImage& picture, std::uint32_t width, std::uint32_t height) {
    RgbaImage out;
    out.width = width;
    out.height = height;
    out.pixels.assign(std::size_t(width) * height * 4, 0);
    if (width == 0 || height == 0 || picture.empty()) return out;
    if (picture.pixels.size() < std::size_t(picture.width) * picture.height * 4) return out;
    resize_linear_area(picture, {0, 0, picture.width, picture.height}, out, {0, 0, width, height});
    return out;
}

namespace {

// The row pass's results that the output rows still need, in a ring as deep
// as the longest column kernel: source rows go in top to bottom, and an output
// row is made once its last source row is in.
class FilteredRows {
public:
    FilteredRows(const AxisWeights& hx, const AxisWeights& vy, std::uint32_t width)
        : hx_(hx),
          vy_(vy),
          width_(width),
          row_(std::size_t(width) * 4),
          depth_(*std::max_element(vy.count.begin(), vy.count.end())),
          ring_(depth_ * row_),
          acc_(row_) {}

    // Source row `y` of the area, `in` at its left edge.
    void filter(std::uint32_t y, const std::uint8_t* in) {
        float* o = &ring_[(y % depth_) * row_];
        for (std::uint32_t x = 0; x < width_; ++x) {
            const double* w = &hx_.weights[std::size_t(x) * hx_.stride];
            const std::uint8_t* p = in + std::size_t(hx_.first[x]) * 4;
            double acc[4] = {0, 0, 0, 0};
            for (std::uint32_t k = 0; k < hx_.count[x]; ++k, p += 4)
                for (int c = 0; c < 4; ++c) acc[c] += w[k] * p[c];
            for (int c = 0; c < 4; ++c) o[x * 4 + c] = float(acc[c]);
        }
    }

    // Output row `y` into `out`, from the source rows it needs (all filtered).
    void write(std::uint32_t y, std::uint8_t* out) {
        const std::uint32_t first = vy_.first[y], count = vy_.count[y];
        std::fill(acc_.begin(), acc_.end(), 0.0f);
        const double* w = &vy_.weights[std::size_t(y) * vy_.stride];
        for (std::uint32_t k = 0; k < count; ++k) {
            const float* in = &ring_[((first + k) % depth_) * row_];
            const auto wk = float(w[k]);
            for (std::size_t i = 0; i < row_; ++i) acc_[i] += wk * in[i];
        }
        for (std::size_t i = 0; i < row_; ++i) out[i] = std::uint8_t(std::clamp(acc_[i] + 0.5f, 0.0f, 255.0f));
    }

    // One past the last source row output row `y` needs.
    std::uint32_t end_of(std::uint32_t y) const { return vy_.first[y] + vy_.count[y]; }

private:
    const AxisWeights& hx_;
    const AxisWeights& vy_;
    std::uint32_t width_;
    std::size_t row_, depth_;
    std::vector<float> ring_, acc_;
};

// Output rows [y0, y1) of the plain resize. Rows first, then columns; only
// the source rows those output rows need are filtered.
void resize_rows(const RgbaImage& picture, Area from, RgbaImage& out, Area to, const AxisWeights& hx,
                 const AxisWeights& vy, std::uint32_t y0, std::uint32_t y1) {
    FilteredRows rows(hx, vy, to.width);
    std::uint32_t next = 0;  // the next source row to filter
    for (std::uint32_t y = y0; y < y1; ++y) {
        next = std::max(next, vy.first[y]);
        for (; next < rows.end_of(y); ++next) rows.filter(next, picture.at(from.x, from.y + next));
        rows.write(y, out.at(to.x, to.y + y));
    }
}

// Outputs below this many pixels are resized on the calling thread alone.
constexpr std::uint64_t kParallelPixels = 1 << 20;

}  // namespace

void resize_linear_area(const RgbaImage& picture, Area from, RgbaImage& out, Area to) {
    if (from.width == 0 || from.height == 0 || to.width == 0 || to.height == 0) return;
    const AxisWeights hx = axis_weights(from.width, to.width, Filter::Linear);
    const AxisWeights vy = axis_weights(from.height, to.height, Filter::Linear);
    const std::uint32_t cores = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    // A large source shrunk to a few rows is as much work as a large output:
    // every source row goes through the row pass of the band that needs it.
    const std::uint64_t work = std::max(std::uint64_t(to.width) * to.height, std::uint64_t(from.width) * from.height);
    const std::uint32_t bands = work >= kParallelPixels ? std::max(1u, std::min(cores, to.height / 16)) : 1;
    if (bands == 1) {
        resize_rows(picture, from, out, to, hx, vy, 0, to.height);
        return;
    }
    // Bands of output rows on the work pool: each reads the source and
    // writes only its own rows, so nothing is shared but read-only data.
    run_parts(bands, [&](std::uint32_t i) {
        const auto y0 = std::uint32_t(std::uint64_t(to.height) * i / bands);
        const auto y1 = std::uint32_t(std::uint64_t(to.height) * (i + 1) / bands);
        resize_rows(picture, from, out, to, hx, vy, y0, y1);
    });
}

RgbaImage resize_area(const RgbaImage& source, Area from, std::uint32_t width, std::uint32_t height, Filter filter) {
    RgbaImage out;
    out.width = width;
    out.height = height;
    out.pixels.assign(std::size_t(width) * height * 4, 0);
    if (width == 0 || height == 0 || from.width == 0 || from.height == 0) return out;
    resize_rows(source, from, out, {0, 0, width, height}, axis_weights(from.width, width, filter),
                axis_weights(from.height, height, filter), 0, height);
    return out;
}

struct RowByRowResize::State {
    Area from;
    AxisWeights hx, vy;
    std::optional<FilteredRows> rows;  // none when there is nothing to resize
    RgbaImage out;
    std::uint32_t next_out = 0;  // the next output row to make
};

RowByRowResize::RowByRowResize(Area from, std::uint32_t width, std::uint32_t height, Filter filter)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.from = from;
    s.out.width = width;
    s.out.height = height;
    s.out.pixels.assign(std::size_t(width) * height * 4, 0);
    if (width == 0 || height == 0 || from.width == 0 || from.height == 0) {
        s.next_out = height;
        return;
    }
    s.hx = axis_weights(from.width, width, filter);
    s.vy = axis_weights(from.height, height, filter);
    s.rows.emplace(s.hx, s.vy, width);
}

RowByRowResize::~RowByRowResize() = default;
RowByRowResize::RowByRowResize(RowByRowResize&&) noexcept = default;
RowByRowResize& RowByRowResize::operator=(RowByRowResize&&) noexcept = default;

void RowByRowResize::add_row(std::uint32_t y, const std::uint8_t* row) {
    State& s = *state_;
    if (!s.rows || y < s.from.y || y - s.from.y >= s.from.height) return;
    const std::uint32_t at = y - s.from.y;
    s.rows->filter(at, row + std::size_t(s.from.x) * 4);
    for (; s.next_out < s.out.height && s.rows->end_of(s.next_out) <= at + 1; ++s.next_out)
        s.rows->write(s.next_out, s.out.at(0, s.next_out));
}

bool RowByRowResize::wants_rows() const { return state_->next_out < state_->out.height; }

RgbaImage RowByRowResize::take() { return std::move(state_->out); }

}  // namespace kivo::resize
