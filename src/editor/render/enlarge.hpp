#pragma once
// The linear (triangle) enlargement of a small picture onto a rectangle of a
// larger one, in fixed point: sample positions as the resizer's linear
// filter places them, edges held, each result within one level of its
// floating-point result. The strong blur enlarges its shrunken copy back
// over a whole 4K picture; in floating point that was the bulk of a render.

#include <cstdint>
#include <vector>

#include "core/image.hpp"
#include "core/kept_buffers.hpp"
#include "editor/render/effects.hpp"

namespace kivo::editor::render {

// Replaces the pixels of `region` of `picture` by `small` enlarged to the
// region's size. `small` is no larger than the region on either axis (a
// programming error otherwise); the region lies inside the picture.
void enlarge_linear(const RgbaImage& small, RgbaImage& picture, PixelRegion region);

// The same enlargement a row at a time, for a caller that passes the rows on
// instead of keeping them (the compositor premultiplies them into its pixmap).
class LinearEnlargement {
public:
    // To width x height; `small` is no larger on either axis and outlives this.
    LinearEnlargement(const RgbaImage& small, std::uint32_t width, std::uint32_t height);

    // Output pixel i of an axis reads inputs first and second (the same one
    // at an edge), the second with weight `next` in 256ths.
    struct Tap {
        std::uint32_t first, second, next;
    };

    // Rows worked out on one thread, in increasing order: each keeps the two
    // widened rows of the small picture in use.
    class Rows {
    public:
        explicit Rows(const LinearEnlargement& of);
        // Row y of the enlargement, width x 4 bytes of straight RGBA, into `out`.
        void row(std::uint32_t y, std::uint8_t* out);

    private:
        const std::uint16_t* widened(std::uint32_t j);
        const LinearEnlargement& of_;
        // Two rows, by the parity of their number; each written before it is read.
        std::vector<std::uint16_t, NoClearAllocator<std::uint16_t>> widened_;
        std::uint32_t held_[2];
    };

private:
    const RgbaImage& small_;
    std::vector<Tap> across_, down_;
};

}  // namespace kivo::editor::render
