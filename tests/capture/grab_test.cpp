// Grabbing monitors: every layout's frozen frame is the screen's pixels, the
// cut of it is too, and a grab that fails says what the X server did not do.

#include <gtest/gtest.h>

#include <vector>

#include "capture/grab.hpp"
#include "test_support/private_display.hpp"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kivo::capture {
namespace {

// The root window's pattern: red = x, green = y, blue = (x + y) / 4, all
// modulo 256.
Rgb8 pattern(std::int32_t x, std::int32_t y) {
    return {std::uint8_t(x), std::uint8_t(y), std::uint8_t((x + y) / 4)};
}

void paint_root(Display* display, int width, int height) {
    std::vector<std::uint32_t> pixels(std::size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb8 c = pattern(x, y);
            pixels[std::size_t(y) * width + x] = std::uint32_t(c[0]) << 16 | std::uint32_t(c[1]) << 8 | c[2];
        }
    XImage* image = XCreateImage(display, DefaultVisual(display, DefaultScreen(display)), 24, ZPixmap, 0,
                                 reinterpret_cast<char*>(pixels.data()), unsigned(width), unsigned(height), 32, 0);
    GC gc = XCreateGC(display, DefaultRootWindow(display), 0, nullptr);
    XPutImage(display, DefaultRootWindow(display), gc, image, 0, 0, 0, 0, unsigned(width), unsigned(height));
    XFreeGC(display, gc);
    image->data = nullptr;
    XDestroyImage(image);
    XSync(display, False);
}

// Whole screen, halves side by side and stacked, and an odd area: the frame
// holds each monitor's pixels in the server's order, and the whole monitor
// cut from it is the same pixels in RGBA.
TEST(Grab, EveryMonitorLayoutIsPixelExactInTheFrameAndItsCut) {
    ASSERT_TRUE(test_support::start_private_display("640x480x24")) << "Xvfb did not start";
    // Kept open: the private server ends with its last client.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    paint_root(display, 640, 480);
    struct Layout {
        const char* name;
        std::int32_t x, y;
        std::uint32_t width, height;
    } layouts[] = {{"one monitor", 0, 0, 640, 480},   {"left half", 0, 0, 320, 480},
                   {"right half", 320, 0, 320, 480},  {"lower half", 0, 240, 640, 240},
                   {"odd area", 7, 3, 333, 177}};
    // Both halves held at once, as the overlays of two monitors hold them.
    std::vector<MonitorShot> held;
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        Monitor monitor;
        monitor.x = l.x, monitor.y = l.y, monitor.width = l.width, monitor.height = l.height;
        auto shot = grab_monitor(monitor, Point{0, 0});
        ASSERT_TRUE(shot) << shot.error().full();
        held.push_back(std::move(*shot));
    }
    for (std::size_t i = 0; i < held.size(); ++i) {
        const Layout& l = layouts[i];
        const MonitorShot& shot = held[i];
        SCOPED_TRACE(l.name);
        ASSERT_EQ(shot.image.width, l.width);
        ASSERT_EQ(shot.image.height, l.height);
        const PixelView frame = shot.image.view();
        const RgbaImage cut = crop_to_rect(shot, 0, 0, float(shot.width), float(shot.height));
        ASSERT_EQ(cut.width, l.width);
        ASSERT_EQ(cut.height, l.height);
        std::size_t frame_wrong = 0, cut_wrong = 0;
        for (std::uint32_t y = 0; y < l.height; ++y)
            for (std::uint32_t x = 0; x < l.width; ++x) {
                const Rgb8 want = pattern(l.x + std::int32_t(x), l.y + std::int32_t(y));
                const std::uint8_t* raw = shot.image.row(y) + std::size_t(x) * 4;
                frame_wrong += raw[0] != want[2] || raw[1] != want[1] || raw[2] != want[0];
                frame_wrong += frame.rgb(x, y) != want;
                const std::uint8_t* p = cut.at(x, y);
                cut_wrong += p[0] != want[0] || p[1] != want[1] || p[2] != want[2] || p[3] != 255;
            }
        EXPECT_EQ(frame_wrong, 0u);
        EXPECT_EQ(cut_wrong, 0u);
    }
    XCloseDisplay(display);
}

// The area past the screen's edge is refused by the X server; the error
// names the area and the X server, and no permission of another system.
TEST(Grab, AFailedGrabSaysWhatTheXServerRefused) {
    ASSERT_TRUE(test_support::start_private_display("640x480x24")) << "Xvfb did not start";
    Monitor past_the_edge;
    past_the_edge.x = 5000;
    past_the_edge.y = 0;
    past_the_edge.width = 200;
    past_the_edge.height = 100;
    auto shot = grab_monitor(past_the_edge, Point{0, 0});
    ASSERT_FALSE(shot);
    const std::string text = shot.error().full();
    EXPECT_EQ(text.rfind("reading the screen at (5000, 0), 200 \u00d7 100 from the X server: ", 0), 0u) << text;
    EXPECT_EQ(text.find("ermission"), std::string::npos) << text;
}

}  // namespace
}  // namespace kivo::capture
