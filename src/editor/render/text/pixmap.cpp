#include "editor/render/text/pixmap.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "core/argb32.hpp"
#include "core/bands.hpp"
#include "core/cairo_ptr.hpp"
#include "core/fatal.hpp"
#include "editor/render/text/turned_paint.hpp"

namespace kivo::editor::render {

cairo_matrix_t Transform::to_cairo() const {
    cairo_matrix_t m;
    cairo_matrix_init(&m, sx, ky, kx, sy, tx, ty);
    return m;
}

namespace {
constexpr std::size_t kHugePage = 2 << 20;

// floor(v / 255) for v <= 255 * 255, without a division.
constexpr std::uint32_t div255(std::uint32_t v) { return (v + 1 + (v >> 8)) >> 8; }

// Straight RGBA bytes to premultiplied native-endian ARGB32 words. Whole
// words in and out, so that the compiler turns the loop into vector code.
__attribute__((target_clones("avx2", "default")))
void premultiply_row(const std::uint8_t* s, std::uint8_t* d, std::size_t n) {
    if constexpr (std::endian::native == std::endian::little) {
        const auto premultiply = [](const std::uint8_t* from, std::uint8_t* to, std::size_t count) {
            for (std::size_t k = 0; k < count; ++k) {
                std::uint32_t p;
                std::memcpy(&p, from + k * 4, 4);
                const std::uint32_t r = p & 255, g = (p >> 8) & 255, b = (p >> 16) & 255, a = p >> 24;
                const std::uint32_t q = a << 24 | div255(r * a) << 16 | div255(g * a) << 8 | div255(b * a);
                std::memcpy(to + k * 4, &q, 4);
            }
        };
        // Opaque runs, most of a screenshot, need only their bytes reordered.
        std::size_t i = 0;
        for (; i + kOpaqueRun <= n; i += kOpaqueRun) {
            const std::uint8_t* from = s + i * 4;
            if (opaque_run(from, 3))
                swap_red_blue_run(from, d + i * 4);
            else
                premultiply(from, d + i * 4, kOpaqueRun);
        }
        premultiply(s + i * 4, d + i * 4, n - i);
    } else {
        for (std::size_t i = 0; i < n; ++i, s += 4, d += 4) {
            const std::uint32_t a = s[3];
            d[kR] = std::uint8_t(div255(s[0] * a));
            d[kG] = std::uint8_t(div255(s[1] * a));
            d[kB] = std::uint8_t(div255(s[2] * a));
            d[kA] = std::uint8_t(a);
        }
    }
}

// The same arithmetic on pixels whose bytes already lie where the pixmap
// keeps each channel; opaque runs stay as they are.
__attribute__((target_clones("avx2", "default")))
void premultiply_where_they_lie(std::uint8_t* p, std::size_t n) {
    const auto premultiply = [](std::uint8_t* q) {
        const std::uint32_t a = q[kA];
        q[kR] = std::uint8_t(div255(q[kR] * a));
        q[kG] = std::uint8_t(div255(q[kG] * a));
        q[kB] = std::uint8_t(div255(q[kB] * a));
    };
    std::size_t i = 0;
    for (; i + kOpaqueRun <= n; i += kOpaqueRun)
        if (!opaque_run(p + i * 4, kA))
            for (std::size_t k = i; k < i + kOpaqueRun; ++k) premultiply(p + k * 4);
    for (; i < n; ++i) premultiply(p + i * 4);
}

// Each thread keeps the last large block it let go, so that rendering one
// picture after another (saving, copying, the guide's steps) draws on memory
// already in place instead of faulting in a fresh 33 MB every time. One block
// a thread, up to kMaxKept bytes; a block of another thread's pixmap is kept
// by the thread that lets it go.
constexpr std::size_t kMaxKept = std::size_t(64) << 20;

// Plain values, so that they outlive the thread's last pixmap; the closer
// frees the block when the thread ends and from then on keeps nothing.
thread_local std::uint8_t* kept_bytes = nullptr;
thread_local std::size_t kept_capacity = 0;
struct KeptBlockCloser {
    ~KeptBlockCloser() {
        std::free(std::exchange(kept_bytes, nullptr));
        kept_capacity = std::numeric_limits<std::size_t>::max();
    }
};
thread_local KeptBlockCloser kept_block_closer;

// A block of at least `size` bytes: the kept one for a large pixmap it holds.
std::pair<std::uint8_t*, std::size_t> take_block(std::size_t size) {
    if (size >= kHugePage && kept_bytes && kept_capacity >= size)
        return {std::exchange(kept_bytes, nullptr), std::exchange(kept_capacity, 0)};
    const bool huge = size >= kHugePage;
    const std::size_t rounded = huge ? (size + kHugePage - 1) / kHugePage * kHugePage : size;
    void* p = huge ? std::aligned_alloc(kHugePage, rounded) : std::malloc(size);
    if (!p) throw std::bad_alloc();
    if (huge) madvise(p, rounded, MADV_HUGEPAGE);
    return {static_cast<std::uint8_t*>(p), rounded};
}

// The one way a pixmap is painted onto another, whole or onto a patch.
void paint_source(cairo_t* cr, cairo_surface_t* source, const cairo_matrix_t& m) {
    cairo_set_matrix(cr, &m);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_paint(cr);
}

CairoSurfacePtr surface_over(const std::uint8_t* bytes, std::uint32_t width, std::uint32_t height, std::size_t stride) {
    return CairoSurfacePtr(cairo_image_surface_create_for_data(const_cast<std::uint8_t*>(bytes), CAIRO_FORMAT_ARGB32,
                                                               int(width), int(height), int(stride)));
}

}  // namespace

void Pixmap::Release::operator()(std::uint8_t* p) const {
    if (capacity == kBorrowed) return;
    (void)&kept_block_closer;  // set up with the thread's first kept block
    // Small blocks cost nothing to make again; a larger kept one stays.
    if (capacity < kHugePage || capacity > kMaxKept || capacity <= kept_capacity) {
        std::free(p);
        return;
    }
    std::free(kept_bytes);
    kept_bytes = p;
    kept_capacity = capacity;
}

Pixmap::Pixmap(std::uint32_t width, std::uint32_t height) : Pixmap(width, height, true) {}

Pixmap::Pixmap(std::uint32_t width, std::uint32_t height, bool zeroed)
    : width_(width), height_(height), top_(0), bottom_(height) {
    KIVO_CHECK(width >= 1 && height >= 1 && width <= kMaxWidth, "pixmap size");
    size_ = std::size_t(width) * height * 4;
    const auto [p, capacity] = take_block(size_);
    bytes_ = std::unique_ptr<std::uint8_t[], Release>(p, Release{capacity});
    // A kept block still holds its last pixmap: cleared when asked, else the caller writes every byte.
    if (zeroed) std::memset(p, 0, size_);
}

Pixmap::Pixmap(const Pixmap& other) : Pixmap(other.width_, other.height_, false) {
    std::memcpy(bytes_.get(), other.bytes_.get(), size_);
}

Pixmap& Pixmap::operator=(const Pixmap& other) {
    if (this != &other) *this = Pixmap(other);
    return *this;
}

Pixmap Pixmap::from_straight(const RgbaImage& picture) {
    Pixmap out(picture.width, picture.height, false);
    for_row_bands(picture.width, picture.height, [&](std::uint32_t y0, std::uint32_t y1) {
        const std::size_t n = std::size_t(picture.width) * (y1 - y0);
        premultiply_row(picture.at(0, y0), out.bytes_.get() + std::size_t(y0) * out.stride(), n);
    });
    return out;
}

Pixmap Pixmap::unfilled(std::uint32_t width, std::uint32_t height) { return Pixmap(width, height, false); }

Pixmap Pixmap::rows(std::uint32_t top, std::uint32_t bottom) {
    KIVO_CHECK(top_ <= top && top <= bottom && bottom <= bottom_, "pixmap rows outside the pixmap");
    Pixmap view;
    view.width_ = width_, view.height_ = height_, view.size_ = size_;
    view.top_ = top, view.bottom_ = bottom;
    view.bytes_ = std::unique_ptr<std::uint8_t[], Release>(bytes_.get(), Release{kBorrowed});
    return view;
}

void Pixmap::premultiply_into(std::uint32_t x, std::uint32_t y, const std::uint8_t* rgba, std::uint32_t n) {
    KIVO_CHECK(x <= width_ && n <= width_ - x && y < height_, "premultiplied row outside the pixmap");
    premultiply_row(rgba, bytes_.get() + std::size_t(y) * stride() + std::size_t(x) * 4, n);
}

void Pixmap::premultiply_in_place(std::uint32_t x, std::uint32_t y, std::uint32_t n) {
    KIVO_CHECK(x <= width_ && n <= width_ - x && y < height_, "premultiplied row outside the pixmap");
    premultiply_where_they_lie(bytes_.get() + std::size_t(y) * stride() + std::size_t(x) * 4, n);
}

RgbaImage Pixmap::to_straight() const {
    RgbaImage out;
    out.width = width_;
    out.height = height_;
    out.pixels.resize(std::size_t(width_) * height_ * 4);
    KIVO_CHECK(out.pixels.size() == size_, "pixmap dims");
    for_row_bands(width_, height_, [&](std::uint32_t y0, std::uint32_t y1) {
        unpremultiply_argb32_row(bytes_.get() + std::size_t(y0) * stride(), out.at(0, y0), std::size_t(y1 - y0) * width_);
    });
    return out;
}

RgbaImage Pixmap::through_premultiplied(const RgbaImage& picture, RgbaImage&& spare) {
    RgbaImage out = std::move(spare);
    out.width = picture.width;
    out.height = picture.height;
    out.pixels.resize(picture.pixels.size());
    for_row_bands(picture.width, picture.height, [&](std::uint32_t y0, std::uint32_t y1) {
        std::vector<std::uint8_t> row(std::size_t(picture.width) * 4);
        for (std::uint32_t y = y0; y < y1; ++y)
            through_premultiplied_row(picture.at(0, y), row.data(), out.at(0, y), picture.width);
    });
    return out;
}

void Pixmap::through_premultiplied_row(const std::uint8_t* rgba, std::uint8_t* argb, std::uint8_t* out,
                                       std::uint32_t n) {
    premultiply_row(rgba, argb, n);
    unpremultiply_argb32_row(argb, out, n);
}

Rgba8 Pixmap::rgba(std::uint32_t x, std::uint32_t y) const {
    const std::uint8_t* p = &bytes_[(std::size_t(y) * width_ + x) * 4];
    return {p[kR], p[kG], p[kB], p[kA]};
}

void Pixmap::set_rgba(std::uint32_t x, std::uint32_t y, Rgba8 c) {
    std::uint8_t* p = &bytes_[(std::size_t(y) * width_ + x) * 4];
    p[kR] = c[0], p[kG] = c[1], p[kB] = c[2], p[kA] = c[3];
}

void Pixmap::draw(const std::function<void(cairo_t*)>& paint) {
    draw(paint, 0, 0, width_, height_);
}

void Pixmap::draw(const std::function<void(cairo_t*)>& paint, double x0, double y0, double x1, double y1) {
    // Other rows are kept out by a clip rather than by a smaller surface,
    // which would have the rasteriser round its transform differently.
    const bool all_rows = top_ == 0 && bottom_ == height_;
    y0 = std::max(y0, double(top_)), y1 = std::min(y1, double(bottom_));
    for (std::uint32_t ty = 0; ty < height_; ty += kMaxTile) {
        const std::uint32_t th = std::min(kMaxTile, height_ - ty);
        if (!(y1 > ty && y0 < double(ty) + th)) continue;
        for (std::uint32_t tx = 0; tx < width_; tx += kMaxTile) {
            const std::uint32_t tw = std::min(kMaxTile, width_ - tx);
            if (!(x1 > tx && x0 < double(tx) + tw)) continue;
            const CairoSurfacePtr s(cairo_image_surface_create_for_data(
                bytes_.get() + std::size_t(ty) * stride() + std::size_t(tx) * 4, CAIRO_FORMAT_ARGB32, int(tw),
                int(th), int(stride())));
            if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) continue;
            cairo_surface_set_device_offset(s.get(), -double(tx), -double(ty));
            const CairoPtr cr(cairo_create(s.get()));
            if (!all_rows) {
                cairo_rectangle(cr.get(), tx, top_, tw, bottom_ - top_);
                cairo_clip(cr.get());
            }
            paint(cr.get());
            cairo_surface_flush(s.get());
        }
    }
}

