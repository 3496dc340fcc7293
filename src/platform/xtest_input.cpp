/*
 * Sends fake pointer and wheel events over an X connection that each object owns alone. `open`
 * connects and checks for XTest before handing out an object, so the event methods use the display
 * without testing it. A moved-from object has no connection left and must not be asked for events.
 */
#include "platform/xtest_input.hpp"

#include <cstdlib>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "platform/x11_display.hpp"

namespace kivo::platform {

struct XTestInput::Connection {
    Display* display = nullptr;
    ~Connection() {
        if (display) XCloseDisplay(display);
    }
};

Result<XTestInput> XTestInput::open() {
    auto c = std::make_unique<Connection>();
    c->display = x11::open_display();
    if (!c->display) {
        const char* name = std::getenv("DISPLAY");
        return fail("cannot open the X display {}", name ? name : "(DISPLAY is not set)");
    }
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(c->display, &event_base, &error_base, &major, &minor))
        return fail("XTest is missing on display {}", DisplayString(c->display));
    return XTestInput(std::move(c));
}

XTestInput::XTestInput(std::unique_ptr<Connection> c) : connection_(std::move(c)) {}
XTestInput::XTestInput(XTestInput&&) noexcept = default;
XTestInput& XTestInput::operator=(XTestInput&&) noexcept = default;
XTestInput::~XTestInput() = default;

Result<void> XTestInput::move_pointer(std::int32_t x, std::int32_t y) {
    Display* d = connection_->display;
    // -1: the screen the pointer is on; X coordinates are 16-bit, the server clamps them to the screen.
    if (!XTestFakeMotionEvent(d, -1, int(x), int(y), CurrentTime)) return fail("XTest refused the pointer move");
    // Xlib may only buffer the request; XSync sends it and waits until the server has processed
    // it.
    XSync(d, False);
    return {};
}

Result<void> XTestInput::wheel(std::int32_t delta) {
    Display* d = connection_->display;
    unsigned button = delta < 0 ? 5 : 4;
    // Only whole notches count: 300 gives 2, and 100 gives 0, which sends nothing. Widening to 64
    // bits before std::abs keeps the smallest 32-bit value from overflowing.
    std::int64_t notches = std::abs(std::int64_t(delta)) / 120;
    for (std::int64_t i = 0; i < notches; ++i)
        if (!XTestFakeButtonEvent(d, button, True, CurrentTime) || !XTestFakeButtonEvent(d, button, False, CurrentTime))
            return fail("XTest refused the wheel event");
    XSync(d, False);
    return {};
}

}  // namespace kivo::platform
