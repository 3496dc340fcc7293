#pragma once
// The desktop as capture sees it: monitors with their logical origins and
// sizes, the pointer, and the windows a click in the overlay can take.
// Nothing is kept between calls; every property is read afresh.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "capture/points.hpp"
#include "platform/screen.hpp"

namespace kivo::capture {

// A monitor as the system reports it now, in physical pixels.
using Monitor = platform::ScreenMonitor;

struct MonitorInfo {
    std::string name;
    std::int32_t x = 0;  // logical origin
    std::int32_t y = 0;
    std::uint32_t width = 0;  // logical size
    std::uint32_t height = 0;
    bool operator==(const MonitorInfo&) const = default;
};

struct PickableWindow {
    std::string label;  // "{app} — {title}", or the app name alone
    // The visible rectangle in points relative to its monitor, clipped to it.
    float x = 0, y = 0, width = 0, height = 0;
};

// Sorted by x, then y (stable); monitors with a zero logical size are left out.
std::vector<MonitorInfo> list_monitors();
// The monitors as the system reports them now (empty when it cannot say), and
// the desktop's scale (at least 1).
std::vector<Monitor> screen_monitors();
float desktop_scale();
std::optional<Point> monitor_origin(const Monitor& monitor);
Point to_logical_point(Point physical);
std::optional<Monitor> monitor_at_origin(Point logical);
std::optional<Point> cursor_position();
// Where a physical point lies relative to the monitor whose logical origin is
// `origin`, in points with their fractions: at a scale above 1 one whole point
// spans more than one pixel, and rounding would name a pixel's neighbour.
// None when no monitor has that origin now.
std::optional<PointF> point_on_monitor(Point physical, Point origin);
// The windows of one monitor (physical origin and size), topmost first.
std::vector<PickableWindow> list_windows_thread(std::int32_t x, std::int32_t y, std::uint32_t width,
                                                std::uint32_t height, float scale);

// The same, over given data (the functions above read the system, then call these).
float monitor_scale(float reported);
Point origin_at_scale(const Monitor& monitor, float scale);
std::vector<MonitorInfo> monitor_infos(std::span<const Monitor> monitors, float scale);
Point logical_point_on(std::span<const Monitor> monitors, float scale, Point physical);
std::optional<Monitor> find_at_origin(std::span<const Monitor> monitors, float scale, Point logical);
std::optional<PointF> point_on_monitor_at(std::span<const Monitor> monitors, float scale, Point physical,
                                          Point origin);
std::vector<PickableWindow> pickable_windows(std::span<const platform::TopWindow> windows, std::int32_t x,
                                             std::int32_t y, std::uint32_t width, std::uint32_t height, float scale);
// The monitor holding the point, else the primary one; the error says why none.
Result<Monitor> monitor_under(std::span<const Monitor> monitors, Point physical);

}  // namespace kivo::capture
