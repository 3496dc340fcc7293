#include "platform/clipboard_watch.hpp"

#include <optional>

#include "platform/selection_owner.hpp"
#include "platform/x11_display.hpp"

namespace kivo::platform {

struct ClipboardWatch::Connection {
    Display* display = nullptr;
    std::optional<x11::SelectionOwnerEvents> events;

    ~Connection() {
        if (display) XCloseDisplay(display);
    }
};

ClipboardWatch::ClipboardWatch() : connection_(std::make_unique<Connection>()) {
    Connection& c = *connection_;
    c.display = x11::open_display();
    if (!c.display) return;
    c.events = x11::SelectionOwnerEvents::listen(c.display, DefaultRootWindow(c.display),
                                                 XInternAtom(c.display, "CLIPBOARD", False));
    XSync(c.display, False);  // in place before the watch is taken to have begun
}

ClipboardWatch::~ClipboardWatch() = default;

bool ClipboardWatch::changed() {
    Connection& c = *connection_;
    if (changed_ || !c.events) return changed_ = true;
    // A round trip to the server: every change it has made before is told by now.
    XSync(c.display, False);
    while (XPending(c.display)) {
        XEvent event;
        XNextEvent(c.display, &event);
        if (c.events->change(event)) changed_ = true;
    }
    return changed_;
}

}  // namespace kivo::platform
