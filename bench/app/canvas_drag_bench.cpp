// Dragging a mark on a 4K picture in the real program: the time between the
// frames the Release kivo paints while the pointer drags an arrow, with that
// arrow alone on the picture and with 49 more marks over it, in the same
// window of the same run. The window fills a 3840 x 2160 private X server;
// each paint shows as the server's damage report on kivo's window.
//
// With 50 marks two drags are timed: of the top mark (the last drawn) and of
// the bottom one (the first drawn, under all the others).

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/image.hpp"
#include "test_support/private_display.hpp"
#include "test_support/process.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using test_support::wait_until;

constexpr int kScreenW = 3840, kScreenH = 2160;
constexpr std::uint32_t kPictureW = 3840, kPictureH = 2160;
constexpr std::uint8_t kPictureColor[3] = {60, 120, 200};

struct Point {
    int x = 0, y = 0;
};

// The program measured: the Release kivo of this build, or the one named by
// KIVO_BENCH_BINARY (to time another build in the same way).
std::string kivo_binary() {
    const char* other = std::getenv("KIVO_BENCH_BINARY");
    return other && *other ? other : KIVO_BINARY;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Kivo under dbus-run-session on a private 4K server, opened on a flat 4K picture.
class DragDesk {
public:
    ~DragDesk() {
        if (display_) XCloseDisplay(display_);
    }

    bool start(std::string& error) {
        test_support::XvfbOptions options;
        options.screen = std::to_string(kScreenW) + "x" + std::to_string(kScreenH) + "x24";
        if (!xvfb_.start(options, &error)) return false;
        for (const char* sub : {".config", ".local/state", ".local/share", "runtime", "Pictures"})
            fs::create_directories(home_.path() / sub);
        fs::permissions(home_.path() / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        const fs::path picture = home_.path() / "picture.png";
        RgbaImage flat = RgbaImage::filled(kPictureW, kPictureH);
        for (std::size_t i = 0; i < flat.pixels.size(); i += 4)
            flat.pixels[i] = kPictureColor[0], flat.pixels[i + 1] = kPictureColor[1], flat.pixels[i + 2] = kPictureColor[2],
            flat.pixels[i + 3] = 255;
        const auto png = encode_png(flat, 1);
        if (!png) return fail(error, "could not encode the picture");
        std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));

        const fs::path home = home_.path();
        test_support::SpawnOptions spawn;
        spawn.argv = {"dbus-run-session", "--", kivo_binary(), picture.string()};
        spawn.environment = test_support::environment_with(
            {"DISPLAY=" + xvfb_.display(), "HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
             "XDG_STATE_HOME=" + (home / ".local/state").string(), "XDG_DATA_HOME=" + (home / ".local/share").string(),
             "XDG_RUNTIME_DIR=" + (home / "runtime").string(), "NO_AT_BRIDGE=1"},
            {"DBUS_SESSION_BUS_ADDRESS"});
        kivo_ = test_support::ChildProcess::start(spawn, &error);
        if (kivo_.pid() <= 0) return false;
        display_ = XOpenDisplay(xvfb_.display().c_str());
        if (!display_) return fail(error, "no connection to the private server");
        int error_base = 0;
        if (!XDamageQueryExtension(display_, &damage_event_, &error_base)) return fail(error, "no DAMAGE extension");
        if (!wait_until([&] { return (window_ = main_window()) != 0; }, 60s)) return fail(error, "no Kivo window");
        XMoveResizeWindow(display_, window_, 0, 0, kScreenW, kScreenH);
        XSync(display_, False);
        // The picture shown, fitted to the grown window, and holding still.
        std::optional<std::pair<Point, Point>> last;
        int same = 0;
        const bool settled = wait_until(
            [&] {
                const auto now = find_picture();
                same = now && last && now->first.x == last->first.x && now->second.x == last->second.x &&
                               now->first.y == last->first.y ? same + 1 : 0;
                last = now;
                return same >= 10;
            },
            60s);
        if (!settled) return fail(error, "the picture did not show");
        picture_min_ = last->first;
        picture_max_ = last->second;
        return true;
    }

    // A point of the picture, in picture pixels, on the screen.
    Point at(float px, float py) const {
        return {picture_min_.x + int(px * float(picture_max_.x - picture_min_.x) / float(kPictureW)),
                picture_min_.y + int(py * float(picture_max_.y - picture_min_.y) / float(kPictureH))};
    }

    void key(const char* name) {
        const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(name));
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XSync(display_, False);
        std::this_thread::sleep_for(150ms);  // held until a frame sees it
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        XSync(display_, False);
    }

    // Draws an arrow with the Arrow tool and waits until its middle shows red.
    bool arrow(Point a, Point b) {
        move(a);
        button(true);
        for (int i = 1; i <= 6; ++i) {
            move({a.x + (b.x - a.x) * i / 6, a.y + (b.y - a.y) * i / 6});
            std::this_thread::sleep_for(15ms);
        }
        button(false);
        const Point mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
        return wait_until([&] { return red(pixel(mid)); }, 20s);
    }

    // Drags from `from` back and forth along x for `duration`, the pointer
    // moving every 2 ms; the gaps between the paints seen meanwhile (ms),
    // less the first few (the press and the drag's start).
    std::vector<double> drag_gaps(Point from, Clock::duration duration) {
        move(from);
        std::this_thread::sleep_for(100ms);
        const Damage damage = XDamageCreate(display_, window_, XDamageReportNonEmpty);
        button(true);
        std::vector<Clock::time_point> paints;
        const auto end = Clock::now() + duration;
        for (int step = 0; Clock::now() < end; ++step) {
            const int dx = (step / 2) % 160;
            move({from.x + (dx < 80 ? dx : 160 - dx), from.y + (step / 40) % 20});
            collect(damage, paints, Clock::now() + 2ms);
        }
        button(false);
        collect(damage, paints, Clock::now() + 300ms);
        XDamageDestroy(display_, damage);
        XSync(display_, False);
        std::vector<double> gaps;
        for (std::size_t i = 4; i < paints.size(); ++i) gaps.push_back(ms(paints[i] - paints[i - 1]));
        // The settling paints after the release are not part of the drag.
        if (gaps.size() > 2) gaps.resize(gaps.size() - 2);
        return gaps;
    }

