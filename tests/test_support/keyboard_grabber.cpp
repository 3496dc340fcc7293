/*
 * Takes the keyboard away from other clients in one of three ways: a core grab on the root window,
 * a core grab on a small window of its own, or an XInput2 grab on that window. The constructor
 * prepares the connection and window, then grab() and release() can be called in turn. All three
 * use the same connection, and without one grab() returns false and release() does nothing.
 */
#include "test_support/keyboard_grabber.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace kivo::test_support {

namespace {

// The master keyboard, whose grab holds every key; 0 when there is none.
int master_keyboard(Display* display) {
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display, XIAllMasterDevices, &count);
    int id = 0;
    for (int i = 0; i < count && id == 0; ++i)
        if (devices[i].use == XIMasterKeyboard) id = devices[i].deviceid;
    XIFreeDeviceInfo(devices);
    return id;
}

}  // namespace

// An empty name becomes null, which makes Xlib use the DISPLAY environment variable.
KeyboardGrabber::KeyboardGrabber(Kind kind, const std::string& display)
    : kind_(kind), display_(XOpenDisplay(display.empty() ? nullptr : display.c_str())) {
    if (!display_) return;
    const ::Window root = DefaultRootWindow(display_);
    if (kind_ == Kind::CoreOnRoot) {
        window_ = root;
        return;
    }
    // A prompt's small window, out of the window manager's hands and out of
    // the way of the tests' clicks.
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    // Placed in the bottom left corner: on a screen 1080 high, y is 1060.
    window_ = XCreateWindow(display_, root, 0, DisplayHeight(display_, DefaultScreen(display_)) - 20, 20, 20, 0,
                            CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
    XMapRaised(display_, window_);
    // The server has handled the map request when this returns; a grab on a window that is not
    // viewable is refused.
    XSync(display_, False);
}

KeyboardGrabber::~KeyboardGrabber() {
    // Closing the connection also ends a grab still held and destroys the window.
    if (display_) XCloseDisplay(display_);
}

bool KeyboardGrabber::grab() {
    if (!display_) return false;
    bool granted = false;
    if (kind_ == Kind::XInput2OnOwnWindow) {
        int opcode = 0, event = 0, error = 0, major = 2, minor = 0;
        const int keyboard = master_keyboard(display_);
        // Without the extension, version 2 or a master keyboard, the result is the same false as
        // for a refused grab.
        if (!XQueryExtension(display_, "XInputExtension", &opcode, &event, &error) ||
            XIQueryVersion(display_, &major, &minor) != Success || keyboard == 0)
            return false;
        // One bit per event type: the grab reports key presses and releases only.
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_KeyPress);
        XISetMask(bits, XI_KeyRelease);
        XIEventMask mask{keyboard, sizeof bits, bits};
        granted = XIGrabDevice(display_, keyboard, window_, CurrentTime, None, XIGrabModeAsync, XIGrabModeAsync, False,
                               &mask) == Success;
    } else {
        granted = XGrabKeyboard(display_, window_, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    }
    XSync(display_, False);
    return granted;
}

void KeyboardGrabber::release() {
    if (!display_) return;
    // An XInput2 grab is undone by the XInput2 call, on the master keyboard looked up anew.
    if (kind_ == Kind::XInput2OnOwnWindow) XIUngrabDevice(display_, master_keyboard(display_), CurrentTime);
    else XUngrabKeyboard(display_, CurrentTime);
    // Waits until the server has processed the release, so another client can grab as soon as this
    // returns.
    XSync(display_, False);
}

const char* kind_name(KeyboardGrabber::Kind kind) {
    switch (kind) {
        case KeyboardGrabber::Kind::CoreOnRoot: return "CoreOnRoot";
        case KeyboardGrabber::Kind::CoreOnOwnWindow: return "CoreOnOwnWindow";
        case KeyboardGrabber::Kind::XInput2OnOwnWindow: return "XInput2OnOwnWindow";
    }
    // Reached only by a value outside the enumerators.
    return "";
}

}  // namespace kivo::test_support
