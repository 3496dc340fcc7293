#pragma once
// Fixed-size resizing of RGBA frames. A caller makes one resampler for a pair
// of sizes and keeps it, so that every frame after the first is resized
// without planning or allocating anything but its output.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/image.hpp"

namespace kivo::resize {

enum class Filter { Linear, Mitchell, CatmullRom };

// Per-axis convolution tables for one source size, destination size and filter.
struct Plan;

struct Resampler {
    std::shared_ptr<const Plan> plan;  // none when no plan could be made
    std::vector<std::uint8_t> scratch;
    std::uint32_t src_width = 0;
    std::uint32_t src_height = 0;
    std::uint32_t dst_width = 0;
    std::uint32_t dst_height = 0;
};

// Linear when the picture shrinks by at least 1.25 on both axes, else Mitchell.
Filter choose_filter(std::uint32_t src_w, std::uint32_t src_h, std::uint32_t dst_w, std::uint32_t dst_h);

Resampler make_resampler(std::uint32_t src_w, std::uint32_t src_h, std::uint32_t dst_w, std::uint32_t dst_h);
// Always returns a picture of the resampler's destination size.
RgbaImage resize_rgba(Resampler& resampler, const RgbaImage& picture);
// The same into `out`, whose buffer is reused when it has the room; every
// pixel of it is written.
void resize_rgba(Resampler& resampler, const RgbaImage& picture, RgbaImage& out);
// One 8-bit channel of a picture (a decoded video frame's luma or chroma),
// its rows `stride` bytes apart.
struct PlaneView {
    const std::uint8_t* data = nullptr;
    std::ptrdiff_t stride = 0;
    std::uint32_t width = 0, height = 0;
};
// A resampler for planes rather than RGBA pictures, with the filter given:
// a subsampled plane takes the one its picture's size change calls for.
Resampler make_plane_resampler(std::uint32_t src_w, std::uint32_t src_h, std::uint32_t dst_w, std::uint32_t dst_h,
                               Filter filter);
// Writes the plane at the resampler's destination size into `out` as packed
// rows; false (nothing written) when the plane or `out` does not fit it.
bool resize_plane(Resampler& resampler, const PlaneView& plane, std::span<std::uint8_t> out);

struct Size {
    std::uint32_t width = 0, height = 0;
    bool operator==(const Size&) const = default;
};
// The size a w x h picture is shown at inside `box`: shrunk to fit with its
// proportions, never enlarged; a 0 x 0 box leaves it as it is.
Size fit_within(std::uint32_t width, std::uint32_t height, Size box);

// One-off resize through a fresh resampler.
RgbaImage resize_frame(const RgbaImage& picture, std::uint32_t width, std::uint32_t height);
// The plain resize: triangle kernel, floating point, no plan kept.
RgbaImage resize_linear(const RgbaImage& picture, std::uint32_t width, std::uint32_t height);

// A rectangle of a picture's pixels.
struct Area {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
};
// The plain resize from one area of `source` onto another area of `dest`,
// replacing its pixels; both areas must lie inside their pictures.
void resize_linear_area(const RgbaImage& source, Area from, RgbaImage& dest, Area to);

// `from` of `source` resized to `width` × `height` with `filter`, in floating
// point on the calling thread; `from` must lie inside the picture.
RgbaImage resize_area(const RgbaImage& source, Area from, std::uint32_t width, std::uint32_t height, Filter filter);

// resize_area() of a picture handed in one row at a time, top to bottom, for
// a source too large to hold whole (a picture read from a file to make a small
// preview of it): only the few filtered rows the output still needs are kept.
// The output is the same, pixel for pixel.
class RowByRowResize {
public:
    RowByRowResize(Area from, std::uint32_t width, std::uint32_t height, Filter filter);
    ~RowByRowResize();
    RowByRowResize(RowByRowResize&&) noexcept;
    RowByRowResize& operator=(RowByRowResize&&) noexcept;

    // Row `y` of the source, `row` at its left edge (x = 0). Every row of
    // `from` must come, in order; rows outside it are passed over.
    void add_row(std::uint32_t y, const std::uint8_t* row);
    // Whether an output row is still to be made: false once the last row the
    // output needs has come.
    bool wants_rows() const;
    // The output, each row made so far (the rest zero).
    RgbaImage take();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The filter a resampler's plan uses (none without a plan); for callers that log or test it.
const Filter* plan_filter(const Resampler& resampler);

}  // namespace kivo::resize
