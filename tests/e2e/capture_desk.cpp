/*
 * Plays the user's part on an X display: it puts up windows with known pixels, divides the screen
 * into monitors, and sends keys and pointer events through XTest. One connection, opened in the
 * constructor, serves all the methods, and input is followed by XSync so that the server has
 * handled one step before the next is sent. Showing a window waits, for a limited time, until the
 * screen's own pixels match the picture. The clipboard is read apart from that connection, by
 * running xclip.
 */
#include "capture_desk.hpp"

#include <algorithm>
#include <thread>

#include "test_support/process.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>

namespace kivo::e2e {

using namespace std::chrono_literals;

std::uint32_t pattern_rgba(std::uint32_t x, std::uint32_t y) {
    // Red sits in the low byte. At (10, 3) red is 53, green 9 + 1 = 10 and blue 10 ^ 3 = 9, which
    // gives 0xFF090A35.
    const std::uint32_t r = (x * 5 + y) & 0xff, g = (y * 3 + x / 7) & 0xff, b = (x ^ y) & 0xff;
    return r | (g << 8) | (b << 16) | 0xff000000u;
}

CaptureDesk::CaptureDesk(const std::string& display) { display_ = XOpenDisplay(display.c_str()); }

CaptureDesk::~CaptureDesk() {
    // XOpenDisplay gives null when it can't connect, and XCloseDisplay must not be handed that.
    if (display_) XCloseDisplay(display_);
}

namespace {

// Whether the screen shows `picture` where `window` is (every 7th pixel of
// its part on the screen compared): mapping is asynchronous, and a window
// manager may place it.
bool shows_picture(Display* display, ::Window window, const RgbaImage& picture) {
    ::Window root = DefaultRootWindow(display), child = 0;
    int x = 0, y = 0;
    if (!XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child)) return false;
    const int screen_w = DisplayWidth(display, DefaultScreen(display));
    const int screen_h = DisplayHeight(display, DefaultScreen(display));
    // XGetImage on the root fails for a rectangle that leaves the screen, so the window's is
    // clipped first. A picture 400 wide at x = -20 gives x0 = 0 and x1 = 380, and screen column 0
    // is compared with picture column 20.
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + int(picture.width), screen_w), y1 = std::min(y + int(picture.height), screen_h);
    if (x1 <= x0 || y1 <= y0) return true;  // nothing of it on the screen to wait for
    XImage* shot = XGetImage(display, root, x0, y0, unsigned(x1 - x0), unsigned(y1 - y0), AllPlanes, ZPixmap);
    if (!shot) return false;
    bool same = true;
    // The index runs row by row through the clipped part: with a width of 400, i = 406 is column 6
    // of row 1.
    for (int i = 0; same && i < (x1 - x0) * (y1 - y0); i += 7) {
        const int sx = i % (x1 - x0), sy = i / (x1 - x0);
        const unsigned long pixel = XGetPixel(shot, sx, sy);
        const std::uint8_t* want = picture.at(std::uint32_t(x0 + sx - x), std::uint32_t(y0 + sy - y));
        // The screen's pixel holds red in its third byte and blue in its lowest, while the picture
        // stores red first. Alpha is not compared.
        same = ((pixel >> 16) & 0xFF) == want[0] && ((pixel >> 8) & 0xFF) == want[1] && (pixel & 0xFF) == want[2];
    }
    XDestroyImage(shot);
    return same;
}

void wait_until_shown(Display* display, ::Window window, const RgbaImage& picture) {
    test_support::wait_until([&] { return shows_picture(display, window, picture); }, std::chrono::seconds(20));
}

}  // namespace

unsigned long CaptureDesk::show_pattern_window(int x, int y, int width, int height, const std::string& title) {
    RgbaImage picture = RgbaImage::filled(std::uint32_t(width), std::uint32_t(height));
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px) {
            const std::uint32_t c = pattern_rgba(px, py);
            std::uint8_t* p = picture.at(std::uint32_t(px), std::uint32_t(py));
            p[0] = std::uint8_t(c);
            p[1] = std::uint8_t(c >> 8);
            p[2] = std::uint8_t(c >> 16);
            p[3] = 255;
        }
    return show_picture_window(x, y, picture, title);
}

