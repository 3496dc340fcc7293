// The longest time the real Release `kivo` leaves its windows unpainted while
// it does something heavy at 4K, on a private 3840 x 2160 X server: saving a
// full-screen capture, opening a picture file handed to it (as "Open with"
// does), opening a 100-step guide file of 4K pictures the same way, Resize
// to 150 %, a Blur change, a zoom step of the interface, the first
// capture after start, opening a guide of 100,000 steps from the library,
// library pictures with heavy marks opened from their tiles, and a 300 MB
// paste from another program that is refused (each with the process's peak
// memory beside the gap).
//
// Paints are seen from outside: each buffer swap draws into the window, which
// the X server's DAMAGE extension reports. Meanwhile the pointer moves over
// the window every few milliseconds, so a window whose UI thread runs paints
// a frame for each move that changes what it shows (a window puts on the
// screen only what changed: where nothing else moves, the pointer crosses a
// control's edge), and a frozen UI thread shows as a gap between two paints.
// Each round also takes the idle window's longest gap under the same motion,
// in the same run, as the reference.
//
// The desk runs openbox, as a user's desktop runs a window manager: it frames
// the main window each time it is shown again (after a capture) and takes it
// back out of the frame when it is hidden. KIVO_BENCH_BARE=1 runs the benches
// on the bare X server instead; "managed" says which one a run had.

#include <benchmark/benchmark.h>

#include <X11/extensions/Xdamage.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>

#include "core/image.hpp"
#include "guide/editable_copy.hpp"
#include "editor/editor.hpp"
#include "editor/long_stroke.hpp"
#include "editor/save.hpp"
#include "guide_files.hpp"
#include "managed_desk.hpp"
#include "private_desk.hpp"
#include "stripes_4k.hpp"

namespace {

using namespace kivo::bench;

constexpr const char* kScreen4K = "3840x2160x24";
constexpr auto kHideGrace = 450ms;  // the main window's time to vanish before a grab
constexpr unsigned long kWallpaper = 0x2B4A6F;  // a plain desktop colour
// The top bar's Settings button in the main window (1360 x 840 points).
constexpr std::pair<int, int> kSettingsButton{1313, 40};

bool bare_server_asked() {
    const char* bare = std::getenv("KIVO_BENCH_BARE");
    return bare && *bare && std::string_view(bare) != "0";
}

// A 4K desk with a painted desktop, managed by openbox unless a bare server
// was asked for.
struct GapDesk : ManagedDesk {
    GapDesk() : ManagedDesk(kScreen4K, !bare_server_asked()) { paint_root(kWallpaper); }
};

// A window closed while watched leaves its damage object behind: the server's
// refusals of it (and of a closed window's name) are expected.
int ignore_vanished(Display*, XErrorEvent*) { return 0; }

// Every paint of the windows whose title starts with "Kivo", on a connection
// of its own: each DamageNotify is one paint, taken again at once.
class PaintWatch {
public:
    explicit PaintWatch(const std::string& display_name) : display_(XOpenDisplay(display_name.c_str())) {
        int error_base = 0;
        if (!display_ || !XDamageQueryExtension(display_, &damage_event_, &error_base)) return;
        XSetErrorHandler(ignore_vanished);
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        follow_tree(DefaultRootWindow(display_), kFrameDepth);
        XSync(display_, False);
        ok_ = true;
    }
    ~PaintWatch() {
        if (display_) XCloseDisplay(display_);
    }
    PaintWatch(const PaintWatch&) = delete;
    PaintWatch& operator=(const PaintWatch&) = delete;

    bool ok() const { return ok_; }

    // Takes the events that arrived until `until`; the paints seen are kept.
    void watch_until(Clock::time_point until) {
        for (;;) {
            while (XPending(display_)) take(next_event());
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (left <= 0ms) return;
            pollfd p{ConnectionNumber(display_), POLLIN, 0};
            ::poll(&p, 1, int(left.count()) + 1);
        }
    }

    // The longest stretch in [from, to] with no paint (both ends count as
    // edges: a window that stopped painting before `to` shows it); of
    // `window`'s paints alone when one is given.
    double longest_gap_ms(Clock::time_point from, Clock::time_point to, Window window = 0) const {
        Clock::time_point last = from;
        Clock::duration longest{};
        for (const Paint& paint : paints_) {
            if (paint.at <= from || paint.at > to || (window && paint.window != window)) continue;
            longest = std::max(longest, paint.at - last);
            last = paint.at;
        }
        return ms(std::max(longest, to - last));
    }

    // From `from` to the first paint after it (to `to` when there is none);
    // `window`'s first when one is given.
    double first_paint_ms(Clock::time_point from, Clock::time_point to, Window window = 0) const {
        for (const Paint& paint : paints_)
            if (paint.at > from && paint.at <= to && (!window || paint.window == window)) return ms(paint.at - from);
        return ms(to - from);
    }

    // Whether a window other than `window` painted after `from`.
    bool other_painted(Clock::time_point from, Window window) const {
        return std::ranges::any_of(paints_, [&](const Paint& p) { return p.at > from && p.window != window; });
    }

    std::size_t paints_between(Clock::time_point from, Clock::time_point to) const {
        return std::size_t(std::count_if(paints_.begin(), paints_.end(),
                                         [&](const Paint& p) { return p.at > from && p.at <= to; }));
    }

    void forget() { paints_.clear(); }

private:
    XEvent next_event() {
        XEvent event;
        XNextEvent(display_, &event);
        return event;
    }

