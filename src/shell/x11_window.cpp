/*
 * Reaches past GLFW to the X server for what a window needs and GLFW does not offer: input shape,
 * window manager hints, grabs, named cursors, partial buffer copies, drag and clipboard details.
 * watch_destruction() and watch_drags() call hook(), which puts on_wire() in front of Xlib's event
 * conversions, so events are noted in the display's Connection before GLFW takes them. The query
 * functions then answer from those notes and ask the server only where a note is absent. Ids of
 * destroyed windows collect in the same Connection, where on_error() uses them to drop late
 * errors. Ending a clipboard hand-off stands apart: it opens a connection of its own, so it can
 * run on another thread.
 */
#include "shell/x11_window.hpp"

#include "core/latin_key.hpp"
#include "shell/drag_watch.hpp"
#include "shell/drop_hover.hpp"

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#define GLFW_EXPOSE_NATIVE_GLX
#include <GLFW/glfw3native.h>
#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/cursorfont.h>
#include <X11/extensions/randr.h>
#include <X11/extensions/shape.h>

// Xlib's hooks into a connection's event conversion and error reporting. Their
// header, Xlibint.h, defines min and max as macros, so they are declared here.
extern "C" {
// Gives back the conversion that was installed before for the event type, which is what lets
// on_wire() pass the event on to Xlib's own.
Bool (*XESetWireToEvent(Display*, int, Bool (*)(Display*, XEvent*, xEvent*)))(Display*, XEvent*, xEvent*);
// The handler set here belongs to one extension slot of one connection and runs ahead of the
// process-wide error handler.
int (*XESetError(Display*, int, int (*)(Display*, xError*, XExtCodes*, int*)))(Display*, xError*, XExtCodes*,
                                                                              int*);
}

namespace kivo::shell::x11 {

unsigned long native_id(GLFWwindow* window) { return glfwGetX11Window(window); }

int connection() { return ConnectionNumber(glfwGetX11Display()); }

// XPending flushes requests and reads what has arrived on the socket, so on_wire() may run inside
// this call and leave new notes.
bool events_waiting() { return XPending(glfwGetX11Display()) > 0; }

void set_click_through(GLFWwindow* window, bool on) {
    Display* display = glfwGetX11Display();
    ::Window xwindow = glfwGetX11Window(window);
    if (!display || !xwindow) return;
    if (on) {
        // An input shape of no rectangles is an empty region: pointer events fall through to
        // whatever is below, while the drawn window stays as it was.
        XShapeCombineRectangles(display, xwindow, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    } else {
        // A mask of None removes the input shape, which gives the window back its default input
        // region.
        XShapeCombineMask(display, xwindow, ShapeInput, 0, 0, None, ShapeSet);
    }
    // Requests sit in Xlib's buffer until something flushes them; without this the change could
    // wait for the next event read.
    XFlush(display);
}

namespace {

// Gives the atoms in the window's state property, at most 64 of them, or an empty list when the
// property is missing, of another type or unreadable.
std::vector<Atom> read_states(Display* display, ::Window xwindow, Atom wm_state) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Atom> states;
    if (XGetWindowProperty(display, xwindow, wm_state, 0, 64, False, XA_ATOM, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        // A missing property still returns Success, with type None, so the type has to be checked
        // before the data is taken as atoms.
        if (type == XA_ATOM && format == 32) {
            // Xlib hands out format 32 items as longs, 8 bytes each on a 64-bit system, which is
            // the size of Atom; reading them as 32-bit integers would split each one.
            auto* atoms = reinterpret_cast<Atom*>(data);
            states.assign(atoms, atoms + count);
        }
        XFree(data);
    }
    return states;
}

}  // namespace

// Who may write the state depends on whether the window is mapped: the window manager owns the
// property of a mapped window and has to be asked, while for an unmapped one the client writes it
// and the manager reads it at mapping.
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
        // The request goes to the root window with the substructure masks, since that is where a
        // window manager listens for it.
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureNotifyMask | SubstructureRedirectMask, &event);
    } else {
        std::vector<Atom> states = read_states(display, xwindow, wm_state);
        // Erased first in both cases, so that adding the atom twice leaves it there once: {A,
        // skip} becomes {A}, then {A, skip} again if it is wanted.
        std::erase(states, skip_taskbar);
        if (skip) states.push_back(skip_taskbar);
        // The whole property is replaced, which is why the other states were read before; an empty
        // list leaves a property of no items.
        XChangeProperty(display, xwindow, wm_state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(states.data()), int(states.size()));
    }
    XFlush(display);
}

// The flag is looked at when a window is mapped, so setting it on a window already shown does not
// take it away from the window manager until it is mapped again.
void set_override_redirect(GLFWwindow* window, bool on) {
    Display* display = glfwGetX11Display();
    ::Window xwindow = glfwGetX11Window(window);
    if (!display || !xwindow) return;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = on ? True : False;
    XChangeWindowAttributes(display, xwindow, CWOverrideRedirect, &attributes);
    XFlush(display);
}