private:
    static bool fail(std::string& error, const char* why) {
        error = why;
        return false;
    }

    // The largest viewable top-level window titled "Kivo".
    Window main_window() {
        Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr, best = 0;
        unsigned count = 0, best_area = 0;
        XQueryTree(display_, root, &root, &parent, &children, &count);
        for (unsigned i = 0; i < count; ++i) {
            char* name = nullptr;
            const bool kivo = XFetchName(display_, children[i], &name) && name && std::string(name) == "Kivo";
            if (name) XFree(name);
            XWindowAttributes a;
            if (!kivo || !XGetWindowAttributes(display_, children[i], &a) || a.map_state != IsViewable) continue;
            if (unsigned(a.width * a.height) > best_area && a.width > 200) best = children[i], best_area = unsigned(a.width * a.height);
        }
        if (children) XFree(children);
        return best;
    }

    unsigned long pixel(Point p) {
        XImage* image = XGetImage(display_, window_, p.x, p.y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return 0;
        const unsigned long value = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return value;
    }
    static bool red(unsigned long px) { return ((px >> 16) & 0xFF) > 180 && ((px >> 8) & 0xFF) < 120; }
    static bool picture_colored(unsigned long px) {
        return std::abs(int((px >> 16) & 0xFF) - kPictureColor[0]) < 4 &&
               std::abs(int((px >> 8) & 0xFF) - kPictureColor[1]) < 4 && std::abs(int(px & 0xFF) - kPictureColor[2]) < 4;
    }

    // The picture's corners on the screen, from a row and a column through the canvas.
    std::optional<std::pair<Point, Point>> find_picture() {
        const auto run = [&](bool across, int fixed, int length) -> std::optional<std::pair<int, int>> {
            XImage* image = across ? XGetImage(display_, window_, 0, fixed, unsigned(length), 1, AllPlanes, ZPixmap)
                                   : XGetImage(display_, window_, fixed, 0, 1, unsigned(length), AllPlanes, ZPixmap);
            if (!image) return std::nullopt;
            int first = -1, last = -1;
            for (int i = 0; i < length; ++i) {
                if (!picture_colored(across ? XGetPixel(image, i, 0) : XGetPixel(image, 0, i))) continue;
                if (first < 0) first = i;
                last = i;
            }
            XDestroyImage(image);
            if (first < 0 || last - first < 400) return std::nullopt;
            return std::pair(first, last + 1);
        };
        const auto row = run(true, kScreenH / 3, kScreenW);
        if (!row) return std::nullopt;
        const auto column = run(false, (row->first + row->second) / 2, kScreenH);
        if (!column) return std::nullopt;
        return std::pair(Point{row->first, column->first}, Point{row->second, column->second});
    }

    void move(Point p) {
        XTestFakeMotionEvent(display_, -1, p.x, p.y, CurrentTime);
        XFlush(display_);
    }
    void button(bool down) {
        XTestFakeButtonEvent(display_, 1, down, CurrentTime);
        XSync(display_, False);
    }

    // Notes each damage report (a painted frame) until `until`.
    void collect(Damage damage, std::vector<Clock::time_point>& paints, Clock::time_point until) {
        while (true) {
            while (XPending(display_)) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type != damage_event_ + XDamageNotify) continue;
                XDamageSubtract(display_, damage, None, None);
                const auto now = Clock::now();
                // One frame's picture may reach the server in several pieces.
                if (paints.empty() || now - paints.back() > 2ms) paints.push_back(now);
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (left <= 0ms) return;
            pollfd p{ConnectionNumber(display_), POLLIN, 0};
            ::poll(&p, 1, int(std::max<long>(left.count(), 1)));
        }
    }

    test_support::PrivateXvfb xvfb_;
    test_support::TempDir home_;
    test_support::ChildProcess kivo_;
    Display* display_ = nullptr;
    Window window_ = 0;
    int damage_event_ = 0;
    Point picture_min_, picture_max_;
};

