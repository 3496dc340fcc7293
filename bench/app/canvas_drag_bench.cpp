// Dragging a mark on a 4K picture in the real program: the time between the
// frames the Release kivo paints while the pointer drags an arrow, on a
// picture with that arrow alone and on pictures with 49 more marks of every
// kind (text, stamps, steps, strokes, shapes), the arrow on top of them or
// under them; the three are captures in the library, opened in turn in the
// same window of the same run. The window keeps the size kivo gives it on a
// 3840 x 2160 private X server (a window filling that screen spends its
// frames sending 33 MB of pixels to the server, which hides the canvas's own
// cost); each paint shows as the server's damage report on kivo's window.

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/image.hpp"
#include "editor/editor_fixtures.hpp"
#include "editor/model/project.hpp"
#include "library/naming.hpp"
#include "test_support/private_display.hpp"
#include "test_support/process.hpp"
#include "test_support/temp_dir.hpp"
#include "test_support/x_windows.hpp"

#include "private_desk.hpp"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using test_support::wait_until;

constexpr int kScreenW = 3840, kScreenH = 2160;
constexpr std::uint32_t kPictureW = 3840, kPictureH = 2160;
using Color = std::array<int, 3>;

// The library's three captures: a flat picture each, told apart by colour.
struct Capture {
    const char* name;
    Color color;
    std::size_t marks;
    bool arrow_on_top;
};
constexpr Capture kAlone{"Kivo 2026-01-01 at 10.00.01.png", {60, 120, 200}, 1, true};
constexpr Capture kTop{"Kivo 2026-01-01 at 10.00.02.png", {60, 200, 120}, 50, true};
constexpr Capture kBottom{"Kivo 2026-01-01 at 10.00.03.png", {200, 120, 60}, 50, false};
// The arrow dragged, in picture pixels: from its tail to its head, and its middle.
constexpr float kArrowA[2] = {200, 1700}, kArrowB[2] = {700, 1950}, kArrowMid[2] = {450, 1825};

// The arrow, and 49 marks of mixed kinds over the picture, some turned.
std::vector<editor::Annotation> marks_of(const Capture& c) {
    using namespace editor::testing;
    using editor::model::Kind;
    using editor::model::P;
    std::vector<editor::Annotation> out;
    for (std::size_t i = 0; i + 1 < c.marks; ++i) {
        const float x = float(100 + (i % 10) * 360), y = float(100 + (i / 10) * 300);
        editor::Annotation a;
        switch (i % 9) {
            case 0: a = mark(Kind::Text{{x, y}, "Look here: the setting", 40, i % 2 == 0}); break;
            case 1: a = rect({x, y}, {x + 200, y + 150}); break;
            case 2: a = mark(Kind::Ellipse{{x, y}, {x + 200, y + 150}}); break;
            case 3: a = mark(Kind::Step{{x, y}, std::uint32_t(i), 30}); break;
            case 4: a = mark(Kind::Stamp{{x + 50, y + 50}, 80, editor::model::StampShape(i % 24)}); break;
            case 5: {
                std::vector<P> pts;
                for (int k = 0; k < 80; ++k) pts.push_back({x + float(k) * 3, y + 20 * std::sin(float(k) / 5)});
                a = mark(Kind::Pen{pts});
                break;
            }
            case 6: a = mark(Kind::Highlight{{{x, y}, {x + 300, y}}}); break;
            case 7: a = mark(Kind::Line{{x, y}, {x + 300, y + 200}}); break;
            default: a = arrow({x, y}, {x + 250, y + 120}, 6); break;
        }
        if (i % 5 == 1) a.rotation = 0.3f;
        out.push_back(std::move(a));
    }
    const auto dragged = arrow({kArrowA[0], kArrowA[1]}, {kArrowB[0], kArrowB[1]}, 10);
    out.insert(c.arrow_on_top ? out.end() : out.begin(), dragged);
    return out;
}

struct Point {
    int x = 0, y = 0;
};

