// The recording frame's strips as real windows on a private display under a
// window manager: override-redirect, without an input region, where the
// region says, never focused, and a click on a strip reaches the window below.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "core/image_codecs.hpp"
#include "recording_ui/recording_frame_ui.hpp"
#include "shell/app.hpp"
#include "test_support/gl_driver.hpp"
#include "test_support/private_display.hpp"
#include "test_support/process.hpp"
#include "test_support/x_windows.hpp"

namespace kivo::app {
namespace {

using namespace std::chrono_literals;
using test_support::wait_until;

// The region spans x 300 to 500 and y 250 to 350; the strips are expected in the 3 points around
// it.
constexpr FrameRect kRegion{300, 250, 200, 100};

// The -1 means that the input shape has not been read, which keeps it apart from 0, a shape read
// and found empty.
struct StripFacts {
    ::Window window = 0;
    bool viewable = false;
    bool override_redirect = false;
    int x = 0, y = 0, width = 0, height = 0;
    int input_rectangles = -1;
};

// The top-level windows titled as the strips, in stacking order.
std::vector<StripFacts> strip_windows(Display* d) {
    std::vector<StripFacts> found;
    ::Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned count = 0;
    // Only direct children of the root are listed, from the bottom of the stack to the top. A
    // window that a window manager has put inside a frame of its own would not be among them.
    XQueryTree(d, root, &root, &parent, &children, &count);
    for (unsigned i = 0; i < count; ++i) {
        char* name = nullptr;
        if (!XFetchName(d, children[i], &name) || !name) continue;
        const bool strip = std::string(name) == "Kivo recording frame";
        XFree(name);
        if (!strip) continue;
        StripFacts facts;
        facts.window = children[i];
        XWindowAttributes a;
        // A window can vanish between the listing and this query; it is then left out instead of
        // being reported with unset attributes.
        if (!XGetWindowAttributes(d, children[i], &a)) continue;
        facts.viewable = a.map_state == IsViewable;
        facts.override_redirect = a.override_redirect;
        facts.x = a.x, facts.y = a.y, facts.width = a.width, facts.height = a.height;
        int n = 0, ordering = 0;
        // A window whose input shape was never set still reports one rectangle covering it, so a
        // count of 0 means that the shape was explicitly emptied.
        XRectangle* rects = XShapeGetRectangles(d, children[i], ShapeInput, &n, &ordering);
        facts.input_rectangles = n;
        if (rects) XFree(rects);
        found.push_back(facts);
    }
    if (children) XFree(children);
    return found;
}

// A window manager that follows the EWMH convention puts this property on the root window. The
// query also succeeds when the property is absent, returning no items, which is why the item count
// is checked as well as the status.
bool window_manager_running(Display* d) {
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, AnyPropertyType, &type,
                                          &format, &items, &after, &data) == Success &&
                       data && items == 1;
    if (data) XFree(data);
    return found;
}

// The screen as a picture, kept for a person to look at when KIVO_SNAPSHOT_DIR is set.
void keep_screen(Display* d, const std::string& name) {
    const char* dir = std::getenv("KIVO_SNAPSHOT_DIR");
    if (!dir) return;
    XWindowAttributes root;
    XGetWindowAttributes(d, DefaultRootWindow(d), &root);
    XImage* shot = XGetImage(d, DefaultRootWindow(d), 0, 0, unsigned(root.width), unsigned(root.height), AllPlanes,
                             ZPixmap);
    if (!shot) return;
    // The pixels are converted before the XImage that holds them is destroyed.
    const RgbaImage picture = test_support::rgba_of(shot);
    XDestroyImage(shot);
    if (const auto png = encode_png(picture))
        std::ofstream(std::string(dir) + "/" + name + ".png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
}

// Shows the frame from its first frame on, or makes its windows ahead in
// the first frame and shows them from the third.
class FrameProbe final : public shell::App {
public:
    FrameProbe(RecordingFrame frame, bool prepared) : frame_(frame), prepared_(prepared) {}
    void logic(shell::Gui&) override {}
    void ui(shell::Gui& gui) override {
        ++frames_;
        if (prepared_ && frames_ == 1) prepare_recording_frame(gui);
        if (prepared_ && frames_ < 3) {
            // Without this request an idle app might not draw again, and the count would not reach
            // the third frame. In the prepared case frame 1 makes the windows, frame 2 only
            // passes, and frame 3 is the first to show them.
            gui.request_repaint();
            return;
        }
        recording_frame_viewport(gui, frame_, kivo::clock().now());
    }

private:
    RecordingFrame frame_;
    bool prepared_;
    int frames_ = 0;
};

// The screen's colour at (x, y) as 0xRRGGBB.
unsigned long screen_pixel(Display* d, int x, int y) {
    XImage* shot = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!shot) return 0;
    // The mask keeps the 24 colour bits, so that white compares equal to 0xFFFFFF.
    const unsigned long p = XGetPixel(shot, 0, 0) & 0xFFFFFF;
    XDestroyImage(shot);
    return p;
}

struct Seen {
    std::vector<StripFacts> strips;
    bool painted_over_below = false;
    bool clicked_below = false;
    bool strip_focused = false;
};

// Runs the whole scenario for both tests. The display has to be up before the window manager and
// the X connection, since both connect to it. A second thread then watches the screen while the
// app runs on this one, and the findings gathered in `seen` are judged after both have ended.
void check_strips_on_screen(bool prepared) {
    ASSERT_TRUE(test_support::start_private_display("640x480x24")) << "Xvfb did not start";
    test_support::keep_gl_driver_loaded();
    test_support::SpawnOptions wm;
    wm.argv = {"openbox", "--sm-disable"};
    test_support::ChildProcess openbox = test_support::ChildProcess::spawn(wm);

    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    test_support::ignore_errors(d);
    // Waiting here ensures that the strips are created under a running window manager, which could
    // otherwise miss its chance to interfere with them.
    ASSERT_TRUE(wait_until([&] { return window_manager_running(d); })) << "openbox did not start";

    // A plain window under the top strip that notes the clicks it gets.
    XSetWindowAttributes attributes{};
    // Override-redirect keeps openbox from moving or framing this window, so it stays at the
    // coordinates given below.
    attributes.override_redirect = True;
    attributes.background_pixel = WhitePixel(d, DefaultScreen(d));
    attributes.event_mask = ButtonPressMask;
    // It covers x 280 to 520 and y 230 to 270, and so the whole top strip, which is expected at x
    // 297 to 503 and y 247 to 250.
    const ::Window below =
        XCreateWindow(d, DefaultRootWindow(d), 280, 230, 240, 40, 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    XMapWindow(d, below);
    // The server has handled the mapping when this returns, so the window is in place before the
    // app makes any strip.
    XSync(d, False);

    shell::RunOptions options;
    options.main_window.title = "kivo-frame-probe";
    // This window ends near (130, 90), well away from the strips and from the point that is
    // clicked.
    options.main_window.inner_size = ImVec2(120, 80);
    options.main_window.position = ImVec2(10, 10);
    Seen seen;
    std::atomic<bool> done = false;
    // shell::run() holds the calling thread until the app quits, so the checks need a thread of
    // their own. Until the join, `d` and `seen` are used by this thread alone.
    std::thread checker([&, ctx = options.context] {
        const auto four_shown = [&] {
            // Each poll replaces the list, so the last one, complete or not, is what the checks at
            // the end see.
            seen.strips = strip_windows(d);
            if (seen.strips.size() != 4) return false;
            for (const StripFacts& s : seen.strips)
                if (!s.viewable) return false;
            return true;
        };
        // If the strips do not all appear in time, the flags stay false, but the quit request
        // below is still made and the app ends.
        if (wait_until(four_shown)) {
            // The top strip's colours show over the white window: it lies above it.
            seen.painted_over_below = wait_until([&] { return screen_pixel(d, 400, int(kRegion.y) - 2) != 0xFFFFFF; });
            keep_screen(d, "recording-frame-strips");
            // A click on the top strip, over the plain window.
            XTestFakeMotionEvent(d, -1, 400, int(kRegion.y) - 2, CurrentTime);
            // The pointer is at (400, 248), inside the top strip's three rows, 247 to 249, and
            // inside the plain window.
            XTestFakeButtonEvent(d, 1, True, CurrentTime);
            XTestFakeButtonEvent(d, 1, False, CurrentTime);
            XSync(d, False);
            seen.clicked_below = wait_until([&] {
                XEvent event;
                // This call does not block: it returns False while no press is queued, which lets
                // wait_until() keep its time limit.
                return XCheckWindowEvent(d, below, ButtonPressMask, &event) == True;
            });
            ::Window focus = 0;
            int revert = 0;
            XGetInputFocus(d, &focus, &revert);
            for (const StripFacts& s : seen.strips) seen.strip_focused |= focus == s.window;
        }
        done = true;
        ctx.request_quit();
    });
    const Clock::Instant start = kivo::clock().now();
    auto ran = shell::run(options, [&](shell::Gui&) -> std::unique_ptr<shell::App> {
        return std::make_unique<FrameProbe>(RecordingFrame{start, kRegion, 0, true}, prepared);
    });
    // The join comes before the window and the connection go away, as the thread uses both. It
    // also precedes the assertions: a failed ASSERT returns at once, and destroying a thread that
    // is still joinable would end the program.
    checker.join();
    XDestroyWindow(d, below);
    XCloseDisplay(d);

    ASSERT_TRUE(ran.has_value()) << ran.error().full();
    ASSERT_EQ(seen.strips.size(), 4u) << "the four strips were not all shown";
    std::vector<std::array<int, 4>> placed;
    for (const StripFacts& s : seen.strips) {
        EXPECT_TRUE(s.override_redirect) << "no window manager may move or frame a strip";
        EXPECT_EQ(s.input_rectangles, 0) << "a strip must take no pointer input";
        placed.push_back({s.x, s.y, s.width, s.height});
    }
    // The list came in stacking order, which is not what is tested; sorting by x, then y, makes it
    // comparable.
    std::sort(placed.begin(), placed.end());
    // Top: x 300 - 3 = 297, y 250 - 3 = 247, width 200 + 2 * 3 = 206. The bottom strip starts at
    // 250 + 100 = 350 and the right one at 300 + 200 = 500. The side strips are only 100 high
    // because the top and bottom ones cover the corners.
    const std::vector<std::array<int, 4>> expected = {
        {297, 247, 206, 3}, {297, 250, 3, 100}, {297, 350, 206, 3}, {500, 250, 3, 100}};
    EXPECT_EQ(placed, expected);
    EXPECT_TRUE(seen.painted_over_below) << "the top strip does not lie over the window below";
    EXPECT_TRUE(seen.clicked_below) << "the click on the strip did not reach the window below";
    EXPECT_FALSE(seen.strip_focused);
}

TEST(RecordingFrameOnScreen, StripsTakeNoClickAndNoFocusAndStayWhereTheRegionSays) { check_strips_on_screen(false); }

// Made ahead as the capture is asked for, hidden and elsewhere: shown, they
// are the same windows as made at once.
TEST(RecordingFrameOnScreen, StripsMadeAheadAreShownWhereTheRegionSays) { check_strips_on_screen(true); }

}  // namespace
}  // namespace kivo::app
