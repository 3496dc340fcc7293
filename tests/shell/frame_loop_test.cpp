// The real frame loop on the test display: windows, textures, viewports and
// wake-ups from other threads.

#include <gtest/gtest.h>


#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <functional>
#include <map>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>

#include "test_support/gl_driver.hpp"
#include "test_support/private_display.hpp"
#include "test_support/x_windows.hpp"
#include "shell/app.hpp"
#include "shell/input.hpp"
#include "test_support/process.hpp"
#include "chord_probe.hpp"

namespace kivo::shell {
namespace {

using namespace std::chrono_literals;

// What the test reads of an X window by its title.
struct XWindowFacts {
    bool found = false;
    bool viewable = false;
    int x = 0, y = 0, width = 0, height = 0;
    int input_rectangles = -1;
    bool skip_taskbar = false;
    std::pair<long, long> icon_size{0, 0};  // of the first picture in _NET_WM_ICON
};

XWindowFacts x_window_facts(const std::string& title) {
    XWindowFacts facts;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return facts;
    const auto window = test_support::window_titled(d, title);
    if (window) {
        facts.found = true;
        const ::Window w = *window;
        XWindowAttributes a;
        XGetWindowAttributes(d, w, &a);
        facts.x = a.x, facts.y = a.y, facts.width = a.width, facts.height = a.height;
        facts.viewable = a.map_state == IsViewable;
        int n = 0, ordering = 0;
        XRectangle* rects = XShapeGetRectangles(d, w, ShapeInput, &n, &ordering);
        facts.input_rectangles = n;
        if (rects) XFree(rects);
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        const Atom state = XInternAtom(d, "_NET_WM_STATE", False);
        const Atom skip = XInternAtom(d, "_NET_WM_STATE_SKIP_TASKBAR", False);
        if (XGetWindowProperty(d, w, state, 0, 32, False, XA_ATOM, &type, &format, &items, &after,
                               &data) == Success && data) {
            for (unsigned long k = 0; k < items; ++k) facts.skip_taskbar |= reinterpret_cast<Atom*>(data)[k] == skip;
            XFree(data);
        }
        data = nullptr;
        const Atom icon = XInternAtom(d, "_NET_WM_ICON", False);
        if (XGetWindowProperty(d, w, icon, 0, 2, False, XA_CARDINAL, &type, &format, &items, &after, &data) ==
                Success && data) {
            // Format-32 properties come back as longs.
            if (items == 2) facts.icon_size = {reinterpret_cast<long*>(data)[0], reinterpret_cast<long*>(data)[1]};
            XFree(data);
        }
    }
    XCloseDisplay(d);
    return facts;
}

struct Record {
    std::vector<std::string> calls;
    int creations = 0;
    bool exited = false;
    bool watchdog_fired = false;
    std::optional<ViewportInfo> overlay;
    XWindowFacts overlay_x;
    bool texture_valid = false;
    int frames_after_wake = 0;
};

class ProbeApp final : public App {
public:
    ProbeApp(Gui& gui, Record& record, std::string overlay_title)
        : record_(record), overlay_title_(std::move(overlay_title)) {
        texture_ = gui.textures().load("probe", RgbaImage::filled(8, 8, 0xff00ff00));
        gui.store().insert(Id("probe"), texture_);
    }

    void logic(Gui&) override { record_.calls.push_back("logic"); }

