/*
 * Connects the recorder's view of the desktop to the capture and platform code. Finding a monitor
 * also prepares its grabs, so the caller gets size, scale and a ready grab function in one value;
 * the other queries are passed straight on and keep no state here.
 */
#include "guide/recorder/recorder_screen.hpp"

#include "capture/monitors.hpp"
#include "capture/region_grab.hpp"
#include "platform/screen.hpp"

namespace kivo::guide {

namespace {

class DesktopRecorderScreen final : public RecorderScreen {
public:
    std::optional<RecorderMonitor> monitor_at_origin(capture::Point origin) override {
        auto monitor = capture::monitor_at_origin(origin);
        if (!monitor) return std::nullopt;
        // The returned grab function holds a share of this object, so it stays usable for as long
        // as any copy of that function lives, even after this screen is gone.
        auto grab = std::make_shared<capture::MonitorRegionGrab>(*monitor);
        return RecorderMonitor{capture::desktop_scale(), monitor->width, monitor->height,
                               [grab](PixelRect r) { return grab->grab(r.x, r.y, r.w, r.h); }};
    }
    capture::Point to_logical_point(capture::Point physical) override { return capture::to_logical_point(physical); }
    std::optional<std::uint64_t> window_at(capture::Point physical) override {
        return platform::top_window_at(physical.x, physical.y);
    }
    std::optional<std::uint64_t> keyboard_window() override { return platform::keyboard_window(); }
};

}  // namespace

std::unique_ptr<RecorderScreen> desktop_recorder_screen() { return std::make_unique<DesktopRecorderScreen>(); }

}  // namespace kivo::guide