// Only sends the request: the window manager may still hold it back or place the window, so the
// window is not yet viewable when this returns.
void map_window(GLFWwindow* window) {
    Display* display = glfwGetX11Display();
    ::Window xwindow = glfwGetX11Window(window);
    if (!display || !xwindow) return;
    XMapWindow(display, xwindow);
    XFlush(display);
}

// Fails when the window is not yet viewable or another client holds the keyboard, so a caller may
// have to try again later. With owner_events True, keys for this program's windows are still
// reported to them as usual.
bool grab_keyboard(GLFWwindow* window) {
    Display* display = glfwGetX11Display();
    ::Window xwindow = glfwGetX11Window(window);
    if (!display || !xwindow) return false;
    const bool taken =
        XGrabKeyboard(display, xwindow, True, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    XFlush(display);
    return taken;
}

// Harmless without a grab: the server ignores an ungrab from a client that does not hold the
// keyboard.
void release_keyboard() {
    Display* display = glfwGetX11Display();
    if (!display) return;
    XUngrabKeyboard(display, CurrentTime);
    XFlush(display);
}

// Takes keyboard and pointer together or neither. If the keyboard is granted but the pointer is
// held by another client, both are let go and the answer is false.
bool grab_input(GLFWwindow* window) {
    Display* display = glfwGetX11Display();
    ::Window xwindow = glfwGetX11Window(window);
    if (!display || !xwindow) return false;
    const bool keyboard = grab_keyboard(window);
    // The pointer events reported to the grabbing window while the pointer is outside the
    // program's windows; those left out of the mask would be lost there.
    const unsigned mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask;
    // The two None arguments leave the pointer free to move over the whole screen and keep its
    // present cursor.
    const bool pointer = XGrabPointer(display, xwindow, True, mask, GrabModeAsync, GrabModeAsync, None, None,
                                      CurrentTime) == GrabSuccess;
    // A half grab would keep input from the other programs without serving this one. This also
    // ends a keyboard grab held from an earlier grab_keyboard() call.
    if (!keyboard || !pointer) release_input();
    XFlush(display);
    return keyboard && pointer;
}

void finish_requests() {
    // Waits until the server has handled the requests sent so far. False keeps the events that
    // arrive meanwhile in the queue for GLFW.
    if (Display* display = glfwGetX11Display()) XSync(display, False);
}

void release_input() {
    Display* display = glfwGetX11Display();
    if (!display) return;
    XUngrabPointer(display, CurrentTime);
    // Comes last because its flush also sends the pointer's ungrab, which is still in the buffer.
    release_keyboard();
}

namespace {

// A shape's names in cursor themes, and the glyph of the X cursor font to use when the theme has
// none of them.
struct NamedCursor {
    std::vector<const char*> theme_names;  // tried in order
    unsigned int font_shape = XC_left_ptr;
};

NamedCursor named_cursor(PointerShape shape) {
    switch (shape) {
        case PointerShape::Grab: return {{"grab", "openhand", "hand1"}, XC_hand1};
        case PointerShape::Grabbing: return {{"grabbing", "closedhand", "dnd-move"}, XC_fleur};
        // Any shape other than the two hands above gets the crosshair.
        default: return {{"crosshair", "cross"}, XC_crosshair};
    }
}

}  // namespace

namespace {

using CopySubBuffer = void (*)(Display*, GLXDrawable, int, int, int, int);

// The driver's glXCopySubBufferMESA; null when it has none. Looked up once:
// every window of the program is on the same display and driver.
CopySubBuffer copy_sub_buffer() {
    // A null result is remembered as well, so a driver without the function is not asked again.
    // The first call needs GLFW's display to be open.
    static const CopySubBuffer found = [] {
        Display* display = glfwGetX11Display();
        const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
        // The extension list decides, because glXGetProcAddressARB may return a non-null pointer
        // for a function the driver does not support.
        if (!extensions || !std::strstr(extensions, "GLX_MESA_copy_sub_buffer")) return CopySubBuffer{};
        return reinterpret_cast<CopySubBuffer>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
    }();
    return found;
}

}  // namespace

// Has to be true before present_part() is called, which uses the function pointer without a check.
// A window without a GLX drawable also answers false.
bool can_present_part(GLFWwindow* window) { return glfwGetGLXWindow(window) != None && copy_sub_buffer(); }

// Takes y from the top of the framebuffer. With a framebuffer 600 rows high, a part at y 10 of
// height 50 starts at GLX row 600 - 10 - 50 = 540.
void present_part(GLFWwindow* window, int x, int y, int width, int height, int framebuffer_height) {
    // GLX counts rows from the bottom.
    copy_sub_buffer()(glfwGetX11Display(), glfwGetGLXWindow(window), x, framebuffer_height - y - height, width,
                      height);
}

void set_named_cursor(GLFWwindow* window, PointerShape shape) {
    Display* display = glfwGetX11Display();
    ::Window xwindow = glfwGetX11Window(window);
    if (!display || !xwindow) return;
    // Cursors live as long as the connection, which is the program's.
    static std::map<std::pair<Display*, PointerShape>, Cursor> cache;
    // A shape asked for the first time is inserted as 0, which stands for not loaded yet; the
    // reference lets the lines below fill the cache in place.
    Cursor& cursor = cache[{display, shape}];
    if (!cursor) {
        const NamedCursor named = named_cursor(shape);
        for (const char* name : named.theme_names) {
            cursor = XcursorLibraryLoadCursor(display, name);
            if (cursor) break;
        }
        // The cursor font is part of the core protocol, so a theme lacking all the names still
        // yields a cursor of a similar meaning.
        if (!cursor) cursor = XCreateFontCursor(display, named.font_shape);
    }
    // Not flushed here: the request goes out with the next flush or event read.
    XDefineCursor(display, xwindow, cursor);
}

namespace {

// Asks the server, at the cost of a round trip, for the widths of the window manager's frame in
// the property's order: left, right, top, bottom. None when the property is absent or is not
// exactly four cardinals.
std::optional<FrameExtents> read_frame_extents(Display* display, ::Window xwindow) {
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
            // Format 32 items arrive as longs whatever the size of a long, hence the narrowing of
            // each side to int.
            const auto* sides = reinterpret_cast<const long*>(data);
            extents = FrameExtents{int(sides[0]), int(sides[1]), int(sides[2]), int(sides[3])};
        }
        XFree(data);
    }
    return extents;
}

}  // namespace