    void take(const XEvent& event) {
        if (event.type == damage_event_ + XDamageNotify) {
            const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
            paints_.push_back({Clock::now(), damage.drawable});
            XDamageSubtract(display_, damage.damage, None, None);
            return;
        }
        // A window manager maps a window inside a frame of its own: the root
        // sees the window move into the frame, and the frame mapped.
        if (event.type == MapNotify) follow_tree(event.xmap.window, kFrameDepth - 1);
        if (event.type == ReparentNotify) follow(event.xreparent.window);
    }

    // A window manager's frame holds its window a level or two down.
    static constexpr int kFrameDepth = 3;

    void follow_tree(Window window, int depth) {
        if (window != DefaultRootWindow(display_)) follow(window);
        if (depth <= 0) return;
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display_, window, &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count; ++i) follow_tree(children[i], depth - 1);
            if (children) XFree(children);
        }
    }

    // Windows of Kivo are watched from their first map on.
    void follow(Window window) {
        if (damages_.contains(window)) return;
        char* name = nullptr;
        const bool kivo = XFetchName(display_, window, &name) && name && std::string_view(name).starts_with("Kivo");
        if (name) XFree(name);
        if (kivo) damages_[window] = XDamageCreate(display_, window, XDamageReportNonEmpty);
    }

    Display* display_ = nullptr;
    int damage_event_ = 0;
    bool ok_ = false;
    std::map<Window, Damage> damages_;
    struct Paint {
        Clock::time_point at;
        Window window;
    };
    std::vector<Paint> paints_;
};

// Moves the pointer back and forth by a few pixels around a point every
// 4 ms, on a connection of its own, while it lives; or, after swing(), from
// one point to another and back.
class PointerWiggle {
public:
    PointerWiggle(const std::string& display_name, int x, int y) : x_(x), y_(y), to_x_(x), to_y_(y) {
        thread_ = std::thread([this, display_name] {
            Display* own = XOpenDisplay(display_name.c_str());
            if (!own) return;
            for (int i = 0; !stop_; ++i) {
                if (swinging_)
                    XTestFakeMotionEvent(own, -1, i % 2 ? to_x_ : x_, i % 2 ? to_y_ : y_, CurrentTime);
                else
                    XTestFakeMotionEvent(own, -1, x_ + (i % 2 ? 6 : -6), y_ + (i % 4 < 2 ? 3 : -3), CurrentTime);
                XFlush(own);
                std::this_thread::sleep_for(4ms);
            }
            XCloseDisplay(own);
        });
    }
    ~PointerWiggle() {
        stop_ = true;
        thread_.join();
    }
    void move_to(int x, int y) {
        swinging_ = false;
        x_ = x;
        y_ = y;
    }
    // Between a point over a control and one off it: every move changes
    // what the window shows, so a window whose UI thread runs paints a
    // frame for each (one that changes nothing is not drawn at all).
    void swing(std::pair<int, int> from, std::pair<int, int> to) {
        x_ = from.first;
        y_ = from.second;
        to_x_ = to.first;
        to_y_ = to.second;
        swinging_ = true;
    }

private:
    std::atomic<int> x_, y_, to_x_, to_y_;
    std::atomic<bool> swinging_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Lets go of `keys`, in order, 150 ms from now on a connection of its own, as
// a hand would; the caller goes on at once.
void let_go_later(std::string display_name, std::vector<KeySym> keys) {
    std::thread([display_name = std::move(display_name), keys = std::move(keys)] {
        std::this_thread::sleep_for(150ms);
        Display* own = XOpenDisplay(display_name.c_str());
        if (!own) return;
        for (KeySym key : keys) XTestFakeKeyEvent(own, XKeysymToKeycode(own, key), False, CurrentTime);
        XSync(own, False);
        XCloseDisplay(own);
    }).detach();
}

// Presses Ctrl+Alt+`key` on the desk's connection and lets it go 150 ms later.
void press_shortcut(Desk& desk, const std::string& key) {
    desk.press(key, true);
    let_go_later(desk.display_name(), {XStringToKeysym(key.c_str()), XK_Alt_L, XK_Control_L});
}

// Presses (or lets go of) the first pointer button on a connection of its own.
void pointer_button(const std::string& display_name, bool down) {
    Display* own = XOpenDisplay(display_name.c_str());
    if (!own) return;
    XTestFakeButtonEvent(own, 1, down ? True : False, CurrentTime);
    XSync(own, False);
    XCloseDisplay(own);
}

// Ctrl+`keysym` pressed (or let go) on a connection of its own.
void ctrl_chord(const std::string& display_name, KeySym keysym, bool down) {
    Display* own = XOpenDisplay(display_name.c_str());
    if (!own) return;
    const KeyCode ctrl = XKeysymToKeycode(own, XK_Control_L), key = XKeysymToKeycode(own, keysym);
    if (down) XTestFakeKeyEvent(own, ctrl, True, CurrentTime);
    XTestFakeKeyEvent(own, key, down ? True : False, CurrentTime);
    if (!down) XTestFakeKeyEvent(own, ctrl, False, CurrentTime);
    XSync(own, False);
    XCloseDisplay(own);
}

// A window's top-left corner in root coordinates.
std::pair<int, int> origin_of(Display* display, Window window) {
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return {x, y};
}

// A window's centre in root coordinates.
std::pair<int, int> centre_of(Display* display, Window window) {
    XWindowAttributes a{};
    XGetWindowAttributes(display, window, &a);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), a.width / 2, a.height / 2, &x, &y, &child);
    return {x, y};
}

// The 4K stripes picture written as a PNG to `path`.
bool write_picture_4k(const fs::path& path) {
    auto bytes = kivo::encode_png(stripes_4k());
    if (!bytes) return false;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
    return fs::file_size(path) == bytes->size();
}

// A running kivo on the 4K desk with its main window painted, the pointer
// moving over it and its paints watched.
struct RunningKivo {
    ManagedDesk& desk;
    Child child;
    Window main = 0;
    std::optional<PaintWatch> watch;
    std::optional<PointerWiggle> wiggle;
    std::size_t idle_paints = 0;