    void ui(Gui& gui) override {
        record_.calls.push_back("ui");
        ++frame_;
        ImGui::Begin("probe");
        ImGui::Image(texture_.id(), texture_.size());
        ImGui::TextUnformatted("frame loop");
        ImGui::End();

        if (frame_ <= 4) {
            ViewportOptions overlay;
            overlay.title = overlay_title_;
            overlay.inner_size = ImVec2(200, 100);
            overlay.position = ImVec2(50, 60);
            overlay.decorations = false;
            overlay.click_through = true;
            overlay.taskbar = false;
            gui.show_viewport(Id("overlay"), overlay, [](Gui&) { ImGui::TextUnformatted("overlay"); });
        }
        if (frame_ == 3) {
            record_.overlay = gui.viewport_info(Id("overlay"));
            record_.overlay_x = x_window_facts(overlay_title_);
            record_.texture_valid = texture_.valid() && gui.store().get<TextureHandle>(Id("probe")) != nullptr;
        }
        if (frame_ < 5) {
            gui.request_repaint();
        } else if (frame_ == 5) {
            // From here on only another thread's request can bring a frame.
            waker_ = std::thread([ctx = gui.context()] {
                std::this_thread::sleep_for(100ms);
                ctx.request_repaint_after(50ms);
            });
        } else if (!quitting_) {
            ++record_.frames_after_wake;
            quitting_ = true;
            gui.context().request_quit();
        }
    }

    void on_exit(Gui& gui) override {
        record_.exited = true;
        // The overlay was not shown after frame 4, so it is gone.
        EXPECT_FALSE(gui.viewport_info(Id("overlay")).has_value());
        if (waker_.joinable()) waker_.join();
    }

private:
    Record& record_;
    std::string overlay_title_;
    TextureHandle texture_;
    std::thread waker_;
    int frame_ = 0;
    bool quitting_ = false;
};

TEST(FrameLoop, RunsPassesInOrderDrawsViewportsAndWakesForOtherThreads) {
    ASSERT_TRUE(test_support::start_private_display()) << "Xvfb did not start";
    test_support::keep_gl_driver_loaded();
    Record record;
    RunOptions options;
    options.main_window.title = "kivo-shell-test-" + std::to_string(::getpid());
    options.main_window.inner_size = ImVec2(320, 240);
    const std::string overlay_title = options.main_window.title + "-overlay";

    std::atomic<bool> done = false;
    std::thread watchdog([&, ctx = options.context] {
        for (int i = 0; i < 600 && !done; ++i) std::this_thread::sleep_for(100ms);
        if (!done) {
            record.watchdog_fired = true;
            ctx.request_quit();
        }
    });
    auto ran = run(options, [&](Gui& gui) -> std::unique_ptr<App> {
        ++record.creations;
        return std::make_unique<ProbeApp>(gui, record, overlay_title);
    });
    done = true;
    watchdog.join();

    ASSERT_TRUE(ran.has_value()) << ran.error().full();
    EXPECT_FALSE(record.watchdog_fired) << "the loop did not wake for another thread's request";
    EXPECT_EQ(record.creations, 1);
    EXPECT_TRUE(record.exited);
    EXPECT_EQ(record.frames_after_wake, 1);
    ASSERT_GE(record.calls.size(), 12u);
    for (std::size_t i = 0; i + 1 < record.calls.size(); i += 2) {
        EXPECT_EQ(record.calls[i], "logic");
        EXPECT_EQ(record.calls[i + 1], "ui");
    }
    EXPECT_TRUE(record.texture_valid);

    ASSERT_TRUE(record.overlay.has_value());
    EXPECT_EQ(record.overlay->inner_size.x, 200);
    EXPECT_EQ(record.overlay->inner_size.y, 100);
    EXPECT_TRUE(record.overlay->visible);
    ASSERT_TRUE(record.overlay_x.found) << "no X window titled " << overlay_title;
    EXPECT_EQ(record.overlay_x.width, 200);
    EXPECT_EQ(record.overlay_x.height, 100);
    EXPECT_EQ(record.overlay_x.x, 50);
    EXPECT_EQ(record.overlay_x.y, 60);
    EXPECT_EQ(record.overlay_x.input_rectangles, 0) << "click-through leaves no input region";
    EXPECT_TRUE(record.overlay_x.skip_taskbar);
}

// The system call a thread of this process is blocked in now, as /proc shows
// it: its number and first three arguments; none while the thread runs.
struct BlockedCall {
    long number = -1;
    unsigned long args[3] = {};
};

std::optional<BlockedCall> blocked_call(pid_t thread) {
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
    BlockedCall call;
    if (!(in >> call.number) || call.number < 0) return std::nullopt;
    for (unsigned long& arg : call.args) in >> std::hex >> arg;
    return call;
}

// The frame loop asleep until the window system or another thread has
// something for it: a poll on the X connection beside at least one other
// descriptor (a reply awaited from the server polls the connection alone).
// Whether that sleep has a time limit.
std::optional<bool> loop_sleep_limited(pid_t thread) {
    const auto call = blocked_call(thread);
    if (!call || call->args[1] < 2) return std::nullopt;
    if (call->number == SYS_ppoll) return call->args[2] != 0;  // the limit's address
#ifdef SYS_poll
    if (call->number == SYS_poll) return static_cast<int>(call->args[2]) >= 0;  // the limit in ms
#endif
    return std::nullopt;
}

// Draws its first frames, then asks for nothing until the test's thread asks
// for a frame; that frame ends the run.
class IdleApp final : public App {
public:
    explicit IdleApp(std::atomic<bool>& asked) : asked_(asked) {}
    void ui(Gui& gui) override {
        ImGui::Begin("idle");
        ImGui::TextUnformatted("nothing to do");
        ImGui::End();
        if (asked_) gui.context().request_quit();
    }

private:
    std::atomic<bool>& asked_;
};

TEST(FrameLoop, AnIdleLoopSleepsWithoutATimeLimitUntilAnotherThreadWakesIt) {
    ASSERT_TRUE(test_support::start_private_display()) << "Xvfb did not start";
    test_support::keep_gl_driver_loaded();
    RunOptions options;
    options.main_window.title = "kivo-shell-test-idle-" + std::to_string(::getpid());
    options.main_window.inner_size = ImVec2(320, 120);
    const pid_t loop_thread = ::gettid();
    std::atomic<bool> asked = false, done = false;
    std::optional<bool> limited;  // of the loop's sleep once nothing was due
    bool watchdog_fired = false;
    std::thread waker([&, ctx = options.context] {
        // Once the start-up's frames are over the loop sleeps with nothing
        // due: found by what its thread is blocked in, not by a time.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!done && std::chrono::steady_clock::now() < deadline) {
            if (const auto seen = loop_sleep_limited(loop_thread)) limited = seen;
            if (limited == false) break;
            std::this_thread::sleep_for(10ms);
        }
        asked = true;
        ctx.request_repaint();
        for (int i = 0; i < 300 && !done; ++i) std::this_thread::sleep_for(100ms);
        if (!done) {
            watchdog_fired = true;
            ctx.request_quit();
        }
    });
    auto ran = run(options, [&](Gui&) -> std::unique_ptr<App> { return std::make_unique<IdleApp>(asked); });
    done = true;
    waker.join();
    ASSERT_TRUE(ran.has_value()) << ran.error().full();
    ASSERT_TRUE(limited.has_value()) << "the loop was never seen asleep on the X connection";
    EXPECT_FALSE(*limited) << "with nothing due the loop sleeps with a time limit, and wakes for nothing";
    EXPECT_FALSE(watchdog_fired) << "the loop did not wake for another thread's request";
}

// A kept viewport made ahead, shown, left out of a frame and shown again:
// one X window all along, hidden between, never closed.
class KeptApp final : public App {
public:
    struct Seen {
        std::optional<ViewportInfo> prepared, shown, left_out, shown_again;
    };
    explicit KeptApp(Seen& seen) : seen_(seen) {}