// Flags only add up here: a change noted earlier stays until take_changes() hands it over, however
// many events follow.
WindowChanges& WindowChanges::operator|=(const WindowChanges& other) {
    mapping |= other.mapping;
    geometry |= other.geometry;
    focus |= other.focus;
    state |= other.state;
    return *this;
}

namespace {

using Converter = Bool (*)(Display*, XEvent*, xEvent*);

// One press or release as it came off the wire, with its own position in the window.
// take_button_position() matches it to GLFW's later report.
struct ButtonNote {
    ::Window window = 0;
    unsigned button = 0;
    bool press = false;
    ImVec2 at;
};
// Holds no window: layout_key() finds a note by keycode and direction alone.
struct KeyNote {
    unsigned keycode = 0;
    bool press = false;
    unsigned state = 0;  // modifiers, and the layout group in bits 13 and 14
};
// Interned once per connection in hook(). An atom's number is given by the server at run time, so
// these cannot be constants.
struct DragAtoms {
    Atom enter = None, position = None, leave = None, drop = None, type_list = None, file_list = None,
         selection = None;
};
// The callback runs from note_drag(), in the middle of Xlib's reading of an event.
struct WatchedDrag {
    DragWatch watch;
    std::function<void()> on_message;
};

// A watched window as its events left it since the shell last read it.
struct Watched {
    ::Window drawable = None;  // its GLX drawable, which goes with it
    // Starts as everything changed, so the first take_changes() makes the caller read the window
    // in full.
    WindowChanges changes = WindowChanges::all();
    // The outer optional says whether the answer is known, the inner one whether there is a frame:
    // an empty inner value is a remembered "no extents" and is not asked for again.
    std::optional<std::optional<FrameExtents>> extents;  // none: to be read
    // Nested in the same way; an empty inner value means the pointer is known to be on another
    // screen.
    std::optional<std::optional<ImVec2>> pointer;        // none: to be read
};
struct WatchAtoms {
    Atom frame_extents = None, wm_state = None;
};

// Per connection, all on the thread that reads it (the main thread). The
// events are noted as Xlib reads them off the wire, before GLFW takes them
// from the queue: GLFW reports neither a button's own position nor a key's
// layout group nor the drag messages, and takes nothing out of the queue
// that passes it by.
struct Connection {
    // Xlib's own conversions, by event type.
    std::map<int, Converter> convert;
    // Watched X windows, with what their events said of them.
    std::map<::Window, Watched> watched;
    // Windows and drawables gone; the connection never hands their ids out again.
    std::unordered_set<unsigned long> gone;
    // Button and key events read and not yet reported by GLFW, oldest first.
    std::deque<ButtonNote> buttons;
    std::deque<KeyNote> keys;
    DragAtoms atoms;
    WatchAtoms watch_atoms;
    // Entries outlive their windows: note_destroyed() leaves them here, and hovered_files() skips
    // those whose window is in `gone`.
    std::map<::Window, WatchedDrag> drags;
    // A drag source's window being looked for: an error about it only says it is gone.
    ::Window probed = None;
    // The RandR extension's first event type (none without it), and whether
    // one of its events came since the monitors were last read.
    int randr_events = -1;
    // True from the start, so that the first question leads to a reading of the monitors.
    bool monitors_changed = true;
};

// Notes of events GLFW has not reported yet; a few more than a frame's worth
// is already far more than ever wait.
constexpr std::size_t kNotesKept = 64;

// Map nodes do not move when others are added, so a Connection reference stays good across later
// insertions.
std::map<Display*, Connection>& connections() {
    static std::map<Display*, Connection> all;
    return all;
}

template <typename T>
void keep(std::deque<T>& notes, T note) {
    notes.push_back(note);
    // The 65th note pushes out the oldest, which bounds the queue when nobody takes the notes, as
    // with wheel buttons or keys that are not asked about.
    if (notes.size() > kNotesKept) notes.pop_front();
}

// Takes the first note `matches` accepts, with those before it, which GLFW
// passed over.
template <typename T, typename Match>
std::optional<T> take_first(std::deque<T>& notes, Match matches) {
    const auto found = std::ranges::find_if(notes, matches);
    if (found == notes.end()) return std::nullopt;
    // Copied before the erase, which destroys the element `found` points to.
    const T note = *found;
    // Removes up to and including the match. With notes press 1, release 1, press 3, asking for
    // press 3 empties the queue; asking for something absent removes nothing.
    notes.erase(notes.begin(), found + 1);
    return note;
}

// Remembers the window's id and its drawable's before the entry goes, since late errors may name
// either. Windows that are not watched are ignored.
void note_destroyed(Connection& c, const XDestroyWindowEvent& event) {
    if (const auto it = c.watched.find(event.window); it != c.watched.end()) {
        c.gone.insert(it->first);
        if (it->second.drawable) c.gone.insert(it->second.drawable);
        c.watched.erase(it);
    }
}

void note_drag(Connection& c, const XClientMessageEvent& event) {
    const auto drag = c.drags.find(event.window);
    // Other formats do not fill the five longs of data.l that are read below.
    if (drag == c.drags.end() || event.format != 32) return;
    using Kind = DragWatch::Message::Kind;
    // The message types are run-time atoms, so a table is searched where a switch would need
    // constants.
    const std::pair<Atom, Kind> kinds[] = {{c.atoms.enter, Kind::Enter},
                                           {c.atoms.position, Kind::Position},
                                           {c.atoms.leave, Kind::Leave},
                                           {c.atoms.drop, Kind::Drop}};
    const auto kind = std::ranges::find(kinds, event.message_type, &std::pair<Atom, Kind>::first);
    if (kind == std::end(kinds)) return;
    DragWatch::Message message;
    message.kind = kind->second;
    // The four drag messages all carry the source's window in their first item.
    message.source = static_cast<unsigned long>(event.data.l[0]);
    // Bit 0 of the second item is the Enter message's sign that the source offers more types than
    // fit in it; the full list is then a property on the source's window.
    message.more_types = (event.data.l[1] & 1) != 0;
    for (std::size_t i = 0; i < message.types.size(); ++i)
        message.types[i] = static_cast<unsigned long>(event.data.l[2 + i]);
    // Only noted here. Questions to the drag's source need round trips and wait until
    // hovered_files().
    drag->second.watch.note(message);
    // GLFW answers these messages itself and reports nothing of them.
    if (drag->second.on_message) drag->second.on_message();
}

// Null for a window that was not watched or has been destroyed; callers fall back to asking the
// server or do nothing.
Watched* watched(Connection& c, ::Window xwindow) {
    const auto it = c.watched.find(xwindow);
    return it == c.watched.end() ? nullptr : &it->second;
}

void note_changes(Connection& c, ::Window xwindow, WindowChanges changes) {
    Watched* w = watched(c, xwindow);
    if (!w) return;
    w->changes |= changes;
    if (changes.geometry) w->pointer.reset();  // the pointer is where it was on the screen, not in the window
}

// Off this screen the coordinates mean nothing, so the inner value is set empty: known to be
// elsewhere, not unknown.
void note_pointer(Connection& c, ::Window xwindow, bool same_screen, int x, int y) {
    if (Watched* w = watched(c, xwindow))
        w->pointer = same_screen ? std::optional(ImVec2(float(x), float(y))) : std::nullopt;
}

void note_property(Connection& c, const XPropertyEvent& event) {
    Watched* w = watched(c, event.window);
    if (!w) return;
    // Marked as unread, not read at once: the round trip is left to the next frame_extents() call,
    // and several changes in a row cost one reading.
    if (event.atom == c.watch_atoms.frame_extents) w->extents.reset();
    if (event.atom == c.watch_atoms.wm_state) w->changes.state = true;
}

// What a window's own events say changed of it (GLFW selects them all).
void note_window_event(Connection& c, const XEvent& e) {
    // Mapping and reparenting count as geometry too, because the window manager may move a window
    // when it frames or shows it.
    constexpr WindowChanges mapping{true, true, false, false};
    constexpr WindowChanges geometry{false, true, false, false};
    constexpr WindowChanges focus{false, false, true, false};
    switch (e.type) {
        case MapNotify: note_changes(c, e.xmap.window, mapping); break;
        case UnmapNotify: note_changes(c, e.xunmap.window, mapping); break;
        case ReparentNotify: note_changes(c, e.xreparent.window, mapping); break;
        case ConfigureNotify: note_changes(c, e.xconfigure.window, geometry); break;
        case GravityNotify: note_changes(c, e.xgravity.window, geometry); break;
        case FocusIn:
        case FocusOut: note_changes(c, e.xfocus.window, focus); break;
        case PropertyNotify: note_property(c, e.xproperty); break;
        // Motion, crossing and button events carry the pointer's place in the window, which spares
        // pointer_position() a question to the server.
        case MotionNotify:
            note_pointer(c, e.xmotion.window, e.xmotion.same_screen, e.xmotion.x, e.xmotion.y);
            break;
        case EnterNotify:
        case LeaveNotify:
            note_pointer(c, e.xcrossing.window, e.xcrossing.same_screen, e.xcrossing.x, e.xcrossing.y);
            break;
        case ButtonPress:
        case ButtonRelease:
            note_pointer(c, e.xbutton.window, e.xbutton.same_screen, e.xbutton.x, e.xbutton.y);
            break;
        default: break;
    }
}

// Stands in for Xlib's conversion of the noted event types. Runs whenever Xlib reads from the
// connection, including inside calls that merely wait for a reply, so notes can appear before GLFW
// sees the event.
Bool on_wire(Display* display, XEvent* event, xEvent* wire) {
    Connection& c = connections()[display];
    // The top bit of the wire type marks an event sent by another client. A sent ClientMessage
    // arrives as 161, and 161 & 0x7f is 33, its real type.
    const auto converter = c.convert.find(wire->u.u.type & 0x7f);
    // Xlib's own conversion has to run first: it fills in `event`, which the notes below are taken
    // from. Its answer, whether the event goes into the queue, is returned unchanged.
    const Bool kept = converter != c.convert.end() && converter->second ? converter->second(display, event, wire)
                                                                         : False;
    const int type = wire->u.u.type & 0x7f;
    // RandR's event numbers are offsets from a base the server assigns, and -1 means the server
    // has no such extension.
    if (c.randr_events >= 0 && (type == c.randr_events + RRScreenChangeNotify || type == c.randr_events + RRNotify))
        c.monitors_changed = true;
    switch (event->type) {
        case DestroyNotify: note_destroyed(c, event->xdestroywindow); break;
        case ButtonPress:
        case ButtonRelease:
            keep(c.buttons, ButtonNote{event->xbutton.window, event->xbutton.button, event->type == ButtonPress,
                                       ImVec2(float(event->xbutton.x), float(event->xbutton.y))});
            break;
        case KeyPress:
        case KeyRelease:
            keep(c.keys, KeyNote{event->xkey.keycode, event->type == KeyPress, event->xkey.state});
            break;
        case ClientMessage: note_drag(c, event->xclient); break;
        default: break;
    }
    note_window_event(c, *event);
    return kept;
}

// Seen before any handler of the process's: an error about a window that is
// gone is expected and dropped; any other goes on as before.
int on_error(Display* display, xError* error, XExtCodes*, int* status) {
    const Connection& c = connections()[display];
    // Returning 0 passes the error on. The test for None keeps an error with resource id 0 from
    // matching while no source is being probed.
    if (!c.gone.contains(error->resourceID) && (c.probed == None || error->resourceID != c.probed)) return 0;
    *status = 0;
    // Non-zero tells Xlib the error is dealt with; the status of 0 set above makes the call that
    // was waiting for a reply report failure.
    return 1;
}

// Has to list each core event type that on_wire() and note_window_event() handle: a type missing
// here would not reach them.
constexpr int kNotedEvents[] = {DestroyNotify, ButtonPress,     ButtonRelease, KeyPress,       KeyRelease,
                                ClientMessage, MapNotify,       UnmapNotify,   ReparentNotify, ConfigureNotify,
                                GravityNotify, FocusIn,         FocusOut,      PropertyNotify, MotionNotify,
                                EnterNotify,   LeaveNotify};

// Installs the hooks once per connection and gives its record; later calls find on_wire() in place
// and return the record as it is.
Connection& hook(Display* display) {
    const Converter previous = XESetWireToEvent(display, DestroyNotify, on_wire);
    if (previous == on_wire) return connections()[display];
    // A connection new to the hooks, maybe at the address of a closed one.
    Connection& c = connections()[display] = Connection{};
    // Stored here and skipped in the loop. Setting this type a second time would return on_wire()
    // as the previous conversion, and it would then call itself without end.
    c.convert[DestroyNotify] = previous;
    for (int type : kNotedEvents)
        if (type != DestroyNotify) c.convert[type] = XESetWireToEvent(display, type, on_wire);
    // Registers a client-side extension slot, with nothing asked of the server, for the sake of
    // its error hook.
    if (XExtCodes* codes = XAddExtension(display)) XESetError(display, codes->extension, on_error);
    c.atoms = {XInternAtom(display, "XdndEnter", False),    XInternAtom(display, "XdndPosition", False),
               XInternAtom(display, "XdndLeave", False),    XInternAtom(display, "XdndDrop", False),
               XInternAtom(display, "XdndTypeList", False), XInternAtom(display, "text/uri-list", False),
               XInternAtom(display, "XdndSelection", False)};
    c.watch_atoms = {XInternAtom(display, "_NET_FRAME_EXTENTS", False), XInternAtom(display, "WM_STATE", False)};
    int opcode = 0, events = 0, errors = 0;
    // Without RandR, randr_events stays -1 and later monitor changes go unnoted.
    if (XQueryExtension(display, "RANDR", &opcode, &events, &errors)) {
        c.randr_events = events;
        for (int type : {events + RRScreenChangeNotify, events + RRNotify})
            c.convert[type] = XESetWireToEvent(display, type, on_wire);
    }
    return c;
}

// GLFW's button number of an X button: 1, 2, 3 are left, middle, right, 4 to 7
// the wheel, and the others follow on from GLFW's fourth.
std::optional<int> glfw_button(unsigned x_button) {
    switch (x_button) {
        case Button1: return GLFW_MOUSE_BUTTON_LEFT;
        case Button2: return GLFW_MOUSE_BUTTON_MIDDLE;
        case Button3: return GLFW_MOUSE_BUTTON_RIGHT;
        // X button 8 gives 8 - 1 - 4 = 3, GLFW's fourth button counted from 0, and 9 gives 4. The
        // wheel's 4 to 7 give none.
        default: return x_button > 7 ? std::optional(int(x_button) - int(Button1) - 4) : std::nullopt;
    }
}

// Reads the types a drag source offers from the property on its own window, up to 256; empty when
// the property is missing or of another type.
std::vector<unsigned long> read_type_list(Display* display, ::Window source, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> types;
    if (XGetWindowProperty(display, source, property, 0, 256, False, XA_ATOM, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        if (type == XA_ATOM && format == 32) {
            const auto* atoms = reinterpret_cast<const unsigned long*>(data);
            types.assign(atoms, atoms + count);
        }
        XFree(data);
    }
    return types;
}

// A source holds the drag's selection from the drag's start to its end; when
// it dies its window goes and the selection with it.
bool source_alive(Display* display, Connection& c, ::Window source) {
    // Asked first because without a selection owner the drag is over, and the window need not be
    // looked at.
    if (XGetSelectionOwner(display, c.atoms.selection) == None) return false;
    XWindowAttributes attributes;
    // Set just around the call below, which waits for its reply: an error about the window arrives
    // in that time and on_error() turns it into a result of 0.
    c.probed = source;
    const bool there = XGetWindowAttributes(display, source, &attributes) != 0;
    c.probed = None;
    return there;
}

}  // namespace

void watch_destruction(GLFWwindow* window) {
    Display* display = glfwGetX11Display();
    ::Window xwindow = glfwGetX11Window(window);
    if (!display || !xwindow) return;
    // Watching a window again starts its record afresh, with everything changed and nothing known.
    // The GLX drawable is taken now, as it cannot be asked for once the window is destroyed.
    hook(display).watched[xwindow] = Watched{::Window(glfwGetGLXWindow(window))};
}

// Hands over the noted changes and clears them, so a second call with no events between reports
// nothing. A window without a record, a destroyed one included, answers that everything changed.
WindowChanges take_changes(GLFWwindow* window) {
    Display* display = glfwGetX11Display();
    const ::Window xwindow = glfwGetX11Window(window);
    Watched* w = display && xwindow ? watched(connections()[display], xwindow) : nullptr;
    if (!w) return WindowChanges::all();
    return std::exchange(w->changes, WindowChanges{});
}

std::optional<FrameExtents> frame_extents(GLFWwindow* window) {
    Display* display = glfwGetX11Display();
    ::Window xwindow = glfwGetX11Window(window);
    // Checked before any request, since one naming a destroyed window would bring an error.
    if (!display || !xwindow || destroyed(window)) return std::nullopt;
    Watched* w = watched(connections()[display], xwindow);
    if (!w) return read_frame_extents(display, xwindow);
    // Asks the server once and keeps the answer, even an empty one, until a property event resets
    // it.
    if (!w->extents) w->extents = read_frame_extents(display, xwindow);
    return *w->extents;
}

std::optional<ImVec2> pointer_position(GLFWwindow* window) {
    Display* display = glfwGetX11Display();
    ::Window xwindow = glfwGetX11Window(window);
    if (!display || !xwindow || destroyed(window)) return std::nullopt;
    Watched* w = watched(connections()[display], xwindow);
    // The outer value decides: a remembered "on another screen" is returned as none without a
    // question.
    if (w && w->pointer) return *w->pointer;
    ::Window root = None, child = None;
    int root_x = 0, root_y = 0, x = 0, y = 0;
    unsigned mask = 0;
    // False when the pointer is on another screen than the window; the coordinates are then not
    // used.
    const bool here = XQueryPointer(display, xwindow, &root, &child, &root_x, &root_y, &x, &y, &mask) != 0;
    const auto at = here ? std::optional(ImVec2(float(x), float(y))) : std::nullopt;
    // Kept until an event brings a newer position or the window moves, so repeated calls cost one
    // round trip.
    if (w) w->pointer = at;
    return at;
}

bool take_monitor_change() {
    Display* display = glfwGetX11Display();
    const auto it = display ? connections().find(display) : connections().end();
    // With no hooks on the connection nothing would have noted a change, so the caller is told to
    // read the monitors.
    if (it == connections().end()) return true;
    return std::exchange(it->second.monitors_changed, false);
}

RequestMarks request_marks() {
    Display* display = glfwGetX11Display();
    if (!display) return {};
    // Neither number needs a round trip. Marks of 120 and 117 mean that requests 118 and 119 have
    // been issued and are not yet known to be processed.
    return {XNextRequest(display), LastKnownRequestProcessed(display)};
}

// True once the destruction of a watched window has been read from the connection; until then, or
// for a window not watched, it answers false.
bool destroyed(GLFWwindow* window) {
    Display* display = glfwGetX11Display();
    const ::Window xwindow = glfwGetX11Window(window);
    return display && xwindow && connections()[display].gone.contains(xwindow);
}

// Meant for the moment GLFW reports the button: takes the matching note out of the queue, so the
// same press is not found twice. None when no such note is left.
std::optional<ImVec2> take_button_position(GLFWwindow* window, int button, bool press) {
    Display* display = glfwGetX11Display();
    const ::Window xwindow = glfwGetX11Window(window);
    if (!display || !xwindow) return std::nullopt;
    const auto note = take_first(connections()[display].buttons, [&](const ButtonNote& n) {
        return n.window == xwindow && n.press == press && glfw_button(n.button) == button;
    });
    return note ? std::optional(note->at) : std::nullopt;
}

namespace {

// The Latin letters the keys of `group` give, as KeyInLayout::layout_letters.
std::uint32_t layout_letters(Display* display, unsigned group) {
    // Walks the keycodes the server uses and sets one bit per letter, so two keys giving the same
    // letter count once.
    int first = 0, last = 0;
    XDisplayKeycodes(display, &first, &last);
    std::uint32_t letters = 0;
    for (int code = first; code <= last; ++code) {
        const auto key = static_cast<KeyCode>(code);
        // Levels 0 and 1 are the key's plain and shifted symbols in the group.
        const char latin = latin_key(std::uint32_t(XkbKeycodeToKeysym(display, key, int(group), 0)),
                                     std::uint32_t(XkbKeycodeToKeysym(display, key, int(group), 1)));
        if (latin >= 'A' && latin <= 'Z') letters |= letter_bit(latin);
    }
    return letters;
}

}  // namespace

// Tells what a key means in the layout that was active when it was pressed or released, given
// GLFW's scancode, which is the X keycode here. An empty answer comes back for a scancode of 0 or
// less.
KeyInLayout layout_key(int scancode, bool press, bool shifted) {
    Display* display = glfwGetX11Display();
    if (!display || scancode <= 0) return {};
    const auto note = take_first(connections()[display].keys, [&](const KeyNote& n) {
        return n.keycode == unsigned(scancode) && n.press == press;
    });
    unsigned group = 0;
    // The event's own group comes first, because the user may have switched layouts since; the
    // keyboard's present group serves only when the note is missing.
    if (note) {
        // Takes bits 13 and 14 of the state: 0x2000 is group 1, the second layout.
        group = XkbGroupForCoreState(note->state);
    } else if (XkbStateRec state{}; XkbGetState(display, XkbUseCoreKbd, &state) == Success) {
        group = state.group;
    }
    const auto code = static_cast<KeyCode>(scancode);
    return {shortcut_char(std::uint32_t(XkbKeycodeToKeysym(display, code, int(group), 0)),
                          std::uint32_t(XkbKeycodeToKeysym(display, code, int(group), 1)), shifted),
            layout_letters(display, group)};
}

void watch_drags(GLFWwindow* window, std::function<void()> on_message) {
    Display* display = glfwGetX11Display();
    ::Window xwindow = glfwGetX11Window(window);
    if (!display || !xwindow) return;
    Connection& c = hook(display);
    // Watching the same window again replaces its callback and forgets a drag in progress.
    c.drags.insert_or_assign(xwindow, WatchedDrag{DragWatch(c.atoms.file_list), std::move(on_message)});
}

// Adds up the files being dragged over the watched windows, first settling what the noted messages
// left open: whether the source still lives and which types it offers.
int hovered_files() {
    // No window watched yet (or none ever: a test without a window system).
    if (connections().empty()) return 0;
    Display* display = glfwGetX11Display();
    if (!display) return 0;
    Connection& c = connections()[display];
    int files = 0;
    for (auto& [xwindow, drag] : c.drags) {
        if (c.gone.contains(xwindow)) continue;
        DragWatch& watch = drag.watch;
        // A source that died sends no Leave message, so without this check its files would count
        // as hovering on and on.
        if (const auto source = watch.source(); source && !source_alive(display, c, ::Window(*source)))
            watch.source_gone(*source);
        // Asked after the check above, so that a source just found gone has been reported to the
        // watch before its window would be read.
        if (const auto source = watch.type_list_wanted())
            watch.type_list_read(*source, read_type_list(display, ::Window(*source), c.atoms.type_list));
        files += watch.hovered_files();
    }
    return files;
}

namespace {

// The window GLFW took the clipboard with at the last copy from a text field.
::Window clipboard_window = None;

Atom clipboard_atom(Display* display) { return XInternAtom(display, "CLIPBOARD", False); }
Atom manager_atom(Display* display) { return XInternAtom(display, "CLIPBOARD_MANAGER", False); }

// The window told may be gone by then, GLFW done after all: nothing to say of that.
int ignore_error(Display*, xError*, XExtCodes*, int* status) {
    *status = 0;
    return 1;
}

}  // namespace

void note_clipboard_taken() {
    // GLFW does not give out the window it owns the clipboard with, so the owner is asked for.
    // This has to follow GLFW's copy directly, before another program can take the clipboard.
    if (Display* display = glfwGetX11Display()) clipboard_window = XGetSelectionOwner(display, clipboard_atom(display));
}

// Tells whether GLFW's end will have a clipboard to hand over, and gives what another thread needs
// to cut the wait short. Has to be called while GLFW is still running.
std::optional<ClipboardHandoff> pending_clipboard_handoff() {
    Display* display = glfwGetX11Display();
    if (!display || clipboard_window == None) return std::nullopt;
    // Another program has copied something since, so there is nothing of ours left to hand over.
    if (XGetSelectionOwner(display, clipboard_atom(display)) != clipboard_window) return std::nullopt;
    // No clipboard manager is running that could take it.
    if (XGetSelectionOwner(display, manager_atom(display)) == None) return std::nullopt;
    // The display's name is passed on, not the connection, so that the other thread can open its
    // own.
    return ClipboardHandoff{DisplayString(display), clipboard_window};
}

void end_clipboard_handoff(const ClipboardHandoff& handoff) {
    // A separate connection, because GLFW's is in use by the thread waiting in glfwTerminate().
    Display* display = XOpenDisplay(handoff.display.c_str());
    if (!display) return;
    // Without a handler of its own, an error about a window already gone would reach Xlib's
    // default one, which ends the process.
    if (XExtCodes* codes = XAddExtension(display)) XESetError(display, codes->extension, ignore_error);
    // What the server sends the window when a manager has taken the clipboard.
    XEvent event{};
    event.xselection.type = SelectionNotify;
    event.xselection.requestor = handoff.window;
    event.xselection.selection = manager_atom(display);
    event.xselection.target = XInternAtom(display, "SAVE_TARGETS", False);
    event.xselection.property = None;
    event.xselection.time = CurrentTime;
    // With no event mask the event goes to the client that created the window, which is GLFW's
    // connection.
    XSendEvent(display, handoff.window, False, NoEventMask, &event);
    // Waits for the server to handle the event, so an error about the window is read here while
    // the handler is still in place.
    XSync(display, False);
    XCloseDisplay(display);
}

}  // namespace kivo::shell::x11

namespace kivo::shell {

// Only the main window's drags are watched.
int files_dragged_over_main_window() { return x11::hovered_files(); }

}  // namespace kivo::shell
