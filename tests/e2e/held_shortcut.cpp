/*
 * Grabs the combination on an X connection of its own and later drains that connection's queue,
 * counting the presses the server routed to it.
 */
#include "held_shortcut.hpp"

#include <X11/Xlib.h>

namespace kivo::e2e {

HeldShortcut::HeldShortcut(const std::string& display, const std::string& keysym)
    : display_(XOpenDisplay(display.c_str())) {
    if (!display_) return;
    const KeyCode key = XKeysymToKeycode(display_, XStringToKeysym(keysym.c_str()));
    if (key == 0) return;
    XGrabKey(display_, key, ControlMask | Mod1Mask, DefaultRootWindow(display_), True, GrabModeAsync, GrabModeAsync);
    // Xlib only buffers the grab request; this round trip makes the server handle it before the
    // constructor returns.
    XSync(display_, False);
    held_ = true;
}

HeldShortcut::~HeldShortcut() {
    if (display_) XCloseDisplay(display_);
}

int HeldShortcut::take_presses() {
    if (!display_) return 0;
    XSync(display_, False);
    int presses = 0;
    while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == KeyPress) ++presses;
    }
    return presses;
}

}  // namespace kivo::e2e
