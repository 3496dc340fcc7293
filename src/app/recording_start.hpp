#pragma once
// What a region chosen for a video becomes before the recording starts: the
// region in whole points held inside the monitor, and the frame rate, width
// cap and palette the settings give.

#include <cstdint>

#include "config/settings.hpp"
#include "recorder/recording.hpp"

namespace kivo::app {

// Points relative to the monitor: the corner raised to 0, the sides at least
// 16 (unless the monitor's edge cuts them) and never past the right or
// bottom edge of a monitor of `monitor_width` x `monitor_height` points.
recorder::RegionPoints recording_region(float x0, float y0, float x1, float y1, std::uint32_t monitor_width,
                                        std::uint32_t monitor_height);

struct VideoParameters {
    std::uint32_t fps = 1;          // 1 to 60
    std::uint32_t max_width = 320;  // at least 320
    int palette_size = 128;         // read for GIF only
    bool is_gif = false;
    bool operator==(const VideoParameters&) const = default;
};

// A GIF is first held to its quality's frame rate (10, 12, 15), width (640,
// 960, 1280) and palette (64, 128, 256).
VideoParameters video_parameters(const config::Settings& settings);

}  // namespace kivo::app
