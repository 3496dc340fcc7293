/*
 * Collects the rectangles drawn in one window from DAMAGE events on a private connection. Without
 * a display or the extension no damage object is made, and waiting for rectangles returns an empty
 * list at once.
 */
#include "damage_watch.hpp"

#include <poll.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

namespace kivo::e2e {

DamageWatch::DamageWatch(const std::string& display, unsigned long window) : window_(window) {
    display_ = XOpenDisplay(display.c_str());
    int error_base = 0;
    if (!display_ || !XDamageQueryExtension(display_, &event_base_, &error_base)) return;
    // Raw rectangles report each drawing as it happens, so nothing has to be subtracted between
    // events.
    damage_ = XDamageCreate(display_, window, XDamageReportRawRectangles);
    XSync(display_, False);
}

DamageWatch::~DamageWatch() {
    if (!display_) return;
    if (damage_) XDamageDestroy(display_, damage_);
    XCloseDisplay(display_);
}

std::vector<DamageRect> DamageWatch::next(std::chrono::milliseconds timeout) {
    std::vector<DamageRect> rects;
    if (!damage_) return rects;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type != event_base_ + XDamageNotify) continue;
            const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
            rects.push_back({notify.area.x, notify.area.y, notify.area.x + notify.area.width,
                             notify.area.y + notify.area.height});
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Checked after the queue is drained, so a zero timeout still returns what had already
        // arrived.
        if (!rects.empty() || left <= std::chrono::milliseconds::zero()) return rects;
        // Polls only once XPending finds nothing, because events Xlib has already read no longer
        // wake the socket.
        pollfd p{ConnectionNumber(display_), POLLIN, 0};
        ::poll(&p, 1, int(left.count()));
    }
}

void DamageWatch::expose() {
    // Zero width and height reach to the window's edges; True asks for the Expose.
    XClearArea(display_, window_, 0, 0, 0, 0, True);
    XSync(display_, False);
}

}  // namespace kivo::e2e
