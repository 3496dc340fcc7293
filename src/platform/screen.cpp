/*
 * Answers questions about the X screen: its monitors, scale, pointer and windows. Nearly all of it
 * runs on the display that x11::thread_display gives, and a missing display turns into an error,
 * an empty result or a scale of 1; read_screen_scale alone opens and closes an xcb connection.
 * Window lookups work on windows of other programs, which may vanish at any moment, so they hold a
 * QuietErrors and sync before it ends. top_windows lists the windows, then reads each one's
 * geometry and properties through read_property.
 */
#include "platform/screen.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <xcb/xcb.h>

#include "platform/x11_display.hpp"

namespace kivo::platform {

namespace {

std::string atom_name(Display* display, Atom atom) {
    // None names no atom, and asking the server for its name would raise an X error.
    if (atom == None) return {};
    char* name = XGetAtomName(display, atom);
    if (!name) return {};
    std::string text(name);
    XFree(name);
    return text;
}

// One property's items; empty when it is missing or of another type/format.
template <typename T>
std::vector<T> read_property(Display* display, Window window, const char* name, Atom type, int format) {
    // Looks the name up without creating it: a name that nobody has interned cannot be on any
    // window, so None already means the property is missing.
    Atom property = XInternAtom(display, name, True);
    if (property == None) return {};
    Atom actual = None;
    int actual_format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<T> out;
    // The length counts 32-bit units, so at most 4 MiB of the property is read.
    if (XGetWindowProperty(display, window, property, 0, 1 << 20, False, type, &actual, &actual_format, &count,
                           &after, &data) != Success)
        return out;
    if (data && actual == type && actual_format == format) {
        if (format == 32) {
            // Xlib hands 32-bit items as longs.
            auto* items = reinterpret_cast<unsigned long*>(data);
            for (unsigned long i = 0; i < count; ++i) out.push_back(T(items[i]));
        } else {
            auto* items = reinterpret_cast<const unsigned char*>(data);
            out.assign(items, items + count);
        }
    }
    if (data) XFree(data);
    return out;
}

std::string window_title(Display* display, Window window) {
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    auto name = read_property<char>(display, window, "_NET_WM_NAME", utf8, 8);
    if (!name.empty()) return std::string(name.begin(), name.end());
    auto plain = read_property<char>(display, window, "WM_NAME", XA_STRING, 8);
    return std::string(plain.begin(), plain.end());
}

std::string window_class(Display* display, Window window) {
    XClassHint hint{};
    if (!XGetClassHint(display, window, &hint)) return {};
    std::string name = hint.res_class ? hint.res_class : "";
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return name;
}

bool has_atom(Display* display, const std::vector<Atom>& atoms, const char* name) {
    Atom atom = XInternAtom(display, name, True);
    return atom != None && std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

// Windows in stacking order, bottom first.
std::vector<Window> stacking_order(Display* display, Window root) {
    auto managed = read_property<Window>(display, root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW, 32);
    if (!managed.empty()) return managed;
    Window root_return = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> out;
    // The server lists children bottom first, the same order as the window manager's property, so
    // top_windows can reverse either list.
    if (XQueryTree(display, root, &root_return, &parent, &children, &count)) {
        out.assign(children, children + count);
        if (children) XFree(children);
    }
    return out;
}

std::optional<TopWindow> read_window(Display* display, Window root, Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return std::nullopt;
    if (attributes.map_state != IsViewable || attributes.c_class == InputOnly) return std::nullopt;
    if (attributes.override_redirect) return std::nullopt;  // menus, tooltips, overlays
    int x = 0, y = 0;
    Window child = 0;
    // The window may sit inside a window manager's frame, where its own x and y are relative to
    // that frame. Translating its corner (0, 0) gives the place on the root.
    if (!XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child)) return std::nullopt;

    TopWindow top;
    auto extents = read_property<long>(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL, 32);
    long left = 0, right = 0, upper = 0, lower = 0;
    // The property holds left, right, top and bottom, in that order. Without exactly four values
    // the extents stay 0 and the frame is the client's own rectangle.
    if (extents.size() == 4) {
        left = extents[0], right = extents[1], upper = extents[2], lower = extents[3];
    }
    // A client of 800x600 at (100, 130) with extents 2, 2, 30, 2 gives a frame at (98, 100) of
    // 804x632. The sizes are clamped at 0 because a negative sum would wrap to a huge unsigned
    // number.
    top.x = x - std::int32_t(left);
    top.y = y - std::int32_t(upper);
    top.width = std::uint32_t(std::max<long>(0, attributes.width + left + right));
    top.height = std::uint32_t(std::max<long>(0, attributes.height + upper + lower));
    top.app_name = window_class(display, window);
    top.title = window_title(display, window);
    auto pid = read_property<long>(display, window, "_NET_WM_PID", XA_CARDINAL, 32);
    // A window that does not state its process id counts as another program's.
    top.own = !pid.empty() && pid[0] == long(getpid());
    auto states = read_property<Atom>(display, window, "_NET_WM_STATE", XA_ATOM, 32);
    top.hidden = has_atom(display, states, "_NET_WM_STATE_HIDDEN");
    auto types = read_property<Atom>(display, window, "_NET_WM_WINDOW_TYPE", XA_ATOM, 32);
    top.desktop = has_atom(display, types, "_NET_WM_WINDOW_TYPE_DESKTOP") ||
                  has_atom(display, types, "_NET_WM_WINDOW_TYPE_DOCK");
    return top;
}

}  // namespace

Result<std::vector<ScreenMonitor>> screen_monitors() {
    Display* display = x11::thread_display();
    if (!display) return fail("cannot open the X display");
    Window root = DefaultRootWindow(display);
    std::vector<ScreenMonitor> out;
    int event_base = 0, error_base = 0;
    if (XRRQueryExtension(display, &event_base, &error_base)) {
        int count = 0;
        // True asks for active monitors only.
        XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
        for (int i = 0; monitors && i < count; ++i) {
            const XRRMonitorInfo& m = monitors[i];
            out.push_back({atom_name(display, m.name), m.x, m.y, std::uint32_t(std::max(0, m.width)),
                           std::uint32_t(std::max(0, m.height)), m.primary != 0});
        }
        if (monitors) XRRFreeMonitors(monitors);
    }
    if (out.empty()) {
        Screen* screen = DefaultScreenOfDisplay(display);
        out.push_back({"", 0, 0, std::uint32_t(WidthOfScreen(screen)), std::uint32_t(HeightOfScreen(screen)), true});
    }
    return out;
}

// Goes line by line and takes the first one that begins with the key. "Xft.dpi:\t144" gives 144 /
// 96 = 1.5, while 72, or a value that is no number and parses as 0, gives 1. A last line without a
// newline ends at the text's size, which puts `at` past the end and stops the loop.
float scale_from_resources(std::string_view text) {
    constexpr std::string_view key = "Xft.dpi:";
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (line.starts_with(key)) {
            // strtof needs terminated text, which a string_view does not promise, so the value is
            // copied. strtof skips the blanks before the number itself.
            std::string value(line.substr(key.size()));
            const float dpi = std::strtof(value.c_str(), nullptr);
            return dpi > 96.0f ? dpi / 96.0f : 1.0f;
        }
        at = end + 1;
    }
    return 1.0f;
}

