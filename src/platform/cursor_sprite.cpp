/*
 * Copies the pointer's current image out of XFixes into a sprite of packed 32-bit pixels, placed
 * by its top-left corner.
 */
#include "platform/cursor_sprite.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include "platform/x11_display.hpp"

namespace kivo::platform {

std::optional<CursorSprite> cursor_sprite() {
    Display* display = x11::thread_display();
    if (!display) return std::nullopt;
    int event_base = 0, error_base = 0;
    if (!XFixesQueryExtension(display, &event_base, &error_base)) return std::nullopt;
    XFixesCursorImage* c = XFixesGetCursorImage(display);
    if (!c) return std::nullopt;
    // With the pointer at x 100 and a hot spot 4 in, the sprite starts at 96.
    CursorSprite sprite{c->x - c->xhot, c->y - c->yhot, c->width, c->height, {}};
    // Each pixel arrives in an unsigned long, whatever its width.
    sprite.argb.reserve(std::size_t(c->width) * c->height);
    for (std::size_t i = 0; i < std::size_t(c->width) * c->height; ++i)
        sprite.argb.push_back(std::uint32_t(c->pixels[i]));
    // One block holds the image and its pixels, so this frees both.
    XFree(c);
    return sprite;
}

}  // namespace kivo::platform
