/*
 * Plays the sending side of an XDND drag by writing client messages straight to one target window
 * and never reading a reply. The messages go through send(), which takes no lock itself, so its
 * callers hold mutex_ around it. The positions thread shares the display connection with the
 * caller, and the methods that end a drag join that thread before they lock. If the display did
 * not open, or the window is gone, calls do nothing.
 */
#include "xdnd_source.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace kivo::e2e {

namespace {

constexpr long kVersion = 5;

}  // namespace

XdndSource::XdndSource(const std::string& display, unsigned long target) : target_(target) {
    display_ = XOpenDisplay(display.c_str());
    if (!display_) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display_, XInternAtom(display_, "XdndSelection", False), window_, CurrentTime);
    XSync(display_, False);
}

XdndSource::~XdndSource() {
    vanish();
    if (display_) XCloseDisplay(display_);
}

// The join comes before the lock because the thread takes mutex_ in its loop: joining with it held
// would deadlock. Zeroing window_ makes a second call, such as the destructor's, harmless.
void XdndSource::vanish() {
    stop_positions();
    std::lock_guard lock(mutex_);
    if (!display_ || !window_) return;
    XDestroyWindow(display_, window_);
    XSync(display_, False);
    window_ = 0;
}

void XdndSource::disown() {
    stop_positions();
    std::lock_guard lock(mutex_);
    if (!display_ || !window_) return;
    XSetSelectionOwner(display_, XInternAtom(display_, "XdndSelection", False), None, CurrentTime);
    XSync(display_, False);
}

void XdndSource::send(const char* message, long l1, long l2, long l3, long l4) {
    if (!display_ || !window_) return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = display_;
    event.xclient.window = target_;
    event.xclient.message_type = XInternAtom(display_, message, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(window_);
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    // With an empty event mask the server delivers the event to the client that created the target
    // window.
    XSendEvent(display_, target_, False, NoEventMask, &event);
    XSync(display_, False);
}

void XdndSource::enter(const std::vector<std::string>& types) {
    std::lock_guard lock(mutex_);
    if (!display_ || !window_) return;
    std::vector<Atom> atoms;
    for (const std::string& type : types) atoms.push_back(XInternAtom(display_, type.c_str(), False));
    const bool listed = atoms.size() > 3;
    if (listed)
        XChangeProperty(display_, window_, XInternAtom(display_, "XdndTypeList", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(atoms.data()), int(atoms.size()));
    // Runs after the property has the full list; the message itself carries exactly three types,
    // padded with None. The version sits in the top byte and bit 0 points to the list.
    atoms.resize(3, None);
    send("XdndEnter", (kVersion << 24) | (listed ? 1 : 0), long(atoms[0]), long(atoms[1]), long(atoms[2]));
}

void XdndSource::start_positions(int x, int y, std::chrono::milliseconds every) {
    stop_positions();
    // Packs x into the high 16 bits: (100, 50) becomes 6553650. The sleep is outside the lock, so
    // the caller can use the display between positions; stopping may wait out one interval.
    positions_ = std::jthread([this, x, y, every](std::stop_token stop) {
        while (!stop.stop_requested()) {
            {
                std::lock_guard lock(mutex_);
                if (display_)
                    send("XdndPosition", 0, (long(x) << 16) | long(y), CurrentTime,
                         long(XInternAtom(display_, "XdndActionCopy", False)));
            }
            std::this_thread::sleep_for(every);
        }
    });
}

void XdndSource::stop_positions() {
    if (!positions_.joinable()) return;
    positions_.request_stop();
    positions_.join();
}

void XdndSource::leave() {
    stop_positions();
    std::lock_guard lock(mutex_);
    send("XdndLeave", 0, 0, 0, 0);
}

}  // namespace kivo::e2e