void Pixmap::paint_pixmap(const Pixmap& source, const cairo_matrix_t& m) {
    if (only_turns(m)) {
        // The source's turned box and the kernel's reach of two pixels, on the rows drawn on.
        double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
        for (const auto& [cx, cy] : {std::pair{0.0, 0.0}, {double(source.width_), 0.0},
                                     {double(source.width_), double(source.height_)}, {0.0, double(source.height_)}}) {
            double px = cx, py = cy;
            cairo_matrix_transform_point(&m, &px, &py);
            x0 = std::min(x0, px), y0 = std::min(y0, py), x1 = std::max(x1, px), y1 = std::max(y1, py);
        }
        const auto within = [](double v, std::uint32_t lo, std::uint32_t hi) {
            return std::uint32_t(std::clamp(v, double(lo), double(hi)));
        };
        paint_turned(source, m,
                     PaintTarget{data(), stride(), within(std::floor(x0 - 2), 0, width_), within(std::floor(y0 - 2), top_, bottom_),
                                 within(std::ceil(x1 + 2), 0, width_), within(std::ceil(y1 + 2), top_, bottom_)});
        return;
    }
    for (std::uint32_t sy = 0; sy < source.height_; sy += kMaxTile) {
        const std::uint32_t sh = std::min(kMaxTile, source.height_ - sy);
        for (std::uint32_t sx = 0; sx < source.width_; sx += kMaxTile) {
            const std::uint32_t sw = std::min(kMaxTile, source.width_ - sx);
            const CairoSurfacePtr src(cairo_image_surface_create_for_data(
                source.bytes_.get() + std::size_t(sy) * source.stride() + std::size_t(sx) * 4, CAIRO_FORMAT_ARGB32,
                int(sw), int(sh), int(source.stride())));
            if (cairo_surface_status(src.get()) != CAIRO_STATUS_SUCCESS) continue;
            cairo_matrix_t tile = m;
            cairo_matrix_translate(&tile, sx, sy);
            // Device box of the tile, so that only target tiles it meets are drawn.
            double xs[4] = {0, double(sw), double(sw), 0}, ys[4] = {0, 0, double(sh), double(sh)};
            double bx0 = INFINITY, by0 = INFINITY, bx1 = -INFINITY, by1 = -INFINITY;
            for (int i = 0; i < 4; ++i) {
                cairo_matrix_transform_point(&tile, &xs[i], &ys[i]);
                bx0 = std::min(bx0, xs[i]), by0 = std::min(by0, ys[i]);
                bx1 = std::max(bx1, xs[i]), by1 = std::max(by1, ys[i]);
            }
            draw([&](cairo_t* cr) { paint_source(cr, src.get(), tile); }, bx0 - 2, by0 - 2, bx1 + 2, by1 + 2);
        }
    }
}