float screen_scale() {
    Display* display = x11::thread_display();
    if (!display) return 1.0f;
    // Xlib took this text when the display was opened, so a later change of the database does not
    // show here.
    const char* resources = XResourceManagerString(display);
    return resources ? scale_from_resources(resources) : 1.0f;
}

float read_screen_scale() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    float scale = 1.0f;
    // xcb_connect does not return null: a failed connection is an object in an error state, which
    // must still be disconnected. So failure skips the reading and runs on to the same end.
    const xcb_setup_t* setup = xcb_connection_has_error(connection) ? nullptr : xcb_get_setup(connection);
    // Xlib reads the database from the first screen's root window.
    const xcb_screen_iterator_t screens = setup ? xcb_setup_roots_iterator(setup) : xcb_screen_iterator_t{};
    if (screens.rem > 0) {
        // The length counts 4-byte units; a quarter of the 32-bit maximum asks for the whole
        // property while the size in bytes still fits 32 bits.
        const auto cookie = xcb_get_property(connection, 0, screens.data->root, XCB_ATOM_RESOURCE_MANAGER,
                                             XCB_ATOM_STRING, 0, std::numeric_limits<std::uint32_t>::max() / 4);
        if (xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr)) {
            const auto* text = static_cast<const char*>(xcb_get_property_value(reply));
            // The text lies inside the reply and has no terminator, so it is passed with its
            // length and parsed before the reply is freed.
            scale = scale_from_resources({text, std::size_t(xcb_get_property_value_length(reply))});
            std::free(reply);
        }
    }
    xcb_disconnect(connection);
    return scale;
}

