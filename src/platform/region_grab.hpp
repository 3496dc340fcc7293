#pragma once
// Grabbing one rectangle of the screen again and again, as a recording does:
// its own connection and a shared-memory segment of the rectangle's size,
// kept for the whole recording and used from one thread. X11 leaves the
// pointer out of every grab, so its sprite is read here too.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/error.hpp"
#include "core/image.hpp"

namespace kivo::platform {

// The pointer's picture where it shows on the screen.
struct CursorSprite {
    std::int32_t x = 0;  // top-left on the screen: the position less the hot spot
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> argb;  // premultiplied, 0xAARRGGBB, rows top to bottom
};

class RegionGrabber {
public:
    // Fails when the display cannot be opened.
    static Result<RegionGrabber> open();
    RegionGrabber(RegionGrabber&&) noexcept;
    RegionGrabber& operator=(RegionGrabber&&) noexcept;
    ~RegionGrabber();

    // The rectangle at (x, y) on the screen as opaque RGBA in `out`, whose
    // pixel buffer is reused when it is large enough.
    Result<void> grab(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height, RgbaImage& out);

    // None when the server cannot say (no XFixes).
    std::optional<CursorSprite> cursor();

private:
    struct Impl;
    explicit RegionGrabber(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace kivo::platform
