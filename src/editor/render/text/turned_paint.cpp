#include "editor/render/text/turned_paint.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/argb32.hpp"
#include "core/work_pool.hpp"

namespace kivo::editor::render {

namespace {

using Lanes = float __attribute__((vector_size(16)));
using Bytes4 = std::uint8_t __attribute__((vector_size(4)));

// Rows of target pixels painted in one part: enough that a part's set-up
// stays small, few enough that a text of one line still spreads.
constexpr std::uint32_t kRowsPerBand = 16, kMostBands = 16;

// The Catmull-Rom kernel's four weights for a sample `f` (0 <= f < 1) past
// the second of the four source pixels.
void cubic_weights(float f, float w[4]) {
    const float f2 = f * f, f3 = f2 * f;
    w[0] = -0.5f * f3 + f2 - 0.5f * f;
    w[1] = 1.5f * f3 - 2.5f * f2 + 1.0f;
    w[2] = -1.5f * f3 + 2.0f * f2 + 0.5f * f;
    w[3] = 0.5f * f3 - 0.5f * f2;
}

// For each source row, the columns that hold anything: a target pixel whose
// sixteen source pixels are all transparent is passed over.
struct InkSpans {
    std::vector<std::int32_t> first, last;  // last < first: an empty row

    explicit InkSpans(const Pixmap& source) : first(source.height(), 0), last(source.height(), -1) {
        for (std::uint32_t y = 0; y < source.height(); ++y) {
            const std::uint8_t* row = source.data() + std::size_t(y) * source.stride();
            std::int32_t a = -1, b = -2;
            for (std::uint32_t x = 0; x < source.width(); ++x) {
                std::uint32_t v;
                std::memcpy(&v, row + std::size_t(x) * 4, 4);
                if (v == 0) continue;
                if (a < 0) a = std::int32_t(x);
                b = std::int32_t(x);
            }
            if (a >= 0) first[y] = a, last[y] = b;
        }
    }

    // Whether rows [y0, y0 + 4) meet columns [x0, x0 + 4) anywhere with ink.
    bool meet(std::int32_t x0, std::int32_t y0) const {
        for (std::int32_t y = std::max(y0, 0); y < std::min<std::int32_t>(y0 + 4, std::int32_t(first.size())); ++y)
            if (first[std::size_t(y)] <= x0 + 3 && last[std::size_t(y)] >= x0) return true;
        return false;
    }
};

Lanes pixel(const Pixmap& source, std::int32_t x, std::int32_t y) {
    if (x < 0 || y < 0 || x >= std::int32_t(source.width()) || y >= std::int32_t(source.height())) return Lanes{};
    Bytes4 b;
    std::memcpy(&b, source.data() + std::size_t(y) * source.stride() + std::size_t(x) * 4, 4);
    return __builtin_convertvector(b, Lanes);
}

// The bicubic of the 4 x 4 source pixels from (x0, y0), premultiplied.
Lanes sample(const Pixmap& source, std::int32_t x0, std::int32_t y0, const float wx[4], const float wy[4]) {
    const bool inside = x0 >= 0 && y0 >= 0 && x0 + 4 <= std::int32_t(source.width()) &&
                        y0 + 4 <= std::int32_t(source.height());
    Lanes sum{};
    for (int j = 0; j < 4; ++j) {
        Lanes row{};
        if (inside) {
            const std::uint8_t* p = source.data() + std::size_t(y0 + j) * source.stride() + std::size_t(x0) * 4;
            for (int i = 0; i < 4; ++i) {
                Bytes4 b;
                std::memcpy(&b, p + i * 4, 4);
                row += __builtin_convertvector(b, Lanes) * wx[i];
            }
        } else {
            for (int i = 0; i < 4; ++i) row += pixel(source, x0 + i, y0 + j) * wx[i];
        }
        sum += row * wy[j];
    }
    return sum;
}

// The sum rounded to a premultiplied pixel (the kernel's lobes can push a
// colour past its alpha or below 0) and laid over `d`.
void lay_over(Lanes sum, std::uint8_t* d) {
    std::uint8_t s[4];
    const auto a = std::uint8_t(std::clamp(sum[kA], 0.0f, 255.0f) + 0.5f);
    for (int c = 0; c < 4; ++c) s[c] = c == kA ? a : std::uint8_t(std::clamp(sum[c], 0.0f, float(a)) + 0.5f);
    if (s[kA] == 0) return;  // and so every colour, which is at most its alpha
    const std::uint32_t keep = 255u - s[kA];
    for (int c = 0; c < 4; ++c) {
        const std::uint32_t v = d[c] * keep + 128;
        d[c] = std::uint8_t(s[c] + ((v + (v >> 8)) >> 8));
    }
}

void paint_rows(const Pixmap& source, const cairo_matrix_t& back, const InkSpans& ink, const PaintTarget& t,
                std::uint32_t y0, std::uint32_t y1) {
    for (std::uint32_t y = y0; y < y1; ++y) {
        std::uint8_t* row = t.data + std::size_t(y) * t.stride;
        // Where a pixel centre of the row falls, less half a pixel (source
        // pixel i's centre lies at i + 0.5): the same for a pixel whatever
        // rectangle it is painted in.
        const double cy = double(y) + 0.5;
        const double row_u = back.xy * cy + back.x0 - 0.5, row_v = back.yy * cy + back.y0 - 0.5;
        for (std::uint32_t x = t.left; x < t.right; ++x) {
            const double cx = double(x) + 0.5, su = row_u + back.xx * cx, sv = row_v + back.yx * cx;
            const double fu = std::floor(su), fv = std::floor(sv);
            if (!(fu > -4 && fv > -4 && fu < double(source.width()) + 2 && fv < double(source.height()) + 2)) continue;
            const auto x0 = std::int32_t(fu) - 1, sy0 = std::int32_t(fv) - 1;
            if (!ink.meet(x0, sy0)) continue;
            float wx[4], wy[4];
            cubic_weights(float(su - fu), wx);
            cubic_weights(float(sv - fv), wy);
            lay_over(sample(source, x0, sy0, wx, wy), row + std::size_t(x) * 4);
        }
    }
}

}  // namespace

bool only_turns(const cairo_matrix_t& m) {
    constexpr double kSlack = 1e-6;
    const bool unit_columns = std::abs(m.xx * m.xx + m.yx * m.yx - 1.0) < kSlack &&
                              std::abs(m.xy * m.xy + m.yy * m.yy - 1.0) < kSlack;
    const bool square = std::abs(m.xx * m.xy + m.yx * m.yy) < kSlack;
    const bool unmirrored = m.xx * m.yy - m.xy * m.yx > 0;
    return unit_columns && square && unmirrored && std::isfinite(m.x0) && std::isfinite(m.y0);
}

void paint_turned(const Pixmap& source, const cairo_matrix_t& m, const PaintTarget& target) {
    if (target.right <= target.left || target.bottom <= target.top) return;
    cairo_matrix_t back = m;
    if (cairo_matrix_invert(&back) != CAIRO_STATUS_SUCCESS) return;
    const InkSpans ink(source);
    const std::uint32_t rows = target.bottom - target.top;
    const std::uint32_t bands = std::clamp<std::uint32_t>(rows / kRowsPerBand, 1, kMostBands);
    run_parts(bands, [&](std::uint32_t band) {
        const auto edge = [&](std::uint32_t k) { return target.top + std::uint32_t(std::uint64_t(rows) * k / bands); };
        paint_rows(source, back, ink, target, edge(band), edge(band + 1));
    });
}

}  // namespace kivo::editor::render
