#pragma once
// The rasteriser's picture: premultiplied ARGB32 in cairo's native-endian
// layout, rows of width * 4 bytes. Drawing goes through cairo surfaces laid
// over tiles of it, since one cairo surface is limited to 32767 pixels a side
// and pictures (tall scrolling captures) can be larger.

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <cairo.h>

#include "core/argb32.hpp"
#include "core/color.hpp"
#include "core/image.hpp"
#include "core/kept_buffers.hpp"

namespace kivo::editor::render {

// A 2D affine map (x, y) -> (sx x + kx y + tx, ky x + sy y + ty).
struct Transform {
    float sx = 1, ky = 0, kx = 0, sy = 1, tx = 0, ty = 0;
    bool is_identity() const { return sx == 1 && ky == 0 && kx == 0 && sy == 1 && tx == 0 && ty == 0; }
    cairo_matrix_t to_cairo() const;
    bool operator==(const Transform&) const = default;
};

class Pixmap {
public:
    static constexpr std::uint32_t kMaxWidth = 536870911;  // a row must fit a signed 32-bit length
    static constexpr std::uint32_t kMaxTile = 32767;       // cairo's largest surface side

    // Transparent. A zero side or a width beyond kMaxWidth is a programming error ("pixmap size").
    Pixmap(std::uint32_t width, std::uint32_t height);
    Pixmap(const Pixmap& other);
    Pixmap& operator=(const Pixmap& other);
    Pixmap(Pixmap&&) noexcept = default;
    Pixmap& operator=(Pixmap&&) noexcept = default;
    // Premultiplied with c * a / 255 rounded down.
    static Pixmap from_straight(const RgbaImage& picture);
    // Pixels left as the memory holds them, for a caller that writes every
    // one of them (premultiply_into) before anything reads the pixmap.
    static Pixmap unfilled(std::uint32_t width, std::uint32_t height);
    // `n` straight RGBA pixels premultiplied as from_straight() does into row
    // y from column x.
    void premultiply_into(std::uint32_t x, std::uint32_t y, const std::uint8_t* rgba, std::uint32_t n);
    // The `n` pixels from column x of row y hold straight colour, already in
    // the pixmap's byte order (written there by the caller): premultiplied
    // where they lie, as premultiply_into() would have stored them.
    void premultiply_in_place(std::uint32_t x, std::uint32_t y, std::uint32_t n);
    // Back to straight alpha, rounding to nearest.
    RgbaImage to_straight() const;
    // from_straight(picture).to_straight(), a row at a time: no pixmap of
    // the whole picture is made. The result takes `spare`'s storage.
    static RgbaImage through_premultiplied(const RgbaImage& picture, RgbaImage&& spare = {});
    // One row of it: `n` straight pixels from `rgba` into `out` by way of `argb`
    // (room for n premultiplied pixels); no two of them overlap.
    static void through_premultiplied_row(const std::uint8_t* rgba, std::uint8_t* argb, std::uint8_t* out,
                                          std::uint32_t n);

    // Rows [top, bottom) of this pixmap, drawn on in its own coordinates:
    // what is drawn through it changes no pixel outside those rows and comes
    // out there as on the whole pixmap, so threads can draw the same marks on
    // different rows at once. It borrows the pixels and must not outlive them.
    Pixmap rows(std::uint32_t top, std::uint32_t bottom);
    std::uint32_t top_row() const { return top_; }
    std::uint32_t bottom_row() const { return bottom_; }

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    std::size_t stride() const { return std::size_t(width_) * 4; }
    std::uint8_t* data() { return bytes_.get(); }
    const std::uint8_t* data() const { return bytes_.get(); }

    // Premultiplied R, G, B, A of one pixel.
    Rgba8 rgba(std::uint32_t x, std::uint32_t y) const;
    void set_rgba(std::uint32_t x, std::uint32_t y, Rgba8 premultiplied);

    // Runs `paint` once per tile whose device area meets [x0, x1) x [y0, y1)
    // (the whole pixmap by default), with a device offset so that drawing
    // lands where one surface of the full size would put it.
    void draw(const std::function<void(cairo_t*)>& paint);
    void draw(const std::function<void(cairo_t*)>& paint, double x0, double y0, double x1, double y1);

    // Paints `source` through `m` (source pixels to this pixmap's pixels)
    // with source-over, opacity 1 and a cubic filter: cairo's best, or where
    // `m` only turns, the Catmull-Rom kernel of paint_turned().
    void paint_pixmap(const Pixmap& source, const cairo_matrix_t& m);

private:
    // Hands the block to the thread's arena (see pixmap.cpp), or frees it.
    struct Release {
        std::size_t capacity;  // no initialiser: the pointer's default constructor needs a plain aggregate
        void operator()(std::uint8_t* p) const;
    };
    // The capacity of a block another pixmap owns (one made by rows()).
    static constexpr std::size_t kBorrowed = ~std::size_t(0);
    Pixmap() = default;
    Pixmap(std::uint32_t width, std::uint32_t height, bool zeroed);

    std::uint32_t width_ = 0, height_ = 0;
    std::uint32_t top_ = 0, bottom_ = 0;  // the rows drawn on
    std::size_t size_ = 0;
    // Cairo writes through surfaces made over it. Allocated on its own, with
    // huge pages advised: a 4K pixmap is 33 MB, and faulting it in page by
    // page costs more than drawing on it; for the same reason the last large
    // block a thread let go is kept for its next pixmap.
    std::unique_ptr<std::uint8_t[], Release> bytes_;
};

// A rectangle [left, right) x [top, bottom) of a pixmap's plane held on its
// own, transparent to begin with. Painting a pixmap onto it gives exactly the
// pixels painting it onto the whole pixmap would give there (the rasteriser
// works in the same coordinates, which a patch moved to the origin does not
// reproduce to the last level), so a costly paint can be done aside, on
// another thread, and laid over the pixmap later.
class PixmapPatch {
public:
    // The plane must fit one tile: a pixmap of more is drawn on tile by tile.
    PixmapPatch(std::uint32_t left, std::uint32_t top, std::uint32_t right, std::uint32_t bottom);

    // Pixmap::paint_pixmap() onto the patch, for a source of one tile.
    void paint_pixmap(const Pixmap& source, const cairo_matrix_t& m);
    // Source-over of the patch onto `target`, which holds the plane.
    void lay_over(Pixmap& target) const;
    // Where its pixels live, to check that memory is reused.
    const void* storage() const { return bytes_.bytes.data(); }

private:
    std::uint32_t left_, top_, right_, bottom_;
    // Rows top..bottom of the plane from column 0 to right, of which only
    // [left, right) is ever touched; kept for the next patch when it goes.
    struct Bytes {
        KeptBytes bytes;
        explicit Bytes(std::size_t size);
        Bytes(Bytes&&) noexcept = default;
        Bytes& operator=(Bytes&&) noexcept;
        ~Bytes();
    } bytes_;
    std::size_t stride() const { return std::size_t(right_) * 4; }
    // The size of the block, after checking the rectangle ("patch size").
    static std::size_t patch_bytes(std::uint32_t left, std::uint32_t top, std::uint32_t right, std::uint32_t bottom);
};

}  // namespace kivo::editor::render
