#pragma once
// Fixed-size resizing of RGBA frames. A caller makes one resampler for a pair
// of sizes and keeps it, so that every frame after the first is resized
// without planning or allocating anything but its output.

#include <cstdint>
#include <memory>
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

// The filter a resampler's plan uses (none without a plan); for callers that log or test it.
const Filter* plan_filter(const Resampler& resampler);

}  // namespace kivo::resize
