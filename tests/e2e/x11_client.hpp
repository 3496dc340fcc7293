#pragma once
// The test's own connection to the private X server: finds windows by title,
// grabs the screen and sends input through XTest.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/image.hpp"

typedef struct _XDisplay Display;

namespace kivo::e2e {

struct TopLevel {
    unsigned long id = 0;
    std::string title;
    int x = 0, y = 0;
    int width = 0, height = 0;
    bool viewable = false;
};

// The pointer's picture as the server shows it now (XFixes).
struct CursorImage {
    int width = 0, height = 0;
    int xhot = 0, yhot = 0;  // the hot spot within the picture
    std::string name;        // empty for a cursor made without a name
    RgbaImage picture;
    bool operator==(const CursorImage&) const = default;
};

class X11Client {
public:
    explicit X11Client(const std::string& display);
    ~X11Client();
    X11Client(const X11Client&) = delete;
    X11Client& operator=(const X11Client&) = delete;

    bool connected() const { return display_ != nullptr; }
    // A window manager has said it runs (_NET_SUPPORTING_WM_CHECK on the root).
    bool window_manager_running();

    // Top-level windows (children of the root, or under a window manager the
    // client window inside each frame, where it is on the screen), titles
    // from _NET_WM_NAME or WM_NAME.
    std::vector<TopLevel> top_levels();
    // Waits until a viewable top-level window has exactly this title.
    std::optional<TopLevel> wait_for_window(const std::string& title, std::chrono::milliseconds timeout);

    // A viewable window with exactly this title anywhere in the tree (under a
    // reparenting window manager a program's window is a child of its
    // frame); 0 when there is none.
    unsigned long find_shown(const std::string& title);
    // The top-left corner of the window's own area on the screen, as xwininfo
    // gives it ("Absolute upper-left").
    std::pair<int, int> position_on_screen(unsigned long window);
    // Width and height of the window's own area.
    std::pair<int, int> size(unsigned long window);
    // Takes the selection `name` (such as the tray's "_NET_SYSTEM_TRAY_S0") with
    // a window of its own, held while this client lives.
    void own_selection(const std::string& name);
    // The window that holds the selection `name`; 0 when nobody does.
    unsigned long selection_owner(const std::string& name);
    // Destroys a window of another client, as xkill-like tools do.
    void destroy(unsigned long window);

    // WM_CLASS as (instance, class).
    std::pair<std::string, std::string> window_class(unsigned long window);
    // Width and height of the first picture in _NET_WM_ICON; (0, 0) when none.
    std::pair<int, int> icon_size(unsigned long window);

    // The whole screen (or a part of it) as RGBA.
    RgbaImage grab(int x = 0, int y = 0, int width = -1, int height = -1);

    // Asks the window to close the way a window manager's close button does
    // (WM_DELETE_WINDOW).
    void request_close(unsigned long window);
    // Gives the window the keyboard, as a window manager does for a new dialog;
    // the server has done so when it returns.
    void focus(unsigned long window);
    // Whether the window is mapped and viewable now.
    bool viewable(unsigned long window);
    // The window it stays above (WM_TRANSIENT_FOR); 0 for none.
    unsigned long transient_for(unsigned long window);

    void move_pointer(int x, int y);
    void click(int x, int y, int button = 1);
    void button(int button, bool down);
    // A key by its X keysym name ("Escape", "Return", "c"), with modifier
    // keysym names held around it ({"Control_L", "Alt_L"}). `hold` keeps the
    // key down that long, so that a program that reads key state once a
    // frame sees it down.
    void key(const std::string& keysym, const std::vector<std::string>& modifiers = {},
             std::chrono::milliseconds hold = std::chrono::milliseconds::zero());
    // A key pressed and let go in one batch, with `modifiers` held around it
    // and the keymap the server has now (after a layout change too): the
    // server takes the press and the release together, so however busy the
    // machine, the key is never down long enough for the program to repeat
    // it (undo, zoom).
    void tap(const std::string& keysym, const std::vector<std::string>& modifiers = {});
    // Presses or releases one key by its keysym name (a modifier held over clicks).
    void key_state(const std::string& keysym, bool down);
    // Printable ASCII text, shift added where the layout needs it.
    void type(const std::string& text);
    void sync();
    // None when the server has no XFixes.
    std::optional<CursorImage> cursor_image();

private:
    void key_event(unsigned long keysym, bool down);

    Display* display_ = nullptr;
};

}  // namespace kivo::e2e