    void ui(Gui& gui) override {
        ++frame_;
        ViewportOptions kept;
        kept.title = "kivo-shell-test-kept";
        kept.inner_size = ImVec2(160, 90);
        kept.position = ImVec2(30, 40);
        kept.decorations = false;
        kept.kept = true;
        if (frame_ == 1) gui.prepare_viewport(Id("kept"), kept);
        const bool show = (frame_ >= 3 && frame_ <= 5) || (frame_ >= 8 && frame_ <= 10);
        if (show) gui.show_viewport(Id("kept"), kept, [](Gui&) { ImGui::TextUnformatted("kept"); });
        const std::map<int, std::optional<ViewportInfo>*> readings{
            {2, &seen_.prepared}, {6, &seen_.shown}, {7, &seen_.left_out}, {11, &seen_.shown_again}};
        if (auto at = readings.find(frame_); at != readings.end()) *at->second = gui.viewport_info(Id("kept"));
        if (frame_ >= 11) gui.context().request_quit();
        gui.request_repaint();
    }

private:
    Seen& seen_;
    int frame_ = 0;
};

TEST(FrameLoop, AKeptViewportIsMadeAheadHiddenWhenLeftOutAndShownAgainAsTheSameWindow) {
    ASSERT_TRUE(test_support::start_private_display()) << "Xvfb did not start";
    test_support::keep_gl_driver_loaded();
    KeptApp::Seen seen;
    RunOptions options;
    options.main_window.title = "kivo-shell-test-kept-main-" + std::to_string(::getpid());
    options.main_window.inner_size = ImVec2(320, 120);
    auto ran = run(options, [&](Gui&) -> std::unique_ptr<App> { return std::make_unique<KeptApp>(seen); });
    ASSERT_TRUE(ran.has_value()) << ran.error().full();
    ASSERT_TRUE(seen.prepared && seen.shown && seen.left_out && seen.shown_again) << "a reading found no window";
    EXPECT_FALSE(seen.prepared->visible) << "made ahead, it waits hidden";
    EXPECT_EQ(seen.prepared->frames_drawn, 0u);
    EXPECT_TRUE(seen.shown->visible);
    EXPECT_FALSE(seen.left_out->visible) << "a frame that leaves it out hides it";
    EXPECT_TRUE(seen.shown_again->visible);
    EXPECT_GT(seen.shown_again->frames_drawn, seen.left_out->frames_drawn);
    const std::uint64_t window = seen.prepared->native_id;
    EXPECT_NE(window, 0u);
    for (const auto& later : {seen.shown, seen.left_out, seen.shown_again})
        EXPECT_EQ(later->native_id, window) << "the window was made again";
    EXPECT_EQ(seen.shown_again->inner_position.x, 30);
    EXPECT_EQ(seen.shown_again->inner_position.y, 40);
}

// A window asking to be drawn every 200 ms beside one animated at 30 frames
// a second: the frames run at the animation's rate, the slow window is drawn
// at its own.
class PacedApp final : public App {
public:
    struct Counts {
        std::uint64_t main_before = 0, main_after = 0, animated_before = 0, animated_after = 0;
        std::chrono::steady_clock::duration measured{};
    };
    explicit PacedApp(Counts& counts) : counts_(counts) {}

