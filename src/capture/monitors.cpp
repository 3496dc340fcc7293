/*
 * Converts between physical pixels and logical points, and picks monitors and windows. The
 * calculations take monitors, windows and scale as arguments, while thin functions near the end
 * read the platform and pass the values on. One desktop scale applies to all monitors. A monitor
 * is recognised by its logical origin, which listing and lookup both compute with origin_at_scale,
 * so an exact comparison works. Monitors and scale are read separately on each call, so an origin
 * obtained earlier may no longer match.
 */
#include "capture/monitors.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace kivo::capture {

namespace {

// Right and bottom edges are excluded, so adjoining monitors do not share a pixel: with one from 0
// to 1920, x = 1920 belongs to the next. The sums are 64-bit because origin plus size can exceed
// 32 bits.
bool contains(const Monitor& m, Point p) {
    return p.x >= m.x && p.y >= m.y && std::int64_t(p.x) < std::int64_t(m.x) + m.width &&
           std::int64_t(p.y) < std::int64_t(m.y) + m.height;
}

// System shells that never make sense as a capture target.
bool is_system_shell(std::string_view app) {
    static constexpr std::array<std::string_view, 7> names = {
        "Dock", "Spotlight", "Window Server", "WindowManager", "Control Center", "SystemUIServer",
        "Notification Center"};
    return std::find(names.begin(), names.end(), app) != names.end();
}

}  // namespace

// Written so that NaN also fails the test and gives 1, like zero and fractions; callers divide by
// the result.
float monitor_scale(float reported) { return reported >= 1.0f ? reported : 1.0f; }

Point origin_at_scale(const Monitor& monitor, float scale) {
    return {round_to_i32(float(monitor.x) / scale), round_to_i32(float(monitor.y) / scale)};
}

std::vector<MonitorInfo> monitor_infos(std::span<const Monitor> monitors, float scale) {
    std::vector<MonitorInfo> out;
    for (const Monitor& m : monitors) {
        const std::uint32_t width = round_to_u32(float(m.width) / scale);
        const std::uint32_t height = round_to_u32(float(m.height) / scale);
        // Tested after rounding, so a monitor less than half a point wide or high is dropped too.
        if (width == 0 || height == 0) continue;
        const Point origin = origin_at_scale(m, scale);
        out.push_back({m.name, origin.x, origin.y, width, height});
    }
    // Monitors with the same origin, such as mirrored ones, keep the system's order.
    std::stable_sort(out.begin(), out.end(), [](const MonitorInfo& a, const MonitorInfo& b) {
        return a.x != b.x ? a.x < b.x : a.y < b.y;
    });
    return out;
}

Point logical_point_on(std::span<const Monitor> monitors, float scale, Point physical) {
    const bool on_monitor =
        std::any_of(monitors.begin(), monitors.end(), [&](const Monitor& m) { return contains(m, physical); });
    // A point outside all monitors is treated as having scale 1, so it is not divided down.
    const float s = on_monitor ? scale : 1.0f;
    return {round_to_i32(float(physical.x) / s), round_to_i32(float(physical.y) / s)};
}

// When several monitors share the origin, the first in the list wins.
std::optional<Monitor> find_at_origin(std::span<const Monitor> monitors, float scale, Point logical) {
    for (const Monitor& m : monitors)
        if (origin_at_scale(m, scale) == logical) return m;
    return std::nullopt;
}

std::optional<PointF> point_on_monitor_at(std::span<const Monitor> monitors, float scale, Point physical,
                                          Point origin) {
    const auto monitor = find_at_origin(monitors, scale, origin);
    if (!monitor) return std::nullopt;
    // The subtraction is done in whole 64-bit numbers before the division, which keeps the
    // fraction: pixel 1921 on a monitor starting at 1920 lies at 0.5 points with scale 2.
    return PointF{float(std::int64_t(physical.x) - monitor->x) / scale,
                  float(std::int64_t(physical.y) - monitor->y) / scale};
}

// Keeps the order of the given windows. The clipping and the size limits work in physical pixels;
// only the final rectangle is divided by the scale.
std::vector<PickableWindow> pickable_windows(std::span<const platform::TopWindow> windows, std::int32_t mx,
                                             std::int32_t my, std::uint32_t mw, std::uint32_t mh, float scale) {
    std::vector<PickableWindow> out;
    for (const platform::TopWindow& w : windows) {
        if (w.own || w.hidden || w.desktop) continue;
        if (is_system_shell(w.app_name)) continue;
        // This looks at the whole window; the limits of 20 below look at the part left on the
        // monitor.
        if (w.width < 40 || w.height < 40) continue;
        // On a monitor at 0, a window at -100 that is 300 wide is clipped to 0 up to 200, which is
        // 100 points at scale 2.
        const float left = std::max(float(w.x) - float(mx), 0.0f);
        const float right = std::min(float(w.x) + float(w.width) - float(mx), float(mw));
        const float visible_width = right - left;
        // A window entirely beside the monitor gets a negative width here and is dropped by the
        // same test.
        if (visible_width < 20.0f) continue;
        const float top = std::max(float(w.y) - float(my), 0.0f);
        const float bottom = std::min(float(w.y) + float(w.height) - float(my), float(mh));
        const float visible_height = bottom - top;
        if (visible_height < 20.0f) continue;
        std::string label = w.title.empty() ? w.app_name : w.app_name + " \u2014 " + w.title;
        out.push_back({std::move(label), left / scale, top / scale, visible_width / scale, visible_height / scale});
    }
    return out;
}

// The primary monitor is tried only after all monitors have missed the point, as happens with a
// pointer position in a gap between them.
Result<Monitor> monitor_under(std::span<const Monitor> monitors, Point physical) {
    if (monitors.empty()) return fail(Error("no monitor is reported").context("no monitor found"));
    for (const Monitor& m : monitors)
        if (contains(m, physical)) return m;
    for (const Monitor& m : monitors)
        if (m.primary) return m;
    return fail(Error("no primary monitor").context("no monitor found"));
}

// A failed read becomes an empty list: lookups by origin then find nothing, and to_logical_point
// falls back to scale 1.
std::vector<Monitor> screen_monitors() {
    auto monitors = platform::screen_monitors();
    return monitors ? std::move(*monitors) : std::vector<Monitor>{};
}

float desktop_scale() { return monitor_scale(platform::screen_scale()); }

std::vector<MonitorInfo> list_monitors() { return monitor_infos(screen_monitors(), desktop_scale()); }

std::optional<Point> monitor_origin(const Monitor& monitor) { return origin_at_scale(monitor, desktop_scale()); }

Point to_logical_point(Point physical) { return logical_point_on(screen_monitors(), desktop_scale(), physical); }

std::optional<PointF> point_on_monitor(Point physical, Point origin) {
    return point_on_monitor_at(screen_monitors(), desktop_scale(), physical, origin);
}

std::optional<Monitor> monitor_at_origin(Point logical) {
    return find_at_origin(screen_monitors(), desktop_scale(), logical);
}

std::optional<Point> cursor_position() {
    auto position = platform::pointer_position();
    if (!position) return std::nullopt;
    return Point{position->first, position->second};
}

// grab_monitor runs this on a second thread and passes its own scale, so the rectangles fit the
// shot's logical origin and size.
std::vector<PickableWindow> list_windows_thread(std::int32_t x, std::int32_t y, std::uint32_t width,
                                                std::uint32_t height, float scale) {
    return pickable_windows(platform::top_windows(), x, y, width, height, scale);
}

}  // namespace kivo::capture
