#pragma once
// Xlib connections of the platform layer. Internal to src/platform.

#include <mutex>

#include <X11/Xlib.h>

namespace kivo::platform::x11 {

// Xlib holds its process-wide lock while it waits for a new connection's
// welcome, and GDK, starting, grabs the server and then wants that lock: a
// connection opened while GTK starts waits for a server that waits for it.
// Connections are opened, and GTK is started, under this lock.
std::mutex& connection_lock();

// A new connection to $DISPLAY (null when it cannot be opened).
Display* open_display();

// This thread's own connection to $DISPLAY, opened on first use and closed
// when the thread ends; null when the display cannot be opened (tried again
// on the next call).
Display* thread_display();

// While one lives, X errors of this thread's requests are ignored (windows
// vanish while they are being read); other errors go to the handler that was
// in place before.
class QuietErrors {
public:
    QuietErrors();
    ~QuietErrors();
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;
    // Whether an error was ignored since this guard was made (after XSync).
    bool any() const;

private:
    bool outer_;
    unsigned long start_;
};

}  // namespace kivo::platform::x11
