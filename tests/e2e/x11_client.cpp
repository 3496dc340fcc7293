/*
 * Drives and inspects an X display from outside the program under test, through one Xlib
 * connection, display_, opened by the constructor and closed by the destructor. Windows are found
 * by title, either through top_levels, which looks through a window manager's frames, or through
 * find_below, which walks the whole tree. Their properties, geometry, pixels and cursor can then
 * be read. Input is faked with XTest, and those helpers wait for the server after sending. A query
 * about a window that has vanished gives an empty or zero answer, because X errors are ignored.
 */
#include "x11_client.hpp"

#include <thread>

#include "test_support/x_windows.hpp"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

namespace kivo::e2e {

namespace {

// The property's text, or none when it is absent or not 8-bit data of exactly `type`. Lengths are
// requested in 32-bit units, so 1024 reads at most 4096 bytes and a longer text is cut there.
std::optional<std::string> text_property(Display* d, ::Window w, Atom property, Atom type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, property, 0, 1024, False, type, &actual, &format, &count, &after, &data) !=
            Success ||
        !data)
        return std::nullopt;
    std::optional<std::string> text;
    if (actual == type && format == 8) text = std::string(reinterpret_cast<char*>(data), count);
    XFree(data);
    return text;
}

// The window with WM_STATE at or under `w` (a window manager's frame holds
// the client window it manages); 0 when there is none.
::Window client_window(Display* d, ::Window w, Atom wm_state, int depth = 2) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // A length of zero asks only whether the property exists: its type comes back as None when it
    // does not.
    const bool has_state = XGetWindowProperty(d, w, wm_state, 0, 0, False, AnyPropertyType, &type, &format, &count,
                                              &after, &data) == Success && type != None;
    // Xlib may allocate a buffer even when no items are returned, so it is freed on both outcomes.
    if (data) XFree(data);
    if (has_state) return w;
    ::Window root = 0, parent = 0, *children = nullptr, found = 0;
    unsigned int n = 0;
    // With the default depth of 2 this reaches the children and grandchildren of the first window;
    // the search stops at the first client found.
    if (depth > 0 && XQueryTree(d, w, &root, &parent, &children, &n))
        for (unsigned int i = 0; i < n && !found; ++i) found = client_window(d, children[i], wm_state, depth - 1);
    if (children) XFree(children);
    return found;
}

// Windows of the program come and go while the test lists them: a window
// gone between the listing and the question about it is no fault of the test.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

X11Client::X11Client(const std::string& display) {
    display_ = XOpenDisplay(display.c_str());
    // The handler is process-wide. Xlib's default one ends the process on an error, so a window
    // closing at the wrong moment would end the whole test run.
    XSetErrorHandler(ignore_x_errors);
}

X11Client::~X11Client() {
    if (display_) XCloseDisplay(display_);
}

// Lists the client window behind each child of the root, in the server's stacking order from
// bottom to top. Hidden windows are included with `viewable` false, and a window that vanishes
// during the listing is left out.
std::vector<TopLevel> X11Client::top_levels() {
    std::vector<TopLevel> out;
    ::Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return out;
    const Atom net_wm_name = XInternAtom(display_, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    const Atom wm_state = XInternAtom(display_, "WM_STATE", False);
    for (unsigned int i = 0; i < count; ++i) {
        ::Window client = client_window(display_, children[i], wm_state);
        if (!client) client = children[i];  // no window manager
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, client, &attributes)) continue;
        TopLevel w;
        w.id = client;
        auto title = text_property(display_, client, net_wm_name, utf8);
        // The older WM_NAME is consulted only when there is no UTF-8 title; with neither, the
        // title is empty.
        if (!title) title = text_property(display_, client, XA_WM_NAME, XA_STRING);
        w.title = title.value_or("");
        ::Window child = 0;
        // The attributes give a position relative to the parent, which is the frame under a
        // reparenting window manager, so the window's origin is translated to root coordinates.
        if (!XTranslateCoordinates(display_, client, root, 0, 0, &w.x, &w.y, &child)) continue;
        w.width = attributes.width;
        w.height = attributes.height;
        w.viewable = attributes.map_state == IsViewable;
        out.push_back(w);
    }
    if (children) XFree(children);
    return out;
}

// A window manager following the EWMH convention puts this property on the root window, holding
// one window id. A property of another type yields a count of 0 and so false.
bool X11Client::window_manager_running() {
    const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1, False, XA_WINDOW, &type, &format,
                           &count, &after, &data) != Success)
        return false;
    const bool running = data && count == 1;
    if (data) XFree(data);
    return running;
}