std::optional<std::pair<std::int32_t, std::int32_t>> pointer_position() {
    Display* display = x11::thread_display();
    if (!display) return std::nullopt;
    Window root_return = 0, child = 0;
    int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
    unsigned int mask = 0;
    // False means that the pointer is on another screen than this root's.
    if (!XQueryPointer(display, DefaultRootWindow(display), &root_return, &child, &root_x, &root_y, &win_x, &win_y,
                       &mask))
        return std::nullopt;
    return std::pair{std::int32_t(root_x), std::int32_t(root_y)};
}

namespace {

// The child of the root that holds `window`; the root for the root itself.
std::optional<Window> top_level_of(Display* display, Window root, Window window) {
    while (window != root) {
        Window root_return = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &root_return, &parent, &children, &count)) return std::nullopt;
        if (children) XFree(children);
        // A parent of None means that the climb has reached the root of another screen, which is
        // returned as it is.
        if (parent == root || parent == None) return window;
        window = parent;
    }
    return root;
}

std::optional<Window> top_level_at(Display* display, Window root, int x, int y) {
    int child_x = 0, child_y = 0;
    Window child = None;
    // Translating from the root to itself leaves the point unchanged; the call is made for
    // `child`, the root's direct child under that point.
    if (!XTranslateCoordinates(display, root, root, x, y, &child_x, &child_y, &child)) return std::nullopt;
    return child == None ? root : child;
}

}  // namespace

std::optional<std::uint64_t> top_window_at(std::int32_t x, std::int32_t y) {
    Display* display = x11::thread_display();
    if (!display) return std::nullopt;
    x11::QuietErrors quiet;
    const auto found = top_level_at(display, DefaultRootWindow(display), x, y);
    // Waits until the server has handled every request so far, so that their errors have arrived
    // before quiet.any() is asked.
    XSync(display, False);
    if (!found || quiet.any()) return std::nullopt;
    return std::uint64_t(*found);
}

std::optional<std::uint64_t> keyboard_window() {
    Display* display = x11::thread_display();
    if (!display) return std::nullopt;
    const Window root = DefaultRootWindow(display);
    x11::QuietErrors quiet;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    std::optional<Window> found;
    // A focus of None means that key presses are dropped, so it matches neither branch and `found`
    // stays empty.
    if (focus == PointerRoot || focus == root) {
        const auto pointer = pointer_position();
        if (pointer) found = top_level_at(display, root, pointer->first, pointer->second);
    } else if (focus != None) {
        found = top_level_of(display, root, focus);
    }
    XSync(display, False);
    if (!found || quiet.any()) return std::nullopt;
    return std::uint64_t(*found);
}

std::vector<TopWindow> top_windows() {
    Display* display = x11::thread_display();
    if (!display) return {};
    Window root = DefaultRootWindow(display);
    // A window may close between being listed and being read. read_window then gives none and that
    // window alone is left out, so quiet.any() is not consulted here.
    x11::QuietErrors quiet;
    std::vector<TopWindow> out;
    std::vector<Window> order = stacking_order(display, root);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (auto top = read_window(display, root, *it)) out.push_back(std::move(*top));
    }
    // Brings in late errors while `quiet` still holds them.
    XSync(display, False);
    return out;
}

}  // namespace kivo::platform
