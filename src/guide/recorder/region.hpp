#pragma once
// Where a guide recording looks: the selected region in points of its
// monitor, and the same region in the monitor's pixels for the grabs. Both are
// held inside the monitor, so that every grab of the region can succeed.

#include <cstdint>

namespace kivo::guide {

// Logical points relative to the monitor's origin.
struct RegionPoints {
    std::uint32_t x = 0, y = 0, w = 0, h = 0;
    bool operator==(const RegionPoints&) const = default;
};

// Physical pixels relative to the monitor's top-left pixel.
struct PixelRect {
    std::uint32_t x = 0, y = 0, w = 0, h = 0;
    bool operator==(const PixelRect&) const = default;
};

// The smallest region side, in points.
inline constexpr std::uint32_t kMinRegionSide = 16;

// The selection's corners (points relative to a monitor of `monitor_w` x
// `monitor_h` points) as a region: truncated, sides at least 16 points, and
// inside the monitor: a selection dragged past an edge keeps the part on it.
RegionPoints region_from_selection(float x0, float y0, float x1, float y1, std::uint32_t monitor_w,
                                   std::uint32_t monitor_h);

// The region in the pixels of a monitor of `monitor_w` x `monitor_h` pixels at
// `scale` (below 1 or unreadable counts as 1): rounded, sides at least 2
// pixels, and inside the monitor, where rounding could otherwise reach a pixel
// past its edge.
PixelRect grab_target(RegionPoints region, float scale, std::uint32_t monitor_w, std::uint32_t monitor_h);

}  // namespace kivo::guide