// Each iteration is a new kivo: the arrow alone is dragged, 49 more marks are
// drawn, then the top and the bottom mark are dragged. Counters: the median
// gap of each drag, and the min and median over the iterations of the ratios
// to the drag of the arrow alone.
void BM_CanvasDrag4K(benchmark::State& state) {
    std::vector<double> alone, top, bottom, top_ratio, bottom_ratio;
    for (auto _ : state) {
        DragDesk desk;
        std::string error;
        if (!desk.start(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        // The first arrow (the bottom mark later), then it alone is dragged.
        if (!desk.arrow(desk.at(200, 1700), desk.at(700, 1950))) {
            state.SkipWithError("the first arrow did not show");
            return;
        }
        desk.key("V");
        const auto one = desk.drag_gaps(desk.at(450, 1825), 3s);
        desk.key("A");
        for (int i = 0; i < 49; ++i) {
            const float x = float(150 + (i % 10) * 360), y = float(150 + (i / 10) * 300);
            if (!desk.arrow(desk.at(x, y), desk.at(x + 250, y + 150))) {
                state.SkipWithError("an arrow did not show");
                return;
            }
        }
        desk.key("V");
        const auto last = desk.drag_gaps(desk.at(150 + 9 * 360 + 125, 150 + 4 * 300 + 75), 3s);
        const auto first = desk.drag_gaps(desk.at(450 + 40, 1825 + 20), 3s);
        if (one.size() < 5 || last.size() < 5 || first.size() < 5) {
            state.SkipWithError("too few paints during a drag");
            return;
        }
        alone.push_back(median(one));
        top.push_back(median(last));
        bottom.push_back(median(first));
        top_ratio.push_back(top.back() / alone.back());
        bottom_ratio.push_back(bottom.back() / alone.back());
        state.SetIterationTime(top.back() / 1000);
    }
    state.counters["alone_ms"] = median(alone);
    state.counters["top_ms"] = median(top);
    state.counters["bottom_ms"] = median(bottom);
    state.counters["top_ratio_min"] = *std::min_element(top_ratio.begin(), top_ratio.end());
    state.counters["top_ratio_median"] = median(top_ratio);
    state.counters["bottom_ratio_min"] = *std::min_element(bottom_ratio.begin(), bottom_ratio.end());
    state.counters["bottom_ratio_median"] = median(bottom_ratio);
}
BENCHMARK(BM_CanvasDrag4K)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace kivo