    // `settle_for`: how long it runs idle before it is handed over.
    RunningKivo(ManagedDesk& d, Clock::duration settle_for) : desk(d) {
        if (!desk.start(kivo_binary(), "Kivo", child)) return;
        watch.emplace(desk.display_name());
        if (!watch->ok()) return;
        main = find_main();
        const auto [x, y] = centre_of(desk.display(), main);
        wiggle.emplace(desk.display_name(), x, y);
        swing_at_settings();
        settle(settle_for);
    }
    ~RunningKivo() {
        wiggle.reset();
        child.stop();
    }

    bool ready() const { return main != 0 && wiggle.has_value(); }

    Window find_main() {
        const auto found = desk.wait_for_window("Kivo", [](const Placed& p) { return p.width > 200; }, 0s);
        return found ? found->id : 0;
    }

    // Points of the editor's layout in the main window (1360 x 840 points).
    std::pair<int, int> at(int x, int y) const {
        const auto [left, top] = origin_of(desk.display(), main);
        return {left + x, top + y};
    }
    // The pointer swings on and off the top bar's Settings button, which
    // every screen shows at the right end of the top bar: each move changes
    // its hover look, so a window whose UI thread runs paints at each move.
    // Where the pointer rests, or moves over nothing that changes, a window
    // paints nothing at all (only what changed goes to the screen).
    void swing_at_settings() {
        if (main) wiggle->swing(at(kSettingsButton.first, kSettingsButton.second),
                                at(kSettingsButton.first - 60, kSettingsButton.second));
    }
    // The pointer rests over the point, so the control there shows its hover look.
    void hover(std::pair<int, int> point) {
        wiggle->move_to(point.first, point.second);
        settle(300ms);
    }
    // A click where the pointer is, held for a few frames; when it was let go.
    Clock::time_point press_and_release() {
        pointer_button(desk.display_name(), true);
        watch->watch_until(Clock::now() + 150ms);
        pointer_button(desk.display_name(), false);
        return Clock::now();
    }
    void click(std::pair<int, int> point) {
        hover(point);
        press_and_release();
    }
    // Ctrl+`keysym`, held for a few frames. The paints meanwhile are taken as
    // they come: the server reports a window's paints once until the report
    // is taken, so a hold that took none would read as one gap.
    void ctrl_key(KeySym keysym) {
        ctrl_chord(desk.display_name(), keysym, true);
        watch->watch_until(Clock::now() + 150ms);
        ctrl_chord(desk.display_name(), keysym, false);
    }
    void undo() { ctrl_key(XK_z); }

    void settle(Clock::duration d) {
        watch->watch_until(Clock::now() + d);
        watch->forget();
    }

    // The longest gap of the idle window over `span`.
    double idle_gap(Clock::duration span) {
        const auto from = Clock::now();
        watch->watch_until(from + span);
        const double gap = watch->longest_gap_ms(from, from + span);
        idle_paints = watch->paints_between(from, from + span);
        watch->forget();
        return gap;
    }

    // The longest gap over [from, from + span], for paints taken until then;
    // `shown_ms` gets the part of it up to the first paint.
    double gap_after(Clock::time_point from, Clock::duration span, double* shown_ms = nullptr) {
        watch->watch_until(from + span);
        const double gap = watch->longest_gap_ms(from, from + span);
        if (shown_ms) *shown_ms = watch->first_paint_ms(from, from + span);
        watch->forget();
        return gap;
    }
};

struct Gaps {
    std::vector<double> scenario, idle, shown;

    void report(benchmark::State& state) const {
        if (scenario.empty()) return;
        state.counters["gap_min_ms"] = *std::min_element(scenario.begin(), scenario.end());
        state.counters["gap_median_ms"] = median(scenario);
        state.counters["gap_max_ms"] = *std::max_element(scenario.begin(), scenario.end());
        state.counters["idle_min_ms"] = *std::min_element(idle.begin(), idle.end());
        state.counters["idle_median_ms"] = median(idle);
        state.counters["load_1m"] = load_average();
        state.counters["managed"] = bare_server_asked() ? 0 : 1;
    }
};

constexpr auto kWatchSpan = 2500ms;

// Runs `round` (which returns its gap, or none on failure) once per
// iteration on one kivo, each after an idle reference.
void run_rounds(benchmark::State& state, const std::function<std::optional<double>(RunningKivo&)>& warm_up,
                const std::function<std::optional<double>(RunningKivo&)>& round) {
    GapDesk desk;
    if (!desk.ready_as_asked()) {
        state.SkipWithError("no private X server, session bus or tray");
        return;
    }
    RunningKivo kivo(desk, 1s);
    if (!kivo.ready()) {
        state.SkipWithError("Kivo showed no painted window in time, or the server has no DAMAGE");
        return;
    }
    if (warm_up && !warm_up(kivo)) {
        state.SkipWithError("the warm-up round failed");
        return;
    }
    Gaps gaps;
    for (auto _ : state) {
        gaps.idle.push_back(kivo.idle_gap(1s));
        const auto gap = round(kivo);
        if (!gap) {
            state.SkipWithError("a round failed");
            return;
        }
        gaps.scenario.push_back(*gap);
        state.counters["idle_paints_per_s"] = double(kivo.idle_paints);
        state.SetIterationTime(*gap / 1000);
    }
    gaps.report(state);
}

