#pragma once
// Freezing monitors: one monitor grabbed whole with its windows listed beside
// it, the other monitors grabbed on a worker, and cutting a selection out.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "capture/monitors.hpp"
#include "core/bgrx_image.hpp"
#include "core/channel.hpp"
#include "core/error.hpp"
#include "core/image.hpp"

namespace kivo::capture {

struct MonitorShot {
    // The whole monitor in physical pixels, as the server sent it: converted
    // only where it is cut or shown.
    BgrxImage image;
    std::vector<PickableWindow> windows;
    std::int32_t x = 0, y = 0;            // logical origin
    std::uint32_t width = 0, height = 0;  // logical size
    std::int32_t cursor_x = 0, cursor_y = 0;
    // Picture width / logical width: converts overlay points to picture pixels.
    float scale = 1.0f;
};

Result<MonitorShot> grab_monitor(const Monitor& monitor, Point cursor);

// Readies the next grab of the monitor (see platform::warm_grab); for a worker
// while the main window vanishes.
Result<void> warm_grab(const Monitor& monitor);

// The rectangle (points relative to the monitor) in picture pixels: rounded,
// clamped into the picture, at least one pixel each way; as opaque RGBA.
RgbaImage crop_to_rect(const MonitorShot& shot, float x, float y, float width, float height);
// The same, written into the picture `storage` gives for the crop's width
// and height (an empty one, or one whose memory was touched ahead: taking
// fresh memory for a large picture is slow on a busy machine).
using PictureStorage = std::function<RgbaImage(std::uint32_t width, std::uint32_t height)>;
RgbaImage crop_to_rect(const MonitorShot& shot, float x, float y, float width, float height,
                       const PictureStorage& storage);

// Grabs every listed monitor but the one at `grabbed` on a detached worker.
Receiver<MonitorShot> capture_other_monitors(std::span<const MonitorInfo> monitors, Point grabbed, Point cursor);

}  // namespace kivo::capture
