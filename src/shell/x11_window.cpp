#include "shell/x11_window.hpp"

#include <map>
#include <unordered_set>
#include <vector>

#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#define GLFW_EXPOSE_NATIVE_GLX
#include <GLFW/glfw3native.h>
#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/cursorfont.h>
#include <X11/extensions/shape.h>

// Xlib's hooks into a connection's event conversion and error reporting. Their
// header, Xlibint.h, defines min and max as macros, so they are declared here.
extern "C" {
Bool (*XESetWireToEvent(Display*, int, Bool (*)(Display*, XEvent*, xEvent*)))(Display*, XEvent*, xEvent*);
int (*XESetError(Display*, int, int (*)(Display*, xError*, XExtCodes*, int*)))(Display*, xError*, XExtCodes*,
                                                                              int*);
}

namespace kivo::shell::x11 {

unsigned long native_id(GLFWwindow* window) { return glfwGetX11Window(window); }

void set_click_through(GLFWwindow* window, bool on) {
    Display* display = glfwGetX11Display();
    ::Window xwindow = glfwGetX11Window(window);
    if (!display || !xwindow) return;
    if (on) {
        XShapeCombineRectangles(display, xwindow, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    } else {
        XShapeCombineMask(display, xwindow, ShapeInput, 0, 0, None, ShapeSet);
    }
    XFlush(display);
}

namespace {

std::vector<Atom> read_states(Display* display, ::Window xwindow, Atom wm_state) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Atom> states;
    if (XGetWindowProperty(display, xwindow, wm_state, 0, 64, False, XA_ATOM, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        if (type == XA_ATOM && format == 32) {
            auto* atoms = reinterpret_cast<Atom*>(data);
            states.assign(atoms, atoms + count);
        }
        XFree(data);
    }
    return states;
}

}  // namespace

void set_skip_taskbar(GLFWwindow* window, bool skip) {
    Display* display = glfwGetX11Display();
    ::Window xwindow = glfwGetX11Window(window);
    if (!display || !xwindow) return;
    Atom wm_state = XInternAtom(display, "_NET_WM_STATE", False);
    Atom skip_taskbar = XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False);

    if (glfwGetWindowAttrib(window, GLFW_VISIBLE)) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = xwindow;
        event.xclient.message_type = wm_state;
        event.xclient.format = 32;
        event.xclient.data.l[0] = skip ? 1 : 0;  // _NET_WM_STATE_ADD / _REMOVE
        event.xclient.data.l[1] = long(skip_taskbar);
        event.xclient.data.l[3] = 1;  // normal application
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureNotifyMask | SubstructureRedirectMask, &event);
    } else {
        std::vector<Atom> states = read_states(display, xwindow, wm_state);
        std::erase(states, skip_taskbar);
        if (skip) states.push_back(skip_taskbar);
        XChangeProperty(display, xwindow, wm_state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(states.data()), int(states.size()));
    }
    XFlush(display);
}

void set_override_redirect(GLFWwindow* window, bool on) {
    Display* display = glfwGetX11Display();
    ::Window xwindow = glfwGetX11Window(window);
    if (!display || !xwindow) return;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = on ? True : False;
    XChangeWindowAttributes(display, xwindow, CWOverrideRedirect, &attributes);
    XFlush(display);
}