// (a) Ctrl+Alt+F: the window hides, the screen is grabbed after the grace
// time, the capture is stored and opened in the editor. The gap runs from
// the grab's due time: until the window is back and painting, then between
// its paints while the picture is saved.
std::optional<double> full_screen_capture(RunningKivo& kivo) {
    kivo.settle(100ms);
    const auto pressed = Clock::now();
    press_shortcut(kivo.desk, "f");
    return kivo.gap_after(pressed + kHideGrace, kWatchSpan);
}

void BM_GapSavingCapture4K(benchmark::State& state) {
    // The first capture of a run has costs of its own (measured below).
    run_rounds(state, full_screen_capture, full_screen_capture);
}
BENCHMARK(BM_GapSavingCapture4K)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A 4K picture opened in the editor by a second launch, for the edits below.
std::optional<double> open_picture_for_editing(RunningKivo& kivo, const fs::path& picture) {
    Child second = Child::spawn({kivo_binary().string(), picture.string()}, kivo.desk.program_env());
    if (second.pid <= 0) return std::nullopt;
    kivo.settle(4s);
    second.stop();
    return 0.0;
}

// Points of the editor's layout used below, in the main window.
constexpr std::pair<int, int> kResizeButton{1079, 38}, kResize150{1091, 210}, kBlurTool{1306, 251};
constexpr std::pair<int, int> kDragFrom{300, 250}, kDragTo{700, 450};

