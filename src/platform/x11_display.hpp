#pragma once
// Xlib connections of the platform layer. Internal to src/platform.

#include <X11/Xlib.h>

namespace kivo::platform::x11 {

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
