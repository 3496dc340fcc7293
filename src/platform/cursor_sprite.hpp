#pragma once
// The pointer's picture where it shows on the screen. X11 leaves the pointer
// out of every grab, so a recording draws it in from here.

#include <cstdint>
#include <optional>
#include <vector>

namespace kivo::platform {

struct CursorSprite {
    std::int32_t x = 0;  // top-left on the screen: the position less the hot spot
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> argb;  // premultiplied, 0xAARRGGBB, rows top to bottom
};

// Read on the calling thread's own connection; none when the server cannot
// say (no XFixes, no display).
std::optional<CursorSprite> cursor_sprite();

}  // namespace kivo::platform
