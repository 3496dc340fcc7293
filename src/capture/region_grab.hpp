#pragma once
// A recording's grabs of one monitor: a rectangle in physical pixels relative
// to the monitor's top-left pixel, with the pointer's sprite drawn in, since
// X11 leaves the pointer out of every grab.

#include <cstdint>

#include "capture/monitors.hpp"
#include "core/error.hpp"
#include "core/image.hpp"
#include "platform/cursor_sprite.hpp"

namespace kivo::capture {

// Draws the premultiplied sprite over `picture`, whose top-left pixel shows
// the screen point (left, top); the parts outside the picture are left out.
void draw_cursor_sprite(RgbaImage& picture, const platform::CursorSprite& sprite, std::int32_t left,
                        std::int32_t top);

class MonitorRegionGrab {
public:
    explicit MonitorRegionGrab(Monitor monitor) : monitor_(std::move(monitor)) {}

    // Fails when the rectangle does not lie inside the monitor or the grab fails.
    Result<RgbaImage> grab(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height);
    // The same into `picture`, whose buffer is reused when it has the room:
    // every pixel is written, so nothing of what it held before shows.
    Result<void> grab_into(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height,
                           RgbaImage& picture);

    const Monitor& monitor() const { return monitor_; }

private:
    Monitor monitor_;
};

}  // namespace kivo::capture