// Looks at least once, even with a zero timeout, then every 50 ms. The title must match exactly,
// and with several matches the lowest in the stacking order is returned.
std::optional<TopLevel> X11Client::wait_for_window(const std::string& title, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        for (const auto& w : top_levels())
            if (w.viewable && w.title == title) return w;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

namespace {

std::string window_title(Display* d, ::Window w) {
    const Atom net_wm_name = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    auto title = text_property(d, w, net_wm_name, utf8);
    if (!title) title = text_property(d, w, XA_WM_NAME, XA_STRING);
    return title.value_or("");
}

::Window find_below(Display* d, ::Window parent, const std::string& title) {
    ::Window root = 0, up = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, parent, &root, &up, &children, &count)) return 0;
    ::Window found = 0;
    // Searches depth first and tests a window before its children, so the outermost match on a
    // branch wins.
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        // A window is viewable only when all its ancestors are mapped, so nothing below a hidden
        // window can match and its subtree is skipped.
        if (!XGetWindowAttributes(d, children[i], &attributes) || attributes.map_state != IsViewable) continue;
        found = window_title(d, children[i]) == title ? children[i] : find_below(d, children[i], title);
    }
    if (children) XFree(children);
    return found;
}

}  // namespace

// Finds a visible window at any depth, without relying on WM_STATE as top_levels does; 0 when
// there is none.
unsigned long X11Client::find_shown(const std::string& title) {
    return find_below(display_, DefaultRootWindow(display_), title);
}

// The place of the window's own top-left corner, not of the frame around it. A window that is gone
// gives {0, 0}, the same as one in the screen's corner.
std::pair<int, int> X11Client::position_on_screen(unsigned long window) {
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    return {x, y};
}

std::pair<int, int> X11Client::size(unsigned long window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes)) return {0, 0};
    return {attributes.width, attributes.height};
}

void X11Client::destroy(unsigned long window) {
    XDestroyWindow(display_, window);
    // Waits until the server has carried out the destruction; the owning program may still have to
    // learn of it.
    XSync(display_, False);
}

void X11Client::own_selection(const std::string& name) {
    // The window is never mapped and is deliberately not destroyed here: a selection loses its
    // owner when the owning window goes, so it must last until the connection closes.
    const ::Window owner = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display_, XInternAtom(display_, name.c_str(), False), owner, CurrentTime);
    XSync(display_, False);
}

unsigned long X11Client::selection_owner(const std::string& name) {
    return XGetSelectionOwner(display_, XInternAtom(display_, name.c_str(), False));
}

// Asks the program to close the window, as a window manager would, by a message sent straight to
// it. The program decides what to do, and this returns without waiting, so callers must poll for
// the effect.
void X11Client::request_close(unsigned long window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
}

// The window must be viewable: the server refuses the focus otherwise, and that error is ignored
// like the others.
void X11Client::focus(unsigned long window) {
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    // The server orders nothing between two connections: a key sent next on
    // another one (XTest's) could reach the window that had the focus before.
    XSync(display_, False);
}

// False also for a mapped window inside an unmapped frame, and for one that no longer exists.
bool X11Client::viewable(unsigned long window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
}

unsigned long X11Client::transient_for(unsigned long window) {
    ::Window parent = 0;
    return XGetTransientForHint(display_, window, &parent) ? parent : 0;
}

// The instance name comes first and the class second; both are empty when the hint is not set.
std::pair<std::string, std::string> X11Client::window_class(unsigned long window) {
    XClassHint hint{};
    if (!XGetClassHint(display_, window, &hint)) return {};
    std::pair<std::string, std::string> out(hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : "");
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return out;
}

