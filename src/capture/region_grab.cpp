/*
 * Takes a picture of a rectangle of one monitor and blends the pointer's sprite into it. The
 * rectangle is checked against the monitor, shifted to screen coordinates, grabbed, converted to
 * RGBA, and the sprite is drawn last, since the conversion writes the whole picture.
 */
#include "capture/region_grab.hpp"

#include <algorithm>

#include "platform/screen_grab.hpp"

namespace kivo::capture {

void draw_cursor_sprite(RgbaImage& picture, const platform::CursorSprite& sprite, std::int32_t left,
                        std::int32_t top) {
    // The sprite's rows and columns that land on the picture.
    const std::int64_t dx = std::int64_t(sprite.x) - left, dy = std::int64_t(sprite.y) - top;
    // With left 100 and a sprite 24 wide at x 95, dx is -5, so columns 5 to 23 are drawn. A sprite
    // wholly outside gives an end at or below its start, and the loops do nothing.
    const std::int64_t x0 = std::max<std::int64_t>(0, -dx), y0 = std::max<std::int64_t>(0, -dy);
    const std::int64_t x1 = std::min<std::int64_t>(sprite.width, std::int64_t(picture.width) - dx);
    const std::int64_t y1 = std::min<std::int64_t>(sprite.height, std::int64_t(picture.height) - dy);
    for (std::int64_t sy = y0; sy < y1; ++sy) {
        for (std::int64_t sx = x0; sx < x1; ++sx) {
            const std::uint32_t s = sprite.argb[std::size_t(sy) * sprite.width + std::size_t(sx)];
            const std::uint32_t a = s >> 24;
            if (a == 0) continue;
            std::uint8_t* d = picture.at(std::uint32_t(sx + dx), std::uint32_t(sy + dy));
            // Alpha 128, source 64 and picture 200 give 64 + (200 * 127 + 127) / 255 = 164; the
            // 127 rounds to nearest.
            const std::uint32_t src[3] = {(s >> 16) & 0xff, (s >> 8) & 0xff, s & 0xff};
            // Premultiplied "over" onto an opaque picture.
            for (int c = 0; c < 3; ++c)
                d[c] = std::uint8_t(std::min<std::uint32_t>(255, src[c] + (d[c] * (255 - a) + 127) / 255));
        }
    }
}

Result<RgbaImage> MonitorRegionGrab::grab(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                          std::uint32_t height) {
    RgbaImage picture;
    if (auto done = grab_into(x, y, width, height, picture); !done) return fail(std::move(done.error()));
    return picture;
}

Result<void> MonitorRegionGrab::grab_into(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                          std::uint32_t height, RgbaImage& picture) {
    // The sums are 64 bits wide, since in 32 bits a huge x plus the width could wrap to a small
    // number and pass.
    if (width == 0 || height == 0 || std::uint64_t(x) + width > monitor_.width ||
        std::uint64_t(y) + height > monitor_.height)
        return fail("the region {}x{} at ({}, {}) does not lie inside the monitor", width, height, x, y);
    const std::int32_t left = monitor_.x + std::int32_t(x), top = monitor_.y + std::int32_t(y);
    Result<BgrxImage> frame = platform::grab_frame(left, top, width, height);
    if (!frame) return fail(std::move(frame.error()));
    copy_to_rgba(*frame, 0, 0, width, height, picture);
    // Without a sprite the picture is returned as grabbed.
    if (auto sprite = platform::cursor_sprite()) draw_cursor_sprite(picture, *sprite, left, top);
    return {};
}

}  // namespace kivo::capture
