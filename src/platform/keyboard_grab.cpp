#include "platform/keyboard_grab.hpp"

#include "platform/x11_display.hpp"

namespace kivo::platform {

// The watch's own errors are quiet throughout: windows vanish while they are
// being watched, and the replies of requests about them come on later reads.

KeyboardGrabWatch::~KeyboardGrabWatch() {
    if (display_) XCloseDisplay(display_);
}

Result<void> KeyboardGrabWatch::open() {
    display_ = x11::open_display();
    if (!display_) return fail("cannot open the X display");
    x11::QuietErrors quiet;
    for (int screen = 0; screen < ScreenCount(display_); ++screen) {
        const Window root = RootWindow(display_, screen);
        // The focus at the root tells of grabs while no window has it; the
        // root's children, made or moved there, are the top-level windows.
        XSelectInput(display_, root, FocusChangeMask | SubstructureNotifyMask);
        Window root_return = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display_, root, &root_return, &parent, &children, &count)) continue;
        for (unsigned int i = 0; i < count; ++i) watch(children[i]);
        if (children) XFree(children);
    }
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    probe_ = XCreateWindow(display_, DefaultRootWindow(display_), -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent,
                           CWOverrideRedirect, &attributes);
    XSync(display_, False);
    return {};
}

void KeyboardGrabWatch::watch(Window window) { XSelectInput(display_, window, FocusChangeMask); }

void KeyboardGrabWatch::take_notices() {
    x11::QuietErrors quiet;
    while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        // Only the roots' children are made or moved where this hears of it:
        // a window manager's frame is made at the root, and a window it lets
        // go goes back there.
        if (event.type == CreateNotify) watch(event.xcreatewindow.window);
        if (event.type == ReparentNotify && event.xreparent.parent == event.xreparent.event)
            watch(event.xreparent.window);
    }
    XFlush(display_);
}

bool KeyboardGrabWatch::keyboard_held() {
    x11::QuietErrors quiet;
    const int status = XGrabKeyboard(display_, probe_, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    // A server that grants it had nobody else holding the keyboard: let go at once.
    if (status == GrabSuccess) XUngrabKeyboard(display_, CurrentTime);
    XFlush(display_);
    return status == AlreadyGrabbed || status == GrabFrozen;
}

}  // namespace kivo::platform