namespace {

// Patches are made on the work pool's threads and let go on the caller's, so
// their memory is kept for all threads: a render's turned texts then draw on
// memory already in place. A few of the usual size (a text across a 4K
// picture takes some 4 MB); a larger one is let go.
KeptBuffers& patch_buffers() {
    static KeptBuffers kept(4, std::size_t(16) << 20);
    return kept;
}

}  // namespace

PixmapPatch::Bytes::Bytes(std::size_t size) : bytes(patch_buffers().take(size)) {}

PixmapPatch::Bytes& PixmapPatch::Bytes::operator=(Bytes&& other) noexcept {
    std::swap(bytes, other.bytes);
    return *this;
}

PixmapPatch::Bytes::~Bytes() { patch_buffers().give_back(std::move(bytes)); }

PixmapPatch::PixmapPatch(std::uint32_t left, std::uint32_t top, std::uint32_t right, std::uint32_t bottom)
    : left_(left), top_(top), right_(right), bottom_(bottom), bytes_(patch_bytes(left, top, right, bottom)) {
    for (std::uint32_t y = 0; y < bottom - top; ++y)
        std::memset(&bytes_.bytes[y * stride() + std::size_t(left) * 4], 0, std::size_t(right - left) * 4);
}

std::size_t PixmapPatch::patch_bytes(std::uint32_t left, std::uint32_t top, std::uint32_t right, std::uint32_t bottom) {
    KIVO_CHECK(left < right && top < bottom && right <= Pixmap::kMaxTile && bottom <= Pixmap::kMaxTile, "patch size");
    return std::size_t(bottom - top) * right * 4;
}