bool grab_input(GLFWwindow* window) {
    Display* display = glfwGetX11Display();
    ::Window xwindow = glfwGetX11Window(window);
    if (!display || !xwindow) return false;
    const bool keyboard =
        XGrabKeyboard(display, xwindow, True, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    const unsigned mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask;
    const bool pointer = XGrabPointer(display, xwindow, True, mask, GrabModeAsync, GrabModeAsync, None, None,
                                      CurrentTime) == GrabSuccess;
    if (!keyboard || !pointer) release_input();
    XFlush(display);
    return keyboard && pointer;
}

void release_input() {
    Display* display = glfwGetX11Display();
    if (!display) return;
    XUngrabKeyboard(display, CurrentTime);
    XUngrabPointer(display, CurrentTime);
    XFlush(display);
}

namespace {

struct NamedCursor {
    std::vector<const char*> theme_names;  // tried in order
    unsigned int font_shape = XC_left_ptr;
};

NamedCursor named_cursor(PointerShape shape) {
    switch (shape) {
        case PointerShape::Grab: return {{"grab", "openhand", "hand1"}, XC_hand1};
        case PointerShape::Grabbing: return {{"grabbing", "closedhand", "dnd-move"}, XC_fleur};
        default: return {{"crosshair", "cross"}, XC_crosshair};
    }
}

}  // namespace

void set_named_cursor(GLFWwindow* window, PointerShape shape) {
    Display* display = glfwGetX11Display();
    ::Window xwindow = glfwGetX11Window(window);
    if (!display || !xwindow) return;
    // Cursors live as long as the connection, which is the program's.
    static std::map<std::pair<Display*, PointerShape>, Cursor> cache;
    Cursor& cursor = cache[{display, shape}];
    if (!cursor) {
        const NamedCursor named = named_cursor(shape);
        for (const char* name : named.theme_names) {
            cursor = XcursorLibraryLoadCursor(display, name);
            if (cursor) break;
        }
        if (!cursor) cursor = XCreateFontCursor(display, named.font_shape);
    }
    XDefineCursor(display, xwindow, cursor);
}

std::optional<FrameExtents> frame_extents(GLFWwindow* window) {
    Display* display = glfwGetX11Display();
    ::Window xwindow = glfwGetX11Window(window);
    if (!display || !xwindow || destroyed(window)) return std::nullopt;
    const Atom property = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<FrameExtents> extents;
    if (XGetWindowProperty(display, xwindow, property, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        if (type == XA_CARDINAL && format == 32 && count == 4) {
            const auto* sides = reinterpret_cast<const long*>(data);
            extents = FrameExtents{int(sides[0]), int(sides[1]), int(sides[2]), int(sides[3])};
        }
        XFree(data);
    }
    return extents;
}

namespace {

// Per connection, all on the thread that reads it (the main thread).
struct Destruction {
    // Xlib's own conversion of DestroyNotify.
    Bool (*convert)(Display*, XEvent*, xEvent*) = nullptr;
    // Watched X window -> its GLX drawable, which goes with it.
    std::map<::Window, ::Window> watched;
    // Windows and drawables gone; the connection never hands their ids out again.
    std::unordered_set<unsigned long> gone;
};

std::map<Display*, Destruction>& connections() {
    static std::map<Display*, Destruction> all;
    return all;
}

Bool on_destroy_notify(Display* display, XEvent* event, xEvent* wire) {
    Destruction& d = connections()[display];
    const Bool kept = d.convert ? d.convert(display, event, wire) : False;
    if (const auto it = d.watched.find(event->xdestroywindow.window); it != d.watched.end()) {
        d.gone.insert(it->first);
        if (it->second) d.gone.insert(it->second);
        d.watched.erase(it);
    }
    return kept;
}

// Seen before any handler of the process's: an error about a window that is
// gone is expected and dropped; any other goes on as before.
int on_error(Display* display, xError* error, XExtCodes*, int* status) {
    if (!connections()[display].gone.contains(error->resourceID)) return 0;
    *status = 0;
    return 1;
}

void hook(Display* display) {
    const auto previous = XESetWireToEvent(display, DestroyNotify, on_destroy_notify);
    if (previous == on_destroy_notify) return;
    // A connection new to the hooks, maybe at the address of a closed one.
    connections()[display] = Destruction{previous, {}, {}};
    if (XExtCodes* codes = XAddExtension(display)) XESetError(display, codes->extension, on_error);
}

}  // namespace

void watch_destruction(GLFWwindow* window) {
    Display* display = glfwGetX11Display();
    ::Window xwindow = glfwGetX11Window(window);
    if (!display || !xwindow) return;
    hook(display);
    connections()[display].watched[xwindow] = ::Window(glfwGetGLXWindow(window));
}

bool destroyed(GLFWwindow* window) {
    Display* display = glfwGetX11Display();
    const ::Window xwindow = glfwGetX11Window(window);
    return display && xwindow && connections()[display].gone.contains(xwindow);
}

}  // namespace kivo::shell::x11
