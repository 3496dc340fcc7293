/*
 * Opens Xlib connections and silences X errors per thread. The first QuietErrors installs one
 * process-wide handler, which counts errors in thread-local state while a guard lives or when
 * there is no earlier handler, and otherwise passes them on. Each guard keeps the count from its
 * construction, so a later difference means an error came in between.
 */
#include "platform/x11_display.hpp"

#include <mutex>

namespace kivo::platform::x11 {

namespace {

thread_local bool quiet = false;
thread_local unsigned long ignored = 0;
XErrorHandler previous_handler = nullptr;

// Xlib calls the handler on the thread that made the failed request.
int on_error(Display* display, XErrorEvent* event) {
    if (quiet || !previous_handler) {
        ++ignored;
        return 0;
    }
    return previous_handler(display, event);
}

struct ThreadConnection {
    Display* display = nullptr;
    ~ThreadConnection() {
        if (display) XCloseDisplay(display);
    }
};

}  // namespace

QuietErrors::QuietErrors() : outer_(!quiet), start_(ignored) {
    static std::once_flag installed;
    std::call_once(installed, [] { previous_handler = XSetErrorHandler(on_error); });
    quiet = true;
}

bool QuietErrors::any() const { return ignored != start_; }

// With nested guards only the outermost, which found `quiet` unset, clears it; an inner one ending
// leaves the silence in force.
QuietErrors::~QuietErrors() {
    if (outer_) quiet = false;
}

std::mutex& connection_lock() {
    static std::mutex lock;
    return lock;
}

Display* open_display() {
    std::lock_guard lock(connection_lock());
    return XOpenDisplay(nullptr);
}

Display* thread_display() {
    thread_local ThreadConnection connection;
    if (!connection.display) connection.display = open_display();
    return connection.display;
}

}  // namespace kivo::platform::x11
