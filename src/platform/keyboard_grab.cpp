#include "platform/keyboard_grab.hpp"

#include <X11/Xlib.h>

#include "platform/x11_display.hpp"

namespace kivo::platform {

// A connection of its own, whose focus events nobody needs to read: the hooks
// record them as the server sends them. They are only thrown away here.
struct KeyboardGrabWatch::Connection {
    Display* display = x11::open_display();
    Window window = None;

    ~Connection() {
        if (display) XCloseDisplay(display);
    }

    void drop_events() {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
        }
    }
};

KeyboardGrabWatch::KeyboardGrabWatch() = default;
KeyboardGrabWatch::~KeyboardGrabWatch() = default;

void KeyboardGrabWatch::watch(std::uint64_t window) {
    if (!connection_) connection_ = std::make_unique<Connection>();
    Connection& c = *connection_;
    if (!c.display || c.window == Window(window)) return;
    x11::QuietErrors quiet;  // the windows may be gone
    if (c.window != None) XSelectInput(c.display, c.window, NoEventMask);
    c.window = Window(window);
    XSelectInput(c.display, c.window, FocusChangeMask);
    XSync(c.display, False);
    c.drop_events();
}

}  // namespace kivo::platform