// A 4K file the rounds hand over, written once per run and removed at its end.
struct WrittenFile {
    fs::path path;
    bool ok;
    WrittenFile(const std::string& extension, bool (*write)(const fs::path&))
        : path(fs::temp_directory_path() / ("kivo-gap-4k-" + std::to_string(::getpid()) + extension)),
          ok(write(path)) {}
    ~WrittenFile() {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
    std::optional<fs::path> written() const { return ok ? std::optional(path) : std::nullopt; }
};

std::optional<fs::path> picture_file() {
    static const WrittenFile file(".png", write_picture_4k);
    return file.written();
}

// (b) A 4K PNG handed to the running kivo by a second launch with its path,
// as a file manager's "Open with" does: read, decoded, stored as a new
// capture and opened.
void BM_GapOpeningPicture4K(benchmark::State& state) {
    const auto picture = picture_file();
    if (!picture) {
        state.SkipWithError("could not write the 4K picture");
        return;
    }
    const auto open = [&](RunningKivo& kivo) -> std::optional<double> {
        kivo.settle(100ms);
        const auto from = Clock::now();
        Child second = Child::spawn({kivo_binary().string(), picture->string()}, kivo.desk.program_env());
        if (second.pid <= 0) return std::nullopt;
        const double gap = kivo.gap_after(from, kWatchSpan);
        second.stop();
        return gap;
    };
    run_rounds(state, open, open);
}
BENCHMARK(BM_GapOpeningPicture4K)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A guide file of 100 steps, each a 4K picture: the stripes with a block
// that moves from step to step, as a recorded guide's pictures differ.
bool write_guide_4k(const fs::path& path) {
    return write_guide(path, "A hundred 4K steps", 100, stripes_4k(), [](kivo::RgbaImage& picture, std::uint32_t i) {
        const std::uint32_t x0 = (i * 331) % (picture.width - 240), y0 = (i * 197) % (picture.height - 160);
        for (std::uint32_t y = y0; y < y0 + 160; ++y)
            for (std::uint32_t x = x0; x < x0 + 240; ++x) picture.at(x, y)[2] = std::uint8_t(40 + i);
    });
}

std::optional<fs::path> guide_file_4k() {
    static const WrittenFile file(".kivoguide", write_guide_4k);
    return file.written();
}

// Guide pages written in the capture folder.
std::size_t written_pages(const fs::path& folder) {
    std::size_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        n += e.path().extension() == ".html" && e.is_regular_file() && e.file_size() > 0;
    return n;
}

constexpr auto kLongestGuideOpening = 180s;
constexpr auto kAfterGuideOpened = 1500ms;

// (f) The 100-step 4K guide file handed to the running kivo by a second
// launch: read, saved into the library step by step on its worker, then
// opened. The gap runs from the hand-over until the guide has been open for
// a moment after its page was written; "opening_s" is how long that took.
void BM_GapOpeningGuide4K(benchmark::State& state) {
    const auto file = guide_file_4k();
    if (!file) {
        state.SkipWithError("could not write the 4K guide file");
        return;
    }
    std::vector<double> opening_s;
    const auto open = [&](RunningKivo& kivo) -> std::optional<double> {
        kivo.settle(100ms);
        const fs::path folder = kivo.desk.home() / "Pictures" / "Kivo";
        const std::size_t before = written_pages(folder);
        const auto from = Clock::now();
        Child second = Child::spawn({kivo_binary().string(), file->string()}, kivo.desk.program_env());
        if (second.pid <= 0) return std::nullopt;
        while (written_pages(folder) == before) {
            if (Clock::now() - from > kLongestGuideOpening) return std::nullopt;
            kivo.watch->watch_until(Clock::now() + 100ms);
        }
        opening_s.push_back(std::chrono::duration<double>(Clock::now() - from).count());
        const auto to = Clock::now() + kAfterGuideOpened;
        kivo.watch->watch_until(to);
        const double gap = kivo.watch->longest_gap_ms(from, to);
        kivo.watch->forget();
        second.stop();
        return gap;
    };
    run_rounds(state, nullptr, open);
    if (!opening_s.empty()) state.counters["opening_median_s"] = median(opening_s);
}
BENCHMARK(BM_GapOpeningGuide4K)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// (c) Resize to 150 % of the 4K picture from the toolbar's Resize menu, from
// the release of the click on "150 %"; undone after each round.
void BM_GapResize150Percent4K(benchmark::State& state) {
    const auto picture = picture_file();
    if (!picture) {
        state.SkipWithError("could not write the 4K picture");
        return;
    }
    const auto open = [&](RunningKivo& kivo) { return open_picture_for_editing(kivo, *picture); };
    run_rounds(state, open, [](RunningKivo& kivo) -> std::optional<double> {
        kivo.click(kivo.at(kResizeButton.first, kResizeButton.second));
        kivo.hover(kivo.at(kResize150.first, kResize150.second));
        // A menu item acts on the release, and looks the same while held.
        const auto from = kivo.press_and_release();
        kivo.swing_at_settings();
        const double gap = kivo.gap_after(from, 3s);
        kivo.undo();
        kivo.settle(2s);
        return gap;
    });
}
BENCHMARK(BM_GapResize150Percent4K)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// (d) A Blur mark dragged over the 4K picture, from the press through the
// drag (the pointer's steps are the paints asked for) to the mark's effect
// built after the release; undone after each round.
void BM_GapBlurChange4K(benchmark::State& state) {
    const auto picture = picture_file();
    if (!picture) {
        state.SkipWithError("could not write the 4K picture");
        return;
    }
    const auto open_with_blur = [&](RunningKivo& kivo) -> std::optional<double> {
        if (!open_picture_for_editing(kivo, *picture)) return std::nullopt;
        kivo.click(kivo.at(kBlurTool.first, kBlurTool.second));
        kivo.swing_at_settings();
        return 0.0;
    };
    run_rounds(state, open_with_blur, [](RunningKivo& kivo) -> std::optional<double> {
        const auto [x0, y0] = kivo.at(kDragFrom.first, kDragFrom.second);
        const auto [x1, y1] = kivo.at(kDragTo.first, kDragTo.second);
        kivo.hover({x0, y0});
        const auto from = Clock::now();
        pointer_button(kivo.desk.display_name(), true);
        for (int step = 1; step <= 20; ++step) {
            kivo.wiggle->move_to(x0 + (x1 - x0) * step / 20, y0 + (y1 - y0) * step / 20);
            kivo.watch->watch_until(Clock::now() + 20ms);
        }
        pointer_button(kivo.desk.display_name(), false);
        kivo.swing_at_settings();
        const double gap = kivo.gap_after(from, 3s);
        kivo.undo();
        kivo.settle(2s);
        return gap;
    });
}
BENCHMARK(BM_GapBlurChange4K)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// (f) A zoom step of the interface (Ctrl+=, then Ctrl+- in the next round,
// so that every round changes the zoom): every font is built again at the
// new size, which must not hold the window's frames. From the press. The
// pointer swings between the home screen's middle mode card and the empty
// band above the cards, both where they are at either zoom of the rounds,
// so that the idle window paints at each move.
void BM_GapZoomStep4K(benchmark::State& state) {
    bool in = true;
    const auto swing = [](RunningKivo& kivo) -> std::optional<double> {
        kivo.wiggle->swing(kivo.at(680, 395), kivo.at(680, 150));
        kivo.settle(300ms);
        return 0.0;
    };
    run_rounds(state, swing, [&](RunningKivo& kivo) -> std::optional<double> {
        kivo.settle(100ms);
        const auto from = Clock::now();
        kivo.ctrl_key(in ? XK_equal : XK_minus);
        in = !in;
        return kivo.gap_after(from, kWatchSpan);
    });
}
BENCHMARK(BM_GapZoomStep4K)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

// The machine's load average over the last minute.
double load_average() {
    double one = 0;
    std::ifstream("/proc/loadavg") >> one;
    return one;
}

constexpr auto kLongestSettling = 10s;

// Until Kivo has made its first overlay ahead of any capture (its window,
// unmapped), at most kLongestSettling (a Kivo that makes none waits that
// long), and a moment more for the server to read the window's buffer
// through; how long it took.
Clock::duration settle_after_start(RunningKivo& kivo) {
    const auto from = Clock::now();
    while (!kivo.desk.has_window("Kivo overlay 1") && Clock::now() - from < kLongestSettling)
        kivo.watch->watch_until(Clock::now() + 50ms);
    kivo.settle(500ms);
    return Clock::now() - from;
}

// (e) The first capture after start (Ctrl+Alt+C on a kivo whose first frame
// is on screen), from the grab's due time to the overlay's paints as the
// pointer moves over it; then a later capture of the same kivo beside it.
// The overlay covers the whole 4K screen, so each of its frames costs far
// more than one of the main window: "shown" is the part of the gap up to the
// overlay's first paint (the grab and the overlay's start), the rest is the
// overlay's own frame time. Argument 0: pressed as soon as the window is
// painted; 1: once Kivo has settled after its start, as a user's first
// shortcut comes ("settling_ms": how long that took).
void BM_GapFirstCapture(benchmark::State& state) {
    GapDesk desk;
    if (!desk.ready_as_asked()) {
        state.SkipWithError("no private X server, session bus or tray");
        return;
    }
    (void)desk.first_frame(kivo_binary(), "Kivo");  // the caches of the file system and shader compiler
    const bool settled = state.range(0) == 1;
    const double load = load_average();
    Gaps first, later;
    std::vector<double> settling;
    for (auto _ : state) {
        // Pressed as soon as the window is painted and the pointer moves over it.
        RunningKivo kivo(desk, 0ms);
        if (!kivo.ready()) {
            state.SkipWithError("Kivo showed no painted window in time");
            return;
        }
        if (settled) settling.push_back(ms(settle_after_start(kivo)));
        const auto capture = [&](Gaps& into) {
            const auto pressed = Clock::now();
            press_shortcut(desk, "c");
            double shown = 0;
            into.scenario.push_back(kivo.gap_after(pressed + kHideGrace, 1500ms, &shown));
            into.shown.push_back(shown);
            desk.escape_back_to("Kivo");
            kivo.settle(500ms);
            into.idle.push_back(kivo.idle_gap(1s));
        };
        capture(first);
        capture(later);
        state.SetIterationTime(first.scenario.back() / 1000);
    }
    first.report(state);
    state.counters["later_gap_min_ms"] = *std::min_element(later.scenario.begin(), later.scenario.end());
    state.counters["later_gap_median_ms"] = median(later.scenario);
    state.counters["shown_min_ms"] = *std::min_element(first.shown.begin(), first.shown.end());
    state.counters["shown_median_ms"] = median(first.shown);
    state.counters["later_shown_min_ms"] = *std::min_element(later.shown.begin(), later.shown.end());
    state.counters["later_shown_median_ms"] = median(later.shown);
    if (!settling.empty()) state.counters["settling_median_ms"] = median(settling);
    state.counters["load"] = load;
}
BENCHMARK(BM_GapFirstCapture)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A key pressed and let go on a connection of its own.
void tap_key(const std::string& display_name, KeySym keysym) {
    Display* own = XOpenDisplay(display_name.c_str());
    if (!own) return;
    const KeyCode key = XKeysymToKeycode(own, keysym);
    XTestFakeKeyEvent(own, key, True, CurrentTime);
    XTestFakeKeyEvent(own, key, False, CurrentTime);
    XSync(own, False);
    XCloseDisplay(own);
}

// (e') The first capture's overlay -> editor step: on a kivo whose first
// frame is on screen, Ctrl+Alt+C brings up the overlay; once it paints,
// Enter takes the whole screen, which is saved and opened in the editor of
// the main window. The gap runs from Enter over the main window's paints:
// until it is back and painting, then between its paints; "shown" is the
// part up to its first paint.
void BM_GapOverlayToEditor(benchmark::State& state) {
    GapDesk desk;
    if (!desk.ready_as_asked()) {
        state.SkipWithError("no private X server, session bus or tray");
        return;
    }
    (void)desk.first_frame(kivo_binary(), "Kivo");  // the caches of the file system and shader compiler
    Gaps gaps;
    for (auto _ : state) {
        RunningKivo kivo(desk, 0ms);
        if (!kivo.ready()) {
            state.SkipWithError("Kivo showed no painted window in time");
            return;
        }
        gaps.idle.push_back(kivo.idle_gap(1s));
        const auto pressed = Clock::now();
        press_shortcut(desk, "c");
        while (!kivo.watch->other_painted(pressed, kivo.main)) {
            if (Clock::now() - pressed > 20s) {
                state.SkipWithError("the overlay did not show");
                return;
            }
            kivo.watch->watch_until(Clock::now() + 20ms);
        }
        kivo.settle(300ms);
        const auto from = Clock::now();
        tap_key(desk.display_name(), XK_Return);
        const auto to = from + kWatchSpan;
        kivo.watch->watch_until(to);
        gaps.scenario.push_back(kivo.watch->longest_gap_ms(from, to, kivo.main));
        gaps.shown.push_back(kivo.watch->first_paint_ms(from, to, kivo.main));
        kivo.watch->forget();
        state.SetIterationTime(gaps.scenario.back() / 1000);
    }
    gaps.report(state);
    state.counters["shown_min_ms"] = *std::min_element(gaps.shown.begin(), gaps.shown.end());
    state.counters["shown_median_ms"] = median(gaps.shown);
}
BENCHMARK(BM_GapOverlayToEditor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// (g) A guide of 100,000 steps in the library (its editable copy, 100
// full-HD pictures that the steps take in turn), opened by a click on its
// tile: read from the copy and shown in the guide editor. The gap runs from
// the click's release until the guide has been open for a moment; "opening_s" is how
// long until its step picture showed; "peak_MB" the process's peak resident
// memory (VmHWM) by then, "peak_before_MB" before the click; "load" the
// machine's load average over the last minute.
constexpr std::size_t kLongGuideSteps = 100'000;

bool write_long_guide(const fs::path& save_dir) {
    namespace guide = kivo::guide;
    std::vector<guide::ShotRef> shots;
    for (std::uint32_t i = 0; i < 100; ++i) {
        kivo::RgbaImage picture = kivo::RgbaImage::filled(1920, 1080, 0xff2020e0u);
        const std::uint32_t x0 = (i * 331) % 1600, y0 = (i * 197) % 900;
        for (std::uint32_t y = y0; y < y0 + 120; ++y)
            for (std::uint32_t x = x0; x < x0 + 240; ++x) picture.at(x, y)[1] = std::uint8_t(40 + i);
        auto shot = guide::Shot::encode(picture);
        if (!shot) return false;
        shots.push_back(*shot);
    }
    static const char* const titles[] = {"Click here", "Open the File menu",
                                         "Choose \u201cExport as PDF\u201d from the list of formats the dialog offers",
                                         "Press Save", "Type \u201cquarterly report\u201d and press Enter"};
    guide::GuideDoc doc;
    doc.title = "A hundred thousand steps";
    doc.steps.reserve(kLongGuideSteps);
    for (std::size_t i = 0; i < kLongGuideSteps; ++i) {
        guide::GuideStep step;
        step.title = titles[i % std::size(titles)];
        step.shot = shots[i % shots.size()];
        step.marker = guide::Marker{0.2f + float(i % 7) / 10, 0.15f + float(i % 5) / 7};
        doc.steps.push_back(std::move(step));
    }
    const fs::path page = save_dir / "Kivo 2025-01-01 at 10.00.00.html";
    fs::create_directories(save_dir);
    if (!guide::write_editable_copy(page, doc)) return false;
    std::ofstream(page) << "<!doctype html><title>A hundred thousand steps</title>";
    return fs::file_size(page) > 0;
}

bool step_picture_shown(RunningKivo& kivo) {
    const auto [x, y] = kivo.at(680, 360);
    XImage* image = XGetImage(kivo.desk.display(), DefaultRootWindow(kivo.desk.display()), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return false;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return ((pixel >> 16) & 0xFF) > 200 && ((pixel >> 8) & 0xFF) < 80 && (pixel & 0xFF) < 80;
}

void BM_GapOpeningLongGuideFromLibrary(benchmark::State& state) {
    GapDesk desk;
    if (!desk.ready_as_asked()) return state.SkipWithError("no private X server, session bus or tray");
    if (!write_long_guide(desk.home() / "Pictures" / "Kivo")) return state.SkipWithError("could not write the guide");
    // Meanwhile the library lists the guide and makes its tile's preview.
    RunningKivo kivo(desk, 5s);
    if (!kivo.ready()) return state.SkipWithError("Kivo showed no painted window in time");
    for (auto _ : state) {
        // The pointer wiggles across the tile's edge, whose hover look a
        // running UI thread paints at each move.
        const int tile_y = 840 - 168 + 10 + 34 + 8 + 50;
        const auto edge = kivo.at(16 + 156, tile_y);
        kivo.hover(edge);
        const double idle = kivo.idle_gap(1s);
        const double before = status_mb(kivo.child.pid, "VmHWM");
        kivo.hover(kivo.at(16 + 78, tile_y));
        // From the release, which opens the tile.
        const auto from = kivo.press_and_release();
        kivo.wiggle->move_to(edge.first, edge.second);
        while (!step_picture_shown(kivo)) {
            if (Clock::now() - from > kLongestGuideOpening) return state.SkipWithError("the guide did not open");
            kivo.watch->watch_until(Clock::now() + 20ms);
        }
        const double opening_s = std::chrono::duration<double>(Clock::now() - from).count();
        const auto to = Clock::now() + kAfterGuideOpened;
        kivo.watch->watch_until(to);
        const double gap = kivo.watch->longest_gap_ms(from, to);
        kivo.watch->forget();
        const double load = load_average();
        state.SetIterationTime(gap / 1000);
        state.counters["gap_ms"] = gap;
        state.counters["idle_gap_ms"] = idle;
        state.counters["opening_s"] = opening_s;
        state.counters["peak_before_MB"] = before;
        state.counters["peak_MB"] = status_mb(kivo.child.pid, "VmHWM");
        state.counters["load"] = load;
    }
}
BENCHMARK(BM_GapOpeningLongGuideFromLibrary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
// A library picture with its companions, in the capture folder of a fresh
// kivo on the 4K desk, opened by a click on its tile in the library strip:
// the longest gap from the click's release over `span` beside the idle window's longest
// gap just before, the peak resident memory (VmHWM) of the process before and
// after, and the load of the machine.
using Marks = std::vector<kivo::editor::model::Annotation>;

void open_from_library(benchmark::State& state, const kivo::RgbaImage& base, const Marks& marks, Clock::duration span) {
    std::vector<double> gaps, idle_gaps, idle_peaks, peaks, loads;
    for (auto _ : state) {
        GapDesk desk;
        if (!desk.ready_as_asked()) {
            state.SkipWithError("no private X server, session bus or tray");
            return;
        }
        const fs::path folder = desk.home() / "Pictures" / "Kivo";
        fs::create_directories(folder);
        if (!kivo::editor::save_edit(folder / "Kivo_heavy.png", base, marks, kivo::editor::plain_effects(), 1, true)) {
            state.SkipWithError("could not write the library picture");
            return;
        }
        RunningKivo kivo(desk, 2s);
        if (!kivo.ready()) {
            state.SkipWithError("Kivo showed no painted window in time, or the server has no DAMAGE");
            return;
        }
        idle_peaks.push_back(status_mb(kivo.child.pid, "VmHWM"));
        // A frame that changes nothing is not drawn, so the pointer wiggles
        // across the first tile's right edge: the tile's hover look comes and
        // goes with each move, and a window whose UI thread runs paints.
        const int tile_y = 840 - 168 + 10 + 34 + 8 + 50;
        const auto edge = kivo.at(16 + 156, tile_y);
        kivo.hover(edge);
        idle_gaps.push_back(kivo.idle_gap(1s));
        kivo.hover(kivo.at(16 + 78, tile_y));  // the first tile
        // A tile opens on the release; while the button is held nothing
        // changes on the screen, so the watch starts there.
        const auto from = kivo.press_and_release();
        kivo.wiggle->move_to(edge.first, edge.second);
        gaps.push_back(kivo.gap_after(from, span));
        peaks.push_back(status_mb(kivo.child.pid, "VmHWM"));
        loads.push_back(load_average());
        state.SetIterationTime(gaps.back() / 1000);
    }
    state.counters["gap_median_ms"] = median(gaps);
    state.counters["gap_max_ms"] = *std::max_element(gaps.begin(), gaps.end());
    state.counters["idle_gap_median_ms"] = median(idle_gaps);
    state.counters["idle_peak_mb"] = median(idle_peaks);
    state.counters["peak_mb"] = median(peaks);
    state.counters["peak_max_mb"] = *std::max_element(peaks.begin(), peaks.end());
    state.counters["load_1min"] = median(loads);
}

// A pen of just too many points to be drawn as segments, wandering over the whole 4K picture.
kivo::editor::model::Annotation wandering_pen(std::uint32_t seed) {
    std::vector<kivo::editor::model::P> points(kivo::editor::kLongStrokePoints + 1);
    float x = float(seed * 613 % 3600) + 100, y = float(seed * 379 % 2000) + 80, angle = float(seed);
    for (auto& p : points) {
        seed = seed * 1664525u + 1013904223u;
        angle += (float(seed >> 8) / float(1u << 24) - 0.5f) * 0.5f;
        x += 6 * std::cos(angle), y += 6 * std::sin(angle);
        if (x < 20 || x > 3820) angle = 3.14159265f - angle, x = std::clamp(x, 20.0f, 3820.0f);
        if (y < 20 || y > 2140) angle = -angle, y = std::clamp(y, 20.0f, 2140.0f);
        p = {x, y};
    }
    kivo::editor::model::Annotation a;
    a.kind.v = kivo::editor::model::Kind::Pen{std::move(points)};
    a.color = {200, 30, 160, 255};
    a.width = 3;
    return a;
}

// (g) A 4K capture with 79 pens of 50,001 points each.
void BM_GapOpening79LongPens(benchmark::State& state) {
    Marks pens;
    for (std::uint32_t i = 0; i < 79; ++i) pens.push_back(wandering_pen(i + 1));
    open_from_library(state, stripes_4k(), pens, 20s);
}
BENCHMARK(BM_GapOpening79LongPens)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// (h) A picture with a mark placing an 8000 x 8000 picture at 1000 x 1000.
void BM_GapOpeningHeavyEmbed(benchmark::State& state) {
    kivo::RgbaImage heavy = kivo::RgbaImage::filled(8000, 8000, 0xFF806040u);
    for (std::uint32_t y = 0; y < heavy.height; ++y)
        for (std::uint32_t x = 0; x < heavy.width; ++x) heavy.at(x, y)[0] = std::uint8_t((x / 40 + y / 40) * 7);
    kivo::editor::model::Annotation placed;
    placed.kind.v = kivo::editor::model::Kind::Image{{100, 50}, 1000, 1000,
                                                     std::make_shared<const kivo::RgbaImage>(std::move(heavy))};
    kivo::RgbaImage base = kivo::RgbaImage::filled(1920, 1080, 0xFFF0E0D0u);
    open_from_library(state, base, {placed}, 8s);
}
BENCHMARK(BM_GapOpeningHeavyEmbed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A 300 MB content offered as a PNG, written once per run and removed at its end.
bool write_300mb(const fs::path& path) {
    std::ofstream out(path, std::ios::binary);
    const std::string block(1 << 20, '\x5a');
    for (int i = 0; i < 300 && out; ++i) out << block;
    return bool(out);
}

// (h) 300 MB that another program (xclip, in pieces) offers as a PNG,
// pasted with Ctrl+V into the library: refused once it passes the 256 MiB a
// clipboard picture may hold. The gap runs from the key until a second after
// the refused bytes have gone again; "peak_mb" is the program's peak resident memory (VmHWM) by then,
// "base_mb" its resident memory before the paste and "after_mb" at the end;
// "load_1m" the machine's load average meanwhile; "idle_as_long_ms" the idle
// window's longest gap over as long as the paste was watched, after it.
constexpr std::pair<int, int> kRegionButtonEdge{383, 420};

void BM_GapRefusedPaste300MB(benchmark::State& state) {
    static const WrittenFile content(".bin", write_300mb);
    if (!content.ok) {
        state.SkipWithError("could not write the 300 MB content");
        return;
    }
    double base = 0, peak = 0, after = 0, load = 0, idle_as_long = 0;
    const auto paste = [&](RunningKivo& kivo) -> std::optional<double> {
        Child xclip = Child::spawn({"xclip", "-quiet", "-i", "-selection", "clipboard", "-t", "image/png",
                                    content.path.string()},
                                   kivo.desk.program_env());
        const Atom clipboard = XInternAtom(kivo.desk.display(), "CLIPBOARD", False);
        const auto deadline = Clock::now() + kTimeout;
        while (XGetSelectionOwner(kivo.desk.display(), clipboard) == None) {
            if (Clock::now() > deadline) return std::nullopt;
            kivo.settle(50ms);
        }
        kivo.settle(500ms);
        base = status_mb(kivo.child.pid, "VmRSS");
        const auto from = Clock::now();
        kivo.ctrl_key(XK_v);
        // Until the refused bytes have gone again (at most a minute), and a second after.
        auto to = from + 2s;
        kivo.watch->watch_until(to);
        while (Clock::now() - from < 60s &&
               (status_mb(kivo.child.pid, "VmHWM") < base + 200 || status_mb(kivo.child.pid, "VmRSS") > base + 64))
            kivo.watch->watch_until(to = Clock::now() + 500ms);
        kivo.watch->watch_until(to += 1s);
        const double gap = kivo.watch->longest_gap_ms(from, to);
        kivo.watch->forget();
        peak = status_mb(kivo.child.pid, "VmHWM");
        after = status_mb(kivo.child.pid, "VmRSS");
        load = load_average();
        xclip.stop();
        // The longest of many gaps is longer than that of few: the idle window over as long.
        const auto idle_from = Clock::now();
        kivo.watch->watch_until(idle_from + (to - from));
        idle_as_long = kivo.watch->longest_gap_ms(idle_from, idle_from + (to - from));
        kivo.watch->forget();
        return gap;
    };
    // Across the home screen's Region button's right edge, each move of the
    // pointer changes the button's look: the window paints a frame for each.
    const auto across_an_edge = [](RunningKivo& kivo) -> std::optional<double> {
        kivo.hover(kivo.at(kRegionButtonEdge.first, kRegionButtonEdge.second));
        return 0.0;
    };
    run_rounds(state, across_an_edge, paste);
    state.counters["base_mb"] = base;
    state.counters["peak_mb"] = peak;
    state.counters["after_mb"] = after;
    state.counters["load_1m"] = load;
    state.counters["idle_as_long_ms"] = idle_as_long;
}
BENCHMARK(BM_GapRefusedPaste300MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
