#pragma once
// Frames as X servers lay out 32-bit true colour (bytes B, G, R and one unused
// per pixel), and a read-only view that takes either that order or our RGBA,
// so that a reader of colours need not convert a whole frame first.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/color.hpp"
#include "core/image.hpp"

namespace kivo {

enum class PixelOrder : std::uint8_t { Rgba, Bgrx };

// Four bytes a pixel, rows `stride` bytes apart; borrowed, never owned.
struct PixelView {
    const std::uint8_t* data = nullptr;  // null when empty
    std::uint32_t width = 0, height = 0;
    std::size_t stride = 0;
    PixelOrder order = PixelOrder::Rgba;

    PixelView() = default;
    PixelView(const std::uint8_t* bytes, std::uint32_t w, std::uint32_t h, std::size_t row_bytes, PixelOrder o)
        : data(bytes), width(w), height(h), stride(row_bytes), order(o) {}
    // So that everything drawn from an RgbaImage takes a view as it is.
    PixelView(const RgbaImage& image)  // NOLINT(google-explicit-constructor)
        : data(image.pixels.empty() ? nullptr : image.pixels.data()), width(image.width), height(image.height),
          stride(std::size_t(image.width) * 4), order(PixelOrder::Rgba) {}

    bool empty() const { return width == 0 || height == 0; }
    // Red, green and blue of pixel (x, y), which must lie inside.
    Rgb8 rgb(std::uint32_t x, std::uint32_t y) const {
        const std::uint8_t* p = data + std::size_t(y) * stride + std::size_t(x) * 4;
        if (order == PixelOrder::Bgrx) return {p[2], p[1], p[0]};
        return {p[0], p[1], p[2]};
    }
};

// A frozen frame in the server's order. Read-only and shared: copies refer to
// the same bytes, which are let go with the last copy (a grab hands over its
// own memory this way and takes it back for the next grab).
struct BgrxImage {
    std::uint32_t width = 0, height = 0;
    std::size_t stride = 0;  // bytes from one row to the next, at least width * 4
    std::shared_ptr<const std::uint8_t> bytes;

    bool empty() const { return width == 0 || height == 0; }
    const std::uint8_t* row(std::uint32_t y) const { return bytes.get() + std::size_t(y) * stride; }
    PixelView view() const { return {bytes.get(), width, height, stride, PixelOrder::Bgrx}; }

    // A frame that owns `pixels`, width * height of them, rows packed.
    static BgrxImage packed(std::uint32_t width, std::uint32_t height, std::unique_ptr<std::uint32_t[]> pixels);
    // A packed copy of an RGBA picture, its alpha dropped.
    static BgrxImage from_rgba(const RgbaImage& picture);
};

// `count` pixels of B, G, R, unused to R, G, B, 255 (and, being a swap of the
// first and third byte, RGBA to BGRX with the unused byte 255). The two
// ranges must not overlap.
void bgrx_to_rgba(const std::uint32_t* src, std::uint32_t* dst, std::size_t count);

// The w × h pixels from (x, y) of `frame` as an opaque RGBA picture; the
// rectangle must lie inside the frame. The first form reuses `out`'s buffer.
void copy_to_rgba(const BgrxImage& frame, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
                  RgbaImage& out);
RgbaImage copy_to_rgba(const BgrxImage& frame, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h);
inline RgbaImage copy_to_rgba(const BgrxImage& frame) { return copy_to_rgba(frame, 0, 0, frame.width, frame.height); }

}  // namespace kivo
