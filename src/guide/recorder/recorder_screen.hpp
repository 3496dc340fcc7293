#pragma once
// What the guide recorder reads of the desktop: the recorded monitor with its
// grabs, and the conversion of a pressed point to logical points. Tests put a
// fake in its place.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "capture/points.hpp"
#include "core/error.hpp"
#include "core/image.hpp"
#include "guide/recorder/region.hpp"

namespace kivo::guide {

struct RecorderMonitor {
    std::optional<float> scale;  // none when it cannot be read
    std::uint32_t width = 0;     // physical pixels
    std::uint32_t height = 0;
    // A rectangle of the monitor with the pointer drawn in.
    std::function<Result<RgbaImage>(PixelRect)> grab;
};

class RecorderScreen {
public:
    virtual ~RecorderScreen() = default;
    // The monitor whose logical origin is `origin`, none when it is gone.
    virtual std::optional<RecorderMonitor> monitor_at_origin(capture::Point origin) = 0;
    virtual capture::Point to_logical_point(capture::Point physical) = 0;
    // The top-level window under a pressed point (physical pixels), and the
    // one key presses go to now; none when it cannot be told. Typing counts
    // only while the two are one window.
    virtual std::optional<std::uint64_t> window_at(capture::Point physical) = 0;
    virtual std::optional<std::uint64_t> keyboard_window() = 0;
};

// The X screen. Its grabs go over the capture code's own connection, never the
// window's, so they may run on the recorder's thread.
std::unique_ptr<RecorderScreen> desktop_recorder_screen();

}  // namespace kivo::guide