unsigned long CaptureDesk::show_picture_window(int x, int y, const RgbaImage& picture, const std::string& title) {
    const int screen = DefaultScreen(display_);
    ::Window root = RootWindow(display_, screen);
    const int width = int(picture.width), height = int(picture.height);
    std::vector<std::uint32_t> pixels(std::size_t(width) * height);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const std::uint8_t* p = &picture.pixels[i * 4];
        // The server's order has red above green above blue, so the bytes 0x10, 0x20, 0x30 become
        // 0x102030; alpha is dropped.
        pixels[i] = std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
    }
    // The image only wraps the vector's memory, so the vector must outlive XPutImage. Zero bytes
    // per line lets Xlib work the stride out from the width.
    XImage* image = XCreateImage(display_, DefaultVisual(display_, screen), 24, ZPixmap, 0,
                                 reinterpret_cast<char*>(pixels.data()), width, height, 32, 0);
    Pixmap pixmap = XCreatePixmap(display_, root, width, height, 24);
    GC gc = XCreateGC(display_, pixmap, 0, nullptr);
    XPutImage(display_, pixmap, gc, image, 0, 0, 0, 0, width, height);
    XFreeGC(display_, gc);
    // XDestroyImage would also free the data, which belongs to the vector.
    image->data = nullptr;
    XDestroyImage(image);

    XSetWindowAttributes attributes{};
    // The background's depth must equal the window's, so pixmap and window are both created 24
    // deep.
    attributes.background_pixmap = pixmap;
    ::Window window = XCreateWindow(display_, root, x, y, width, height, 0, 24, InputOutput, CopyFromParent,
                                    CWBackPixmap, &attributes);
    XClassHint hint{const_cast<char*>("pattern"), const_cast<char*>("Pattern")};
    XSetClassHint(display_, window, &hint);
    XStoreName(display_, window, title.c_str());
    // Where the test put it: a window manager keeps a place the user chose.
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = x;
    hints.y = y;
    hints.width = width;
    hints.height = height;
    XSetWMNormalHints(display_, window, &hints);
    XMapRaised(display_, window);
    // The server keeps the pixmap for as long as the window's background uses it, so only this
    // client's handle goes.
    XFreePixmap(display_, pixmap);
    XSync(display_, False);
    wait_until_shown(display_, window, picture);
    return window;
}

void CaptureDesk::split_screen(int width, int height) {
    ::Window root = DefaultRootWindow(display_);
    for (int i = 0; i < 2; ++i) {
        XRRMonitorInfo* m = XRRAllocateMonitor(display_, 0);
        m->name = XInternAtom(display_, i == 0 ? "LEFT" : "RIGHT", False);
        // For a width of 1920, LEFT starts at 0 and RIGHT at 960, each 960 wide.
        m->x = i * width / 2;
        m->y = 0;
        m->width = width / 2;
        m->height = height;
        m->mwidth = 300;
        m->mheight = 300;
        m->primary = i == 0;
        XRRSetMonitor(display_, root, m);
        XRRFreeMonitors(m);
    }
    XSync(display_, False);
}

// Modifiers go down in the order given and come up in reverse, after the key: Control_L, Alt_L and
// "c" end with c, Alt_L, Control_L released. None stays held to alter the next press.
void CaptureDesk::press(const std::string& keysym, const std::vector<std::string>& modifiers,
                        std::chrono::milliseconds hold) {
    auto key = [&](const std::string& name, bool down) {
        // XTest takes key codes, so the name is looked up in this server's own keyboard mapping.
        const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(name.c_str()));
        XTestFakeKeyEvent(display_, code, down, CurrentTime);
        XSync(display_, False);
    };
    for (const auto& m : modifiers) key(m, true);
    key(keysym, true);
    std::this_thread::sleep_for(hold);
    key(keysym, false);
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) key(*m, false);
}

void CaptureDesk::move(int x, int y) {
    // Screen -1 means the one the pointer is already on.
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XSync(display_, False);
    std::this_thread::sleep_for(150ms);
}

void CaptureDesk::button(bool down) {
    XTestFakeButtonEvent(display_, 1, down ? True : False, CurrentTime);
    XSync(display_, False);
    std::this_thread::sleep_for(150ms);
}

void CaptureDesk::drag(int x0, int y0, int x1, int y1) {
    move(x0, y0);
    button(true);
    // The stop halfway gives the client a motion with the button held before the one that reaches
    // the end point.
    move((x0 + x1) / 2, (y0 + y1) / 2);
    move(x1, y1);
    button(false);
}

void CaptureDesk::click(int x, int y) {
    move(x, y);
    button(true);
    button(false);
}

bool CaptureDesk::keyboard_free() {
    ::Window root = DefaultRootWindow(display_);
    // The grab is refused while another client holds the keyboard. One that succeeds is released
    // at once, or this probe would itself keep the keyboard from others.
    const bool free = XGrabKeyboard(display_, root, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    if (free) XUngrabKeyboard(display_, CurrentTime);
    XSync(display_, False);
    return free;
}

std::optional<std::string> clipboard_text(const std::string& display) {
    // The timeout ends xclip when the clipboard's owner doesn't answer within five seconds; that
    // and any other non-zero status give no text.
    auto result = test_support::run_process({"env", "DISPLAY=" + display, "timeout", "5", "xclip", "-o", "-selection",
                                             "clipboard"});
    if (result.status != 0) return std::nullopt;
    return result.out;
}

}  // namespace kivo::e2e