using bench::kivo_binary;
using bench::median;
using bench::ms;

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
        for (const Capture& c : {kAlone, kTop, kBottom})
            if (!write_capture(c)) return fail(error, "could not write the library's captures");
        const fs::path home = home_.path();
        display_ = XOpenDisplay(xvfb_.display().c_str());
        if (!display_) return fail(error, "no connection to the private server");
        // A desktop with a tray: without one the "Set up Kivo" window covers the canvas.
        tray_ = test_support::ChildProcess::start({.argv = {"trayer", "--expand", "false"},
                                                   .environment = test_support::environment_with({"DISPLAY=" + xvfb_.display()})},
                                                  &error);
        if (tray_.pid() <= 0 || !bench::wait_for_tray(display_, Clock::now() + bench::kTimeout))
            return fail(error, "no tray host on the private server");
        test_support::SpawnOptions spawn;
        spawn.argv = {"dbus-run-session", "--", kivo_binary()};
        spawn.environment = test_support::environment_with(
            {"DISPLAY=" + xvfb_.display(), "HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
             "XDG_STATE_HOME=" + (home / ".local/state").string(), "XDG_DATA_HOME=" + (home / ".local/share").string(),
             "XDG_RUNTIME_DIR=" + (home / "runtime").string(), "NO_AT_BRIDGE=1"},
            {"DBUS_SESSION_BUS_ADDRESS"});
        kivo_ = test_support::ChildProcess::start(spawn, &error);
        if (kivo_.pid() <= 0) return false;
        test_support::ignore_errors(display_);  // a window may go while it is looked at
        int error_base = 0;
        if (!XDamageQueryExtension(display_, &damage_event_, &error_base)) return fail(error, "no DAMAGE extension");
        if (!wait_until([&] { return (window_ = main_window()) != 0; }, 60s)) return fail(error, "no Kivo window");
        return true;
    }

    // Opens the capture from the library strip (its tiles show no preview of
    // a picture this large in time, so each tile is tried) and waits until the
    // canvas shows it, holding still.
    bool open(const Capture& c) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display_, window_, &a)) return false;
        for (int tile = 0; tile < 3; ++tile) {
            // The strip's tiles: 154 points wide every 168, their middles 67 points above the window's bottom.
            move({94 + 168 * tile, a.height - 67});
            std::this_thread::sleep_for(50ms);
            button(true);
            std::this_thread::sleep_for(100ms);
            button(false);
            std::optional<std::pair<Point, Point>> last;
            int same = 0;
            const bool settled = wait_until(
                [&] {
                    const auto now = find_picture(c.color);
                    same = now && last && now->first.x == last->first.x && now->second.x == last->second.x &&
                                   now->first.y == last->first.y ? same + 1 : 0;
                    last = now;
                    return same >= 10;
                },
                tile == 2 ? 60s : 5s);
            if (!settled) continue;
            picture_min_ = last->first;
            picture_max_ = last->second;
            return true;
        }
        return shoot("not-shown");
    }

    // Keeps what the window shows as /tmp/kivo-canvas-drag-{name}.png for a look at a failure; false.
    bool shoot(const std::string& name) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display_, window_, &a)) return false;
        XImage* image = XGetImage(display_, window_, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
        if (!image) return false;
        const RgbaImage out = test_support::rgba_of(image);
        XDestroyImage(image);
        if (const auto png = encode_png(out, 1))
            std::ofstream("/tmp/kivo-canvas-drag-" + name + ".png", std::ios::binary)
                .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
        return false;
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
        // Back where it started, so that the mark is found there again.
        move(from);
        collect(damage, paints, Clock::now() + 100ms);
        button(false);
        collect(damage, paints, Clock::now() + 300ms);
        XDamageDestroy(display_, damage);
        XSync(display_, False);
        std::vector<double> gaps;
        for (std::size_t i = 4; i < paints.size(); ++i) gaps.push_back(ms(paints[i] - paints[i - 1]));
        // The paints of the way back and after the release are not part of the drag.
        if (gaps.size() > 4) gaps.resize(gaps.size() - 4);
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
    static bool colored(unsigned long px, const Color& c) {
        return std::abs(int((px >> 16) & 0xFF) - c[0]) < 4 && std::abs(int((px >> 8) & 0xFF) - c[1]) < 4 &&
               std::abs(int(px & 0xFF) - c[2]) < 4;
    }

    bool write_capture(const Capture& c) {
        const fs::path folder = home_.path() / "Pictures" / "Kivo";
        fs::create_directories(folder / ".kivo");
        RgbaImage flat = RgbaImage::filled(kPictureW, kPictureH);
        for (std::size_t i = 0; i < flat.pixels.size(); i += 4) {
            for (std::size_t k = 0; k < 3; ++k) flat.pixels[i + k] = std::uint8_t(c.color[k]);
            flat.pixels[i + 3] = 255;
        }
        const auto png = encode_png(flat, 1);
        if (!png) return false;
        const fs::path picture = folder / c.name;
        const auto companions = library::companion_paths(picture);
        for (const fs::path& path : {picture, companions.original})
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
        editor::model::Project project;
        project.annotations = marks_of(c);
        std::string json;
        if (!project.serialize_compact(json)) return false;
        std::ofstream(companions.project) << json;
        return true;
    }

    // The picture's corners on the screen, from a row and a column through the canvas.
    std::optional<std::pair<Point, Point>> find_picture(const Color& color) {
        const auto run = [&](bool across, int fixed, int length) -> std::optional<std::pair<int, int>> {
            XImage* image = across ? XGetImage(display_, window_, 0, fixed, unsigned(length), 1, AllPlanes, ZPixmap)
                                   : XGetImage(display_, window_, fixed, 0, 1, unsigned(length), AllPlanes, ZPixmap);
            if (!image) return std::nullopt;
            int first = -1, last = -1;
            for (int i = 0; i < length; ++i) {
                if (!colored(across ? XGetPixel(image, i, 0) : XGetPixel(image, 0, i), color)) continue;
                if (first < 0) first = i;
                last = i;
            }
            XDestroyImage(image);
            if (first < 0 || last - first < 200) return std::nullopt;
            return std::pair(first, last + 1);
        };
        XWindowAttributes a;
        if (!XGetWindowAttributes(display_, window_, &a)) return std::nullopt;
        const auto row = run(true, a.height / 3, a.width);
        if (!row) return std::nullopt;
        const auto column = run(false, (row->first + row->second) / 2, a.height);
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
    test_support::ChildProcess tray_, kivo_;
    Display* display_ = nullptr;
    Window window_ = 0;
    int damage_event_ = 0;
    Point picture_min_, picture_max_;
};

// Each iteration is a new kivo: the capture with the arrow alone is opened
// and the arrow dragged, then the capture with the arrow on top of 49 marks,
// then the one with the arrow under them. Counters: the median gap of each
// drag, and the min and median over the iterations of the ratios to the drag
// of the arrow alone.
void BM_CanvasDrag4K(benchmark::State& state) {
    std::vector<double> alone, top, bottom, top_ratio, bottom_ratio;
    for (auto _ : state) {
        DragDesk desk;
        std::string error;
        if (!desk.start(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        std::vector<double> medians;
        for (const Capture& c : {kAlone, kTop, kBottom}) {
            if (!desk.open(c)) {
                state.SkipWithError((std::string("the capture did not open: ") + c.name).c_str());
                return;
            }
            desk.key("V");
            const auto gaps = desk.drag_gaps(desk.at(kArrowMid[0], kArrowMid[1]), 3s);
            if (gaps.size() < 5) {
                state.SkipWithError("too few paints during a drag");
                return;
            }
            medians.push_back(median(gaps));
        }
        alone.push_back(medians[0]);
        top.push_back(medians[1]);
        bottom.push_back(medians[2]);
        top_ratio.push_back(medians[1] / medians[0]);
        bottom_ratio.push_back(medians[2] / medians[0]);
        state.SetIterationTime(medians[1] / 1000);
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