    void ui(Gui& gui) override {
        if (!paced_) gui.send_viewport_command(kMainViewport, command::RedrawInterval{200ms}), paced_ = true;
        ImGui::Begin("slow");
        ImGui::TextUnformatted("five times a second");
        ImGui::End();
        ViewportOptions animated;
        animated.title = "kivo-shell-test-animated";
        animated.inner_size = ImVec2(120, 40);
        animated.decorations = false;
        animated.activate = false;
        gui.show_viewport(Id("animated"), animated, [](Gui& g) { ImGui::Text("%.3f", g.time()); });
        gui.request_repaint_after(200ms);  // the slow window's own rate
        gui.request_repaint_after(33ms);
        const auto main = gui.viewport_info(), other = gui.viewport_info(Id("animated"));
        if (!main || !other) return;
        // Counted once both windows are up and settled, over thirty animated frames.
        if (other->frames_drawn == 5 && !start_) {
            start_ = std::chrono::steady_clock::now();
            counts_.main_before = main->frames_drawn, counts_.animated_before = other->frames_drawn;
        }
        if (start_ && other->frames_drawn >= counts_.animated_before + 30) {
            counts_.measured = std::chrono::steady_clock::now() - *start_;
            counts_.main_after = main->frames_drawn, counts_.animated_after = other->frames_drawn;
            gui.context().request_quit();
        }
    }

private:
    Counts& counts_;
    bool paced_ = false;
    std::optional<std::chrono::steady_clock::time_point> start_;
};

TEST(FrameLoop, AWindowAskingForASlowerRateIsNotDrawnAtEveryFrameAnotherAnimates) {
    ASSERT_TRUE(test_support::start_private_display()) << "Xvfb did not start";
    test_support::keep_gl_driver_loaded();
    PacedApp::Counts counts;
    RunOptions options;
    options.main_window.title = "kivo-shell-test-paced-" + std::to_string(::getpid());
    options.main_window.inner_size = ImVec2(320, 120);
    auto ran = run(options, [&](Gui&) -> std::unique_ptr<App> { return std::make_unique<PacedApp>(counts); });
    ASSERT_TRUE(ran.has_value()) << ran.error().full();
    ASSERT_GE(counts.animated_after, counts.animated_before + 30);
    const auto slow = counts.main_after - counts.main_before;
    // However long the thirty frames took on this machine, the slow window
    // was drawn about once per 200 ms of it: never at every frame, never left behind.
    const double periods = std::chrono::duration<double>(counts.measured) / 200ms;
    EXPECT_LE(double(slow), periods + 2) << "drawn " << slow << " times in " << periods << " periods";
    EXPECT_GE(double(slow), periods / 2 - 1) << "drawn " << slow << " times in " << periods << " periods";
}

// Whether the main window was on screen when each frame began.
class FontProbeApp final : public App {
public:
    FontProbeApp(Gui& gui, std::vector<bool>& shown, bool& prepared_before)
        : shown_(shown) {
        prepared_before = !gui.fonts().pending() && gui.fonts().font("probe", 20)->FontSize == 20;
    }

