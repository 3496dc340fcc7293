/*
 * Turns a dragged selection into a region in points, and that region into pixels for the grabs.
 * Both conversions work on each axis by itself and end in the same clamp, which moves the start
 * back before it fits the length, so a region near the far edge shifts inward instead of becoming
 * too small.
 */
#include "guide/recorder/region.hpp"

#include <algorithm>
#include <cmath>

#include "capture/points.hpp"

namespace kivo::guide {

namespace {

struct Span {
    std::uint32_t start = 0, length = 0;
};

// One axis: the start at most `extent - min_side` (0 on a smaller monitor), the
// length at least `min_side` and at most what is left of the monitor.
Span hold_inside(std::uint32_t start, std::uint32_t length, std::uint32_t min_side, std::uint32_t extent) {
    // The inner min keeps the unsigned subtraction from wrapping when the monitor is smaller than
    // the minimum. With extent 1920 and minimum 16, start 1915 and length 3 become 1904 and 16;
    // with extent 10 they become 0 and 10.
    start = std::min(start, extent - std::min(extent, min_side));
    length = std::min(std::max(length, min_side), extent - start);
    return {start, length};
}

}  // namespace

RegionPoints region_from_selection(float x0, float y0, float x1, float y1, std::uint32_t monitor_w,
                                   std::uint32_t monitor_h) {
    const capture::WholeSpan across = capture::whole_span(x0, x1, monitor_w);
    const capture::WholeSpan down = capture::whole_span(y0, y1, monitor_h);
    const Span x = hold_inside(across.start, across.length, kMinRegionSide, monitor_w);
    const Span y = hold_inside(down.start, down.length, kMinRegionSide, monitor_h);
    return {x.start, y.start, x.length, y.length};
}

PixelRect grab_target(RegionPoints region, float scale, std::uint32_t monitor_w, std::uint32_t monitor_h) {
    // The negated comparison also catches NaN, which fails every ordered comparison; infinity
    // needs the second test.
    if (!(scale >= 1.0f) || !std::isfinite(scale)) scale = 1.0f;
    constexpr std::uint32_t kMinPixels = 2;
    const auto pixels = [scale](std::uint32_t points) { return capture::round_to_u32(float(points) * scale); };
    const Span x = hold_inside(pixels(region.x), pixels(region.w), kMinPixels, monitor_w);
    const Span y = hold_inside(pixels(region.y), pixels(region.h), kMinPixels, monitor_h);
    return {x.start, y.start, x.length, y.length};
}

}  // namespace kivo::guide
