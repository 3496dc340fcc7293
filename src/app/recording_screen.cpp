/*
 * Puts the recorder's screen interface on top of the capture functions. A monitor is handed out
 * with its scale, its size and a callable that grabs regions from it; the pointer is given in
 * logical points, and time comes from the standard library.
 */
#include "app/recording_screen.hpp"

#include <thread>

#include "capture/monitors.hpp"
#include "capture/region_grab.hpp"

namespace kivo::app {

namespace {

class X11RecordingScreen final : public recorder::RecordingScreen {
public:
    std::optional<recorder::RecordingMonitor> monitor_at_origin(std::int32_t x, std::int32_t y) override {
        auto monitor = capture::monitor_at_origin({x, y});
        if (!monitor) return std::nullopt;
        // Shared so that the callable owns the grabber: one grabber serves all grabs and lives
        // until the last copy of the callable is gone.
        auto grab = std::make_shared<capture::MonitorRegionGrab>(*monitor);
        return recorder::RecordingMonitor{
            capture::desktop_scale(), monitor->width, monitor->height,
            [grab](std::uint32_t gx, std::uint32_t gy, std::uint32_t w, std::uint32_t h, RgbaImage& picture) {
                return grab->grab_into(gx, gy, w, h, picture);
            }};
    }
    std::optional<recorder::LogicalPoint> cursor() override {
        const auto physical = capture::cursor_position();
        if (!physical) return std::nullopt;
        // The position is read in physical coordinates and must be converted before it is returned
        // as a LogicalPoint.
        const capture::Point logical = capture::to_logical_point(*physical);
        return recorder::LogicalPoint{logical.x, logical.y};
    }
    // The steady clock never runs backwards, so a change of the system time cannot disturb the
    // recording's timing.
    Clock::Instant now() override { return std::chrono::steady_clock::now(); }
    void sleep(std::chrono::nanoseconds duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace

std::unique_ptr<recorder::RecordingScreen> x11_recording_screen() { return std::make_unique<X11RecordingScreen>(); }

}  // namespace kivo::app