    void ui(Gui& gui) override {
        auto info = gui.viewport_info();
        shown_.push_back(info && info->visible);
        ImGui::Begin("fonts");
        // A size nobody asked for before: this first frame draws with a stand-in.
        ImGui::PushFont(gui.fonts().font("probe", 31));
        ImGui::TextUnformatted("probe");
        ImGui::PopFont();
        ImGui::End();
        if (shown_.size() < 4) gui.request_repaint();
        else gui.context().request_quit();
    }

private:
    std::vector<bool>& shown_;
};

TEST(FrameLoop, PreparesFontsBesideTheWindowAndShowsItFirstWithItsRealFonts) {
    ASSERT_TRUE(test_support::start_private_display()) << "Xvfb did not start";
    test_support::keep_gl_driver_loaded();
    RunOptions options;
    options.main_window.title = "kivo-fonts-test-" + std::to_string(::getpid());
    options.main_window.inner_size = ImVec2(320, 240);
    options.prepare_fonts = [](Fonts& fonts) {
        fonts.set_family("probe", {std::string(Fonts::kToolkitFont)});
        (void)fonts.font("probe", 20);
    };
    std::vector<bool> shown;
    bool prepared_before = false;
    auto ran = run(options, [&](Gui& gui) -> std::unique_ptr<App> {
        return std::make_unique<FontProbeApp>(gui, shown, prepared_before);
    });
    ASSERT_TRUE(ran.has_value()) << ran.error().full();
    EXPECT_TRUE(prepared_before) << "the prepared fonts are built before the application is made";
    // The first frame lacked its font and was not shown; the second, drawn in
    // it, was.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown, (std::vector<bool>{false, false, true, true}));
}

// The desktop's scale opens an X connection of its own: it must not open
// beside the window system's, since libXau fills an unguarded buffer for the
// first connections (two at once wrote into freed memory).
TEST(FrameLoop, ReadsTheDesktopScaleBeforeAnyOtherThreadConnects) {
    ASSERT_TRUE(test_support::start_private_display()) << "Xvfb did not start";
    test_support::keep_gl_driver_loaded();
    RunOptions options;
    options.main_window.title = "kivo-scale-test-" + std::to_string(::getpid());
    options.main_window.inner_size = ImVec2(320, 240);
    std::optional<std::thread::id> read_on;
    options.desktop_scale = [&] {
        read_on = std::this_thread::get_id();
        return 1.0f;
    };
    std::vector<bool> shown;
    bool prepared_before = false;
    auto ran = run(options, [&](Gui& gui) -> std::unique_ptr<App> {
        return std::make_unique<FontProbeApp>(gui, shown, prepared_before);
    });
    ASSERT_TRUE(ran.has_value()) << ran.error().full();
    ASSERT_TRUE(read_on.has_value());
    EXPECT_EQ(*read_on, std::this_thread::get_id());
}

// Whether the main window was on screen at each frame, and its icon's size then.
using IconFrames = std::vector<std::pair<bool, std::pair<long, long>>>;

class IconProbeApp final : public App {
public:
    IconProbeApp(std::string title, IconFrames& frames) : title_(std::move(title)), frames_(frames) {}
    void ui(Gui& gui) override {
        auto info = gui.viewport_info();
        frames_.emplace_back(info && info->visible, x_window_facts(title_).icon_size);
        if (frames_.size() < 3) gui.request_repaint();
        else gui.context().request_quit();
    }

private:
    std::string title_;
    IconFrames& frames_;
};

TEST(FrameLoop, DrawsTheIconBesideTheWindowAndSetsItBeforeTheWindowIsShown) {
    ASSERT_TRUE(test_support::start_private_display()) << "Xvfb did not start";
    test_support::keep_gl_driver_loaded();
    RunOptions options;
    options.main_window.title = "kivo-icon-test-" + std::to_string(::getpid());
    options.main_window.inner_size = ImVec2(320, 240);
    options.main_window_icon = [] { return RgbaImage::filled(24, 16); };
    std::optional<XWindowFacts> before_frames;  // when the application is made
    IconFrames frames;
    auto ran = run(options, [&](Gui&) -> std::unique_ptr<App> {
        before_frames = x_window_facts(options.main_window.title);
        return std::make_unique<IconProbeApp>(options.main_window.title, frames);
    });
    ASSERT_TRUE(ran.has_value()) << ran.error().full();
    ASSERT_TRUE(before_frames && before_frames->found);
    EXPECT_EQ(before_frames->icon_size, std::pair(24L, 16L)) << "the icon is on the window before its first frame";
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_FALSE(frames.front().first) << "the first frame is drawn before the window is shown";
    EXPECT_TRUE(frames.back().first);
    for (const auto& [shown, icon] : frames) EXPECT_EQ(icon, std::pair(24L, 16L));
}

// Counts its frames and the frames that saw Ctrl+Z pressed; asks for no frame
// of its own.
struct InputRecord {
    std::atomic<int> frames = 0;
    std::atomic<int> ctrl_z = 0;
    // Where ImGui saw the left button go down and come up, and whether it saw it dragged.
    std::optional<ImVec2> pressed_at, released_at;
    bool dragged = false;
};

class InputProbeApp final : public App {
public:
    explicit InputProbeApp(InputRecord& record) : record_(record) {}
    void logic(Gui&) override {}
    void ui(Gui&) override {
        ++record_.frames;
        if (modifiers().ctrl && key_pressed(Key::Z)) ++record_.ctrl_z;
        const ImGuiIO& io = ImGui::GetIO();
        if (ImGui::IsMouseClicked(0)) record_.pressed_at = io.MousePos;
        if (ImGui::IsMouseReleased(0)) record_.released_at = io.MousePos;
        record_.dragged |= ImGui::IsMouseDragging(0);
        ImGui::Begin("input probe");
        ImGui::TextUnformatted("input probe");
        ImGui::End();
    }

private:
    InputRecord& record_;
};

// Runs the loop with one window and the probe while `drive` sends input from
// another thread: it gets the test's display connection and the window, with
// the pointer resting over the window and the loop idle. Quits after it. The
// display is the test's own, so that no other test's pointer or windows get
// in the way.
template <typename Drive>
Result<void> run_driven(const std::string& name, const std::function<std::unique_ptr<App>()>& make_app,
                        Drive drive) {
    if (!test_support::start_private_display()) return fail("no private display");
    RunOptions options;
    options.main_window.title = "kivo-shell-" + name + "-" + std::to_string(::getpid());
    options.main_window.inner_size = ImVec2(320, 240);
    std::thread driver([&, ctx = options.context, title = options.main_window.title] {
        Display* d = XOpenDisplay(nullptr);
        XWindowFacts window;
        // Windows are shown only with their first frame drawn: until then input goes past them.
        for (int i = 0; i < 1500 && !(window = x_window_facts(title)).viewable; ++i) std::this_thread::sleep_for(20ms);
        // Keys go to the window under the pointer.
        XTestFakeMotionEvent(d, -1, window.x + 20, window.y + 20, CurrentTime);
        XFlush(d);
        std::this_thread::sleep_for(1s);  // settled and idle
        drive(d, window);
        XCloseDisplay(d);
        ctx.request_quit();
    });
    auto ran = run(options, [&](Gui&) { return make_app(); });
    driver.join();
    return ran;
}

template <typename Drive>
Result<void> run_driven(const std::string& name, InputRecord& record, Drive drive) {
    return run_driven(name, [&]() -> std::unique_ptr<App> { return std::make_unique<InputProbeApp>(record); }, drive);
}

// ImGui settles hover, focus and layout a frame after the input that caused
// them: a text field focused by a click takes the keyboard only then, and
// without that frame the first key typed would be lost.
TEST(FrameLoop, AnInputEventBringsItsFrameAndOneMore) {
    test_support::keep_gl_driver_loaded();
    InputRecord record;
    int before = -1, after = -1;
    auto ran = run_driven("input", record, [&](Display* d, const XWindowFacts& window) {
        before = record.frames;
        XTestFakeMotionEvent(d, -1, window.x + 100, window.y + 100, CurrentTime);
        XFlush(d);
        std::this_thread::sleep_for(1s);
        after = record.frames;
    });
    ASSERT_TRUE(ran.has_value()) << ran.error().full();
    EXPECT_EQ(after - before, 2);
}

// A whole Ctrl+Z, pressed and released between two frames (a slow frame on a
// busy machine), still counts once as Ctrl+Z.
TEST(FrameLoop, AShortcutPressedAndReleasedBetweenFramesIsSeenOnce) {
    test_support::keep_gl_driver_loaded();
    InputRecord record;
    auto ran = run_driven("shortcut", record, [&](Display* d, const XWindowFacts&) {
        const KeyCode ctrl = XKeysymToKeycode(d, XStringToKeysym("Control_L"));
        const KeyCode z = XKeysymToKeycode(d, XStringToKeysym("z"));
        for (auto [code, down] : {std::pair{ctrl, True}, {z, True}, {z, False}, {ctrl, False}})
            XTestFakeKeyEvent(d, code, down, CurrentTime);
        XFlush(d);
        std::this_thread::sleep_for(1s);
    });
    ASSERT_TRUE(ran.has_value()) << ran.error().full();
    EXPECT_EQ(record.ctrl_z, 1);
}

// A quick drag whose press, moves and release all come between two frames is
// seen as the drag it was: down where the button went down, dragged, and up
// where it came up.
TEST(FrameLoop, ADragBetweenTwoFramesStartsAndEndsWhereItsButtonDid) {
    test_support::keep_gl_driver_loaded();
    InputRecord record;
    XWindowFacts at;
    auto ran = run_driven("drag", record, [&](Display* d, const XWindowFacts& window) {
        at = window;
        XTestFakeMotionEvent(d, -1, window.x + 40, window.y + 50, CurrentTime);
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        for (int step = 1; step <= 4; ++step)
            XTestFakeMotionEvent(d, -1, window.x + 40 + step * 50, window.y + 50 + step * 30, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XTestFakeMotionEvent(d, -1, window.x + 300, window.y + 220, CurrentTime);
        XFlush(d);
        std::this_thread::sleep_for(1s);
    });
    ASSERT_TRUE(ran.has_value()) << ran.error().full();
    ASSERT_TRUE(record.pressed_at && record.released_at);
    EXPECT_EQ(record.pressed_at->x, 40);
    EXPECT_EQ(record.pressed_at->y, 50);
    EXPECT_EQ(record.released_at->x, 240);
    EXPECT_EQ(record.released_at->y, 170);
    EXPECT_TRUE(record.dragged);
}

// The chord probe in frames that each take 300 ms, as on a busy machine.
class SlowChordApp final : public App {
public:
    SlowChordApp(testing::ChordProbe& probe, std::atomic<bool>& typed) : probe_(probe), typed_(typed) {}
    void ui(Gui&) override {
        probe_.ui();
        if (probe_.text() == "Hello") typed_ = true;
        std::this_thread::sleep_for(300ms);
    }

private:
    testing::ChordProbe& probe_;
    std::atomic<bool>& typed_;
};

// XTest events for the strokes: modifiers down, the key down and up,
// modifiers up, all sent at once. The server takes them a millisecond apart:
// GLFW drops a key's press that has the same time as its press before (as
// input methods send it twice), and no hand presses a key twice in a
// millisecond.
void send_strokes(Display* d, const std::vector<testing::Stroke>& strokes, const XWindowFacts& window) {
    const auto key = [&](const char* keysym, bool down) {
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, XStringToKeysym(keysym)), down, 1);
    };
    const auto chord = [&](const char* keysym, const std::vector<const char*>& mods) {
        for (const char* m : mods) key(m, true);
        key(keysym, true);
        key(keysym, false);
        for (auto m = mods.rbegin(); m != mods.rend(); ++m) key(*m, false);
    };
    const std::pair<Key, const char*> names[] = {{Key::V, "v"}, {Key::Z, "z"},           {Key::A, "a"},
                                                 {Key::W, "w"}, {Key::T, "t"},           {Key::Delete, "Delete"},
                                                 {Key::Escape, "Escape"}};
    for (const testing::Stroke& stroke : strokes) {
        switch (stroke.kind) {
            case testing::Stroke::Kind::Key: {
                std::vector<const char*> mods;
                for (testing::Mod m : stroke.mods) mods.push_back(m == testing::Mod::Ctrl ? "Control_L" : "Shift_L");
                for (auto [k, name] : names)
                    if (k == stroke.key) chord(name, mods);
                break;
            }
            case testing::Stroke::Kind::Click:
                XTestFakeMotionEvent(d, -1, window.x + 150, window.y + 120, 1);
                XTestFakeButtonEvent(d, 1, True, 1);
                XTestFakeButtonEvent(d, 1, False, 1);
                break;
            case testing::Stroke::Kind::Type:
                for (char c : stroke.text) {
                    const std::string lower(1, char(std::tolower(c)));
                    chord(lower.c_str(), std::isupper(c) ? std::vector<const char*>{"Shift_L"}
                                                          : std::vector<const char*>{});
                }
                break;
        }
    }
    XFlush(d);
}