std::pair<int, int> X11Client::icon_size(unsigned long window) {
    const Atom icon = XInternAtom(display_, "_NET_WM_ICON", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::pair<int, int> size{0, 0};
    // The property starts with the first icon's width and height, followed by its pixels, so two
    // items are enough. Further icons are not considered.
    if (XGetWindowProperty(display_, window, icon, 0, 2, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success && data) {
        // Format-32 properties come back as longs.
        if (count == 2) size = {int(reinterpret_cast<long*>(data)[0]), int(reinterpret_cast<long*>(data)[1])};
        XFree(data);
    }
    return size;
}

std::optional<CursorImage> X11Client::cursor_image() {
    int event_base = 0, error_base = 0;
    if (!XFixesQueryExtension(display_, &event_base, &error_base)) return std::nullopt;
    XFixesCursorImage* image = XFixesGetCursorImage(display_);
    if (!image) return std::nullopt;
    CursorImage cursor;
    cursor.width = image->width;
    cursor.height = image->height;
    cursor.xhot = image->xhot;
    cursor.yhot = image->yhot;
    if (image->name) cursor.name = image->name;
    cursor.picture = RgbaImage::filled(image->width, image->height, 0);
    // One premultiplied ARGB value per pixel, in the low 32 bits of a long.
    for (int i = 0; i < int(image->width) * int(image->height); ++i) {
        const auto argb = std::uint32_t(image->pixels[i]);
        std::uint8_t* p = &cursor.picture.pixels[std::size_t(i) * 4];
        // Reorders ARGB to RGBA bytes: 0x80402010 becomes 0x40, 0x20, 0x10, 0x80. The colours stay
        // premultiplied.
        p[0] = std::uint8_t(argb >> 16);
        p[1] = std::uint8_t(argb >> 8);
        p[2] = std::uint8_t(argb);
        p[3] = std::uint8_t(argb >> 24);
    }
    // The structure, its pixels and its name are one allocation, so this single call frees them
    // all, and everything needed must be copied before it.
    XFree(image);
    return cursor;
}

RgbaImage X11Client::grab(int x, int y, int width, int height) {
    const int screen = DefaultScreen(display_);
    // A negative size means up to the screen's edge: from x = 100 on a screen 1920 wide, the width
    // becomes 1820.
    if (width < 0) width = DisplayWidth(display_, screen) - x;
    if (height < 0) height = DisplayHeight(display_, screen) - y;
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, unsigned(width), unsigned(height),
                              AllPlanes, ZPixmap);
    // A rectangle reaching outside the screen is refused by the server and ends here as an empty
    // image.
    if (!image) return {};
    RgbaImage out = test_support::rgba_of(image);
    XDestroyImage(image);
    return out;
}

void X11Client::move_pointer(int x, int y) {
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    sync();
}

void X11Client::button(int button, bool down) {
    XTestFakeButtonEvent(display_, unsigned(button), down ? True : False, CurrentTime);
    sync();
}

void X11Client::click(int x, int y, int b) {
    // A faked button event carries no position and lands wherever the pointer is, so the move has
    // to come first.
    move_pointer(x, y);
    button(b, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    button(b, false);
}

// Presses the key that carries the keysym, without adding Shift: `A` and `a` are usually the same
// key. A keysym missing from the layout does nothing.
void X11Client::key_event(unsigned long keysym, bool down) {
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    if (code == 0) return;
    XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
    sync();
}

void X11Client::key(const std::string& keysym, const std::vector<std::string>& modifiers,
                    std::chrono::milliseconds hold) {
    for (const auto& m : modifiers) key_event(XStringToKeysym(m.c_str()), true);
    const KeySym sym = XStringToKeysym(keysym.c_str());
    key_event(sym, true);
    if (hold > std::chrono::milliseconds::zero()) std::this_thread::sleep_for(hold);
    key_event(sym, false);
    // Modifiers are released in reverse order, after the key: Control_L, Alt_L and c go down in
    // that order and come up as c, Alt_L, Control_L.
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) key_event(XStringToKeysym(m->c_str()), false);
}

// Unlike key, reads the keyboard mapping afresh and sends press and release with no wait for the
// server between them.
void X11Client::tap(const std::string& keysym, const std::vector<std::string>& modifiers) {
    // Xlib keeps the keymap it read first; a layout set since is read again.
    int first = 0, last = 0;
    XDisplayKeycodes(display_, &first, &last);
    XMappingEvent changed{};
    changed.type = MappingNotify;
    changed.display = display_;
    changed.request = MappingKeyboard;
    // The made-up event covers the full keycode range, both ends included: 8 to 255 is 248 codes.
    changed.first_keycode = first;
    changed.count = last - first + 1;
    XRefreshKeyboardMapping(&changed);

    for (const auto& m : modifiers) key_event(XStringToKeysym(m.c_str()), true);
    if (const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(keysym.c_str())); code != 0) {
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        sync();
    }
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) key_event(XStringToKeysym(m->c_str()), false);
    // GLFW drops a press stamped with the same server millisecond as the last
    // press of that key, taking it for an input method's copy: no hand taps
    // a key twice in one millisecond, and the next tap comes later too.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Leaves the key as set, so a caller that presses it must also release it.
void X11Client::key_state(const std::string& keysym, bool down) { key_event(XStringToKeysym(keysym.c_str()), down); }

void X11Client::type(const std::string& text) {
    for (unsigned char c : text) {
        const KeySym sym = c;  // printable ASCII keysyms equal their code
        const KeyCode code = XKeysymToKeycode(display_, sym);
        if (code == 0) continue;
        // A character that is not the key's unshifted symbol in the first layout is taken to need
        // Shift: `A` sits on the key whose plain symbol is `a`. Characters without a key were
        // skipped above.
        const bool shift = XkbKeycodeToKeysym(display_, code, 0, 0) != sym;
        if (shift) key_event(XK_Shift_L, true);
        key_event(sym, true);
        key_event(sym, false);
        if (shift) key_event(XK_Shift_L, false);
    }
}

// Returns once the server has processed every request sent so far, keeping queued events. It does
// not show that the program under test has reacted.
void X11Client::sync() { XSync(display_, False); }

}  // namespace kivo::e2e