void PixmapPatch::paint_pixmap(const Pixmap& source, const cairo_matrix_t& m) {
    KIVO_CHECK(source.width() <= Pixmap::kMaxTile && source.height() <= Pixmap::kMaxTile, "patch source size");
    // A surface of the plane's rows 0..bottom whose rows above the patch are
    // never there: its first byte lies before the block, where nothing is
    // read or written, since the clip keeps every access inside the patch.
    // The clip holds what the paint covers on the pixmap, so it changes no
    // sum; a surface with a device offset instead would (by a level here and
    // there), as the rasteriser rounds its transform differently.
    const auto first = reinterpret_cast<std::uint8_t*>(reinterpret_cast<std::uintptr_t>(bytes_.bytes.data()) -
                                                       std::uintptr_t(top_) * stride());
    if (only_turns(m)) return paint_turned(source, m, PaintTarget{first, stride(), left_, top_, right_, bottom_});
    const CairoSurfacePtr plane = surface_over(first, right_, bottom_, stride());
    const CairoSurfacePtr src = surface_over(source.data(), source.width(), source.height(), source.stride());
    if (cairo_surface_status(plane.get()) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_status(src.get()) != CAIRO_STATUS_SUCCESS)
        return;
    {
        const CairoPtr cr(cairo_create(plane.get()));
        cairo_rectangle(cr.get(), left_, top_, right_ - left_, bottom_ - top_);
        cairo_clip(cr.get());
        paint_source(cr.get(), src.get(), m);
    }
    cairo_surface_flush(plane.get());
}

void PixmapPatch::lay_over(Pixmap& target) const {
    const CairoSurfacePtr patch =
        surface_over(&bytes_.bytes[std::size_t(left_) * 4], right_ - left_, bottom_ - top_, stride());
    if (cairo_surface_status(patch.get()) != CAIRO_STATUS_SUCCESS) return;
    target.draw(
        [&](cairo_t* cr) {
            cairo_set_source_surface(cr, patch.get(), left_, top_);
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            cairo_paint(cr);
        },
        left_, top_, right_, bottom_);
}

}  // namespace kivo::editor::render