// The whole table of chords, sent as one burst while a 300 ms frame runs:
// each acts exactly once, in order, with its modifiers, and the text typed
// after the click goes to the field the click made.
TEST(FrameLoop, EveryChordOfABurstBetweenSlowFramesActsOnceInOrder) {
    test_support::keep_gl_driver_loaded();
    const testing::Burst burst = testing::chord_burst();
    testing::ChordProbe probe;
    std::atomic<bool> typed = false;
    auto ran = run_driven(
        "chords", [&]() -> std::unique_ptr<App> { return std::make_unique<SlowChordApp>(probe, typed); },
        [&](Display* d, const XWindowFacts& window) {
            send_strokes(d, burst.strokes, window);
            // Either all of it arrives, or the wait ends and the test shows what did.
            test_support::wait_until([&] { return typed.load(); }, 60s);
        });
    ASSERT_TRUE(ran.has_value()) << ran.error().full();
    EXPECT_EQ(probe.acts(), burst.acts);
    EXPECT_EQ(probe.text(), burst.text);
}

TEST(FrameLoop, FailsWithATextWhenThereIsNoDisplay) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            auto ran = run(RunOptions{}, [](Gui&) -> std::unique_ptr<App> { return nullptr; });
            const bool ok = !ran && ran.error().full().starts_with("could not start the window system");
            std::exit(ok ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kivo::shell
