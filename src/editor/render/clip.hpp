#pragma once
// Keeping a mark's drawing cost within the picture: a stroke's points reduced
// to the runs that can touch the picture, and a disc much larger than the
// picture turned into the few shapes it shows there. Far-away or huge
// coordinates would otherwise overflow the rasteriser's fixed-point range or
// cost time without limit.

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "editor/model/annotation.hpp"
#include "editor/render/text/pixmap.hpp"

namespace kivo::editor::render {

using model::P;

// A rectangle in picture pixels.
struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    Box grown(double by) const { return {x0 - by, y0 - by, x1 + by, y1 + by}; }
};

struct DevicePoint {
    double x = 0, y = 0;
};
using Run = std::vector<DevicePoint>;

// The part of segment a-b inside the box (Liang-Barsky), if any.
std::optional<std::pair<DevicePoint, DevicePoint>> clip_segment(DevicePoint a, DevicePoint b, const Box& box);

// The polyline taken through `t`, cut into runs whose segments touch `box`
// (every cut lies outside it), each segment clipped to `box` and points
// closer than `min_step` to the last kept one dropped (a run's last point is
// always kept). Points that are not finite, there or through `t`, end a run.
std::vector<Run> visible_runs(std::span<const P> points, const Transform& t, const Box& box, double min_step);

// The closed polygon taken through `t` and cut to `box` (empty when nothing is left
// or a point is not finite).
Run clip_polygon(std::span<const P> points, const Transform& t, const Box& box);

// How a disc of radius r about c meets a box.
enum class DiscOver { Misses, Covers, Crosses };
DiscOver disc_over(const Box& box, DevicePoint c, double r);

// A disc too large to trace as an arc: its edge across `box` as a closed
// polygon inside a few box sizes of it (only for a disc that crosses the box).
Run large_disc_piece(const Box& box, DevicePoint c, double r);

// The largest radius traced as an arc; larger ones take large_disc_piece.
inline constexpr double kLargestArc = 65536;

DevicePoint apply(const Transform& t, P p);

}  // namespace kivo::editor::render
