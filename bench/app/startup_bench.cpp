// Start-up: the time from starting a program to its main window's first
// painted frame on screen, for the Release `kivo` and for a bare GLFW window,
// taken in turns under one private X server and one session bus, each program
// with the same temporary HOME. The ratio kivo / bare is what the start-up
// work is held to.
//
// "Painted" means mapped and showing something other than the black root
// behind it: both programs paint Kivo's background colour, so the first frame
// either of them puts on screen is seen.
//
// Also the processor time and wake-ups of an idle Kivo (BM_IdleCpu); the
// first capture after start (BM_FirstCapture): from the capture shortcut to
// the overlay on screen, beside a later capture of the same run; and the
// memory a 4K picture open in the editor costs (BM_Open4KPictureMemory).

#include <benchmark/benchmark.h>

#include "core/image.hpp"  // before Xlib, whose macros it must not meet

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <ranges>

#include "app/guide_files.hpp"
#include "app/managed_desk.hpp"
#include "test_support/cpu_time.hpp"

namespace {

using namespace kivo::bench;

// One iteration starts the bare window, then Kivo; the iteration's time is
// Kivo's, and the counters hold both medians and their ratio.
void BM_StartToFirstFrame(benchmark::State& state) {
    Desk desk;
    if (!desk.ready()) {
        state.SkipWithError("no private X server, session bus or tray");
        return;
    }
    // A first start of each fills the caches of the file system and the
    // shader compiler; it is not counted.
    (void)desk.first_frame(KIVO_BARE_WINDOW, "Bare window");
    (void)desk.first_frame(kivo_binary(), "Kivo");
    std::vector<double> bare, kivo;
    for (auto _ : state) {
        auto b = desk.first_frame(KIVO_BARE_WINDOW, "Bare window");
        auto k = desk.first_frame(kivo_binary(), "Kivo");
        if (!b || !k) {
            state.SkipWithError(!b ? "the bare window showed no painted frame in time"
                                   : "Kivo showed no painted frame in time");
            return;
        }
        bare.push_back(ms(*b));
        kivo.push_back(ms(*k));
        state.SetIterationTime(std::chrono::duration<double>(*k).count());
    }
    state.counters["bare_ms"] = median(bare);
    state.counters["kivo_ms"] = median(kivo);
    state.counters["ratio"] = median(bare) > 0 ? median(kivo) / median(bare) : 0;
    // Each Kivo start against the bare window started just before it.
    std::vector<double> ratios;
    for (std::size_t i = 0; i < kivo.size(); ++i) ratios.push_back(bare[i] > 0 ? kivo[i] / bare[i] : 0);
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_median"] = median(ratios);
}
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

// CPU time (user and system, in clock ticks) a process has used so far.
long cpu_ticks(pid_t pid) { return kivo::test_support::process_cpu_time(pid).ticks; }

// Whether any thread of the process is ready to run (state R), waiting
// for a processor or on one.
bool any_thread_runnable(pid_t pid) {
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream stat(task.path() / "stat");
        const std::string line((std::istreambuf_iterator<char>(stat)), {});
        const auto close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'R') return true;
    }
    return false;
}

// The processor time each thread of a process has used so far, by thread id,
// in nanoseconds as the scheduler counts it (the ticks are its rounding).
std::map<std::string, long> run_times_ns(pid_t pid) {
    std::map<std::string, long> times;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream schedstat(task.path() / "schedstat");
        long ns = 0;
        if (schedstat >> ns) times[task.path().filename().string()] = ns;
    }
    return times;
}

// The wake-ups of each thread of a process so far, by thread id: each time
// it went to sleep of its own accord (a thread asleep all along counts none).
std::map<std::string, long> wakeups(pid_t pid) {
    std::map<std::string, long> counts;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("voluntary_ctxt_switches:"))
                counts[task.path().filename().string()] = std::stol(line.substr(24));
    }
    return counts;
}

// What the threads added between two readings: a thread started in between
// counts all of its own, one that ended in between is no longer there to be read.
long added_since(const std::map<std::string, long>& before, const std::map<std::string, long>& after) {
    long total = 0;
    for (const auto& [thread, count] : after) {
        const auto earlier = before.find(thread);
        total += count - (earlier == before.end() ? 0 : earlier->second);
    }
    return total;
}

// Waits until the start-up work is over: a half second in which the process
// used at most one clock tick, started or ended no thread, and none of its
// threads was seen ready to run (or 30 s passed). On a busy machine a thread
// of low priority, the fonts built behind the frames, gets so little of a
// processor that the ticks alone would call it idle. The seconds waited.
double wait_for_idle(pid_t pid) {
    const auto start = Clock::now();
    long last = cpu_ticks(pid);
    auto threads = wakeups(pid);
    while (Clock::now() - start < 30s) {
        bool runnable = false;
        for (int i = 0; i < 10; ++i) {
            std::this_thread::sleep_for(50ms);
            runnable = runnable || any_thread_runnable(pid);
        }
        const long now = cpu_ticks(pid);
        auto now_threads = wakeups(pid);
        const bool same_threads = std::ranges::equal(threads | std::views::keys, now_threads | std::views::keys);
        if (now - last <= 1 && !runnable && same_threads) break;
        last = now;
        threads = std::move(now_threads);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A guide of ten steps, each a screen-sized picture, for a Kivo to keep open.
bool write_small_guide(const fs::path& path) {
    return write_guide(path, "Ten steps", 10, kivo::RgbaImage::filled(1920, 1080, 0xFFF0F0F0),
                       [](kivo::RgbaImage& picture, std::uint32_t i) {
                           for (std::uint32_t y = 100 * i; y < 100 * i + 80; ++y)
                               for (std::uint32_t x = 0; x < picture.width; ++x)
                                   picture.at(x, y)[1] = std::uint8_t(20 * i);
                       });
}

enum class IdleState { MainWindow, TrayOnly, GuideOpen };

struct Idle {
    long ticks = 0, wakeups = 0;
    double cpu_ms = 0;
    double load = 0;
    double settle_s = 0;  // from the state reached to the start-up work over
};

// Closes the main window as its title bar's close button does: Kivo goes on
// in the tray. True once the window is gone from the screen.
bool close_to_tray(ManagedDesk& desk) {
    const auto main = desk.wait_for_window("Kivo");
    if (!main) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = main->id;
    event.xclient.message_type = XInternAtom(desk.display(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(desk.display(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(desk.display(), main->id, False, NoEventMask, &event);
    XSync(desk.display(), False);
    const auto deadline = Clock::now() + kTimeout;
    while (Clock::now() < deadline) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(desk.display(), main->id, &a) || a.map_state != IsViewable) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// Hands `guide` to the running Kivo as a file manager's "Open with" does;
// true once it is saved into the library (its page written) and so open.
bool open_guide(ManagedDesk& desk, const fs::path& program, const fs::path& guide) {
    if (!desk.run_to_end(program, {guide.string()})) return false;
    const fs::path folder = desk.home() / "Pictures" / "Kivo";
    const auto deadline = Clock::now() + kTimeout;
    while (Clock::now() < deadline) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec))
            if (entry.path().extension() == ".html" && entry.file_size(ec) > 0) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

constexpr auto kFirstUpdateCheckOver = 8s;

// One Kivo started from `program`, brought to `idle_state` and left alone
// until its start-up work is over: what it used over `span`. None when a
// step did not come.
std::optional<Idle> measure_idle(ManagedDesk& desk, const fs::path& program, IdleState idle_state,
                                 const fs::path& guide, Clock::duration span) {
    const auto started = Clock::now();
    Child child = Child::spawn({program.string()}, desk.program_env());
    auto main = desk.wait_for_window("Kivo");
    bool ready = child.pid > 0 && main && desk.wait_for_paint(main->id, Clock::now() + kTimeout);
    if (ready && idle_state == IdleState::TrayOnly) ready = close_to_tray(desk);
    if (ready && idle_state == IdleState::GuideOpen) ready = open_guide(desk, program, guide);
    std::optional<Idle> idle;
    if (ready) {
        // The first update check falls 5 s after the start and its answer
        // wakes the window once: start-up work too, over before the span.
        std::this_thread::sleep_until(started + kFirstUpdateCheckOver);
        const double settle_s = wait_for_idle(child.pid);
        const long ticks = cpu_ticks(child.pid);
        const auto woken = wakeups(child.pid);
        const auto ran = run_times_ns(child.pid);
        std::this_thread::sleep_for(span);
        idle = Idle{cpu_ticks(child.pid) - ticks, added_since(woken, wakeups(child.pid)),
                    double(added_since(ran, run_times_ns(child.pid))) / 1e6, load_average(), settle_s};
    }
    child.stop();
    return idle;
}

// An idle Kivo sleeps until something is due: once its start-up work is over
// (see wait_for_idle), the CPU ticks it uses over 10 s ("idle_cpu_ticks",
// and "idle_cpu_ms" as the scheduler counts it) and the times its threads
// woke ("wakeups"), with the load average at the end ("load") and how long
// the start-up work took to settle ("settle_s"), on a desktop with openbox
// and a tray, in three states: the main window shown (0), closed to the tray
// (1), a ten-step guide open in it (2). With KIVO_BENCH_BASELINE naming
// another build of kivo, that one is measured in turns with this one
// ("baseline_..." counters), on the same desktop and the same busy machine.
void BM_IdleCpu(benchmark::State& state) {
    const auto idle_state = IdleState(state.range(0));
    ManagedDesk desk;
    if (!desk.managed()) return state.SkipWithError("no private X server, session bus, tray or window manager");
    const fs::path guide = desk.home() / "ten-steps.kivoguide";
    if (idle_state == IdleState::GuideOpen && !write_small_guide(guide))
        return state.SkipWithError("could not write the guide");
    const char* baseline = std::getenv("KIVO_BENCH_BASELINE");
    std::vector<std::pair<std::string, fs::path>> programs{{"", kivo_binary()}};
    if (baseline && *baseline) programs.emplace_back("baseline_", baseline);
    std::map<std::string, Idle> sums;
    for (auto _ : state) {
        for (const auto& [prefix, program] : programs) {
            // Each in a capture folder of its own: a guide is opened anew.
            std::error_code ignored;
            fs::remove_all(desk.home() / "Pictures" / "Kivo", ignored);
            const auto idle = measure_idle(desk, program, idle_state, guide, 10s);
            if (!idle) return state.SkipWithError("Kivo did not reach the state measured");
            sums[prefix].ticks += idle->ticks;
            sums[prefix].wakeups += idle->wakeups;
            sums[prefix].cpu_ms += idle->cpu_ms;
            sums[prefix].load += idle->load;
            sums[prefix].settle_s += idle->settle_s;
        }
    }
    const auto average = [](double sum) { return benchmark::Counter(sum, benchmark::Counter::kAvgIterations); };
    for (const auto& [prefix, sum] : sums) {
        state.counters[prefix + "idle_cpu_ticks"] = average(double(sum.ticks));
        state.counters[prefix + "wakeups"] = average(double(sum.wakeups));
        state.counters[prefix + "idle_cpu_ms"] = average(sum.cpu_ms);
        state.counters[prefix + "load"] = average(sum.load);
        state.counters[prefix + "settle_s"] = average(sum.settle_s);
    }
}
BENCHMARK(BM_IdleCpu)->ArgName("state")->DenseRange(0, 2)->Unit(benchmark::kSecond)->Iterations(2);

// The first capture after start: from the capture shortcut (Ctrl+Alt+C) to
// the overlay mapped and painted, less the main window's grace time to
// vanish, for a Kivo just started (its first frame on screen), then for a
// second capture of the same Kivo. Each iteration is a new Kivo; the counters
// hold the minimum and median of each over the iterations.
void BM_FirstCapture(benchmark::State& state) {
    Desk desk(true);
    if (!desk.ready()) {
        state.SkipWithError("no private X server, session bus or tray");
        return;
    }
    constexpr double kGraceMs = 450;  // the main window's time to vanish
    (void)desk.first_frame(kivo_binary(), "Kivo");  // the caches, as above
    std::vector<double> first, later;
    for (auto _ : state) {
        Child child;
        if (!desk.start(kivo_binary(), "Kivo", child)) {
            child.stop();
            state.SkipWithError("Kivo showed no painted frame in time");
            return;
        }
        auto one = desk.press_until_dimmed("c", "Kivo overlay 1");
        const bool back = one && desk.escape_back_to("Kivo");
        auto two = back ? desk.press_until_dimmed("c", "Kivo overlay 1") : std::nullopt;
        child.stop();
        if (!two) {
            state.SkipWithError("a capture showed no overlay in time");
            return;
        }
        first.push_back(ms(*one) - kGraceMs);
        later.push_back(ms(*two) - kGraceMs);
        state.SetIterationTime(std::chrono::duration<double>(*one).count() - kGraceMs / 1000);
    }
    state.counters["first_min_ms"] = *std::min_element(first.begin(), first.end());
    state.counters["first_median_ms"] = median(first);
    state.counters["later_min_ms"] = *std::min_element(later.begin(), later.end());
    state.counters["later_median_ms"] = median(later);
}
BENCHMARK(BM_FirstCapture)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

// Waits until the resident memory has not moved by more than 1 MB for
// `still` (or `limit` passed).
void wait_for_settled_memory(pid_t pid, Clock::duration still, Clock::duration limit) {
    const auto deadline = Clock::now() + limit;
    double last = status_mb(pid, "VmRSS");
    auto since = Clock::now();
    while (Clock::now() < deadline && Clock::now() - since < still) {
        std::this_thread::sleep_for(50ms);
        const double now = status_mb(pid, "VmRSS");
        if (std::abs(now - last) > 1.0) {
            last = now;
            since = Clock::now();
        }
    }
}

// A 4K picture opened in a running Kivo (handed to it as a file to open),
// opaque as a capture is (argument 0) or with transparent pixels (1):
// the peak resident memory (VmHWM) before and after, in MB, and the growth
// counted in copies of the picture (3840 x 2160 x 4 bytes). Each iteration
// is a new Kivo; the counters are the medians, with the minimum of the copies.
void BM_Open4KPictureMemory(benchmark::State& state) {
    Desk desk;
    if (!desk.ready()) {
        state.SkipWithError("no private X server, session bus or tray");
        return;
    }
    constexpr double kCopyMb = 3840.0 * 2160 * 4 / (1024 * 1024);
    kivo::RgbaImage picture = kivo::RgbaImage::filled(3840, 2160, 0xFFF0F0F0);
    const bool transparent = state.range(0) != 0;
    for (std::uint32_t y = 0; y < picture.height; ++y)
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            picture.at(x, y)[0] = std::uint8_t((x ^ y) / 15);
            if (transparent) picture.at(x, y)[3] = std::uint8_t(128 + x % 128);
        }
    const fs::path file = desk.home() / "four-k.png";
    {
        auto bytes = kivo::encode_png(picture, 1);
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                                    std::streamsize(bytes->size()));
    }
    const fs::path saved = desk.home() / "Pictures" / "Kivo";
    std::vector<double> idle, open, copies;
    for (auto _ : state) {
        std::error_code ignored;
        fs::remove_all(saved, ignored);
        Child child;
        if (!desk.start(kivo_binary(), "Kivo", child)) {
            child.stop();
            state.SkipWithError("Kivo showed no painted frame in time");
            return;
        }
        // The idle program makes its first overlay ahead of any capture:
        // idle memory, not the picture's.
        const auto overlay_due = Clock::now() + 30s;  // after start-up's fonts, which a busy machine slows
        while (!desk.has_window("Kivo overlay 1") && Clock::now() < overlay_due) std::this_thread::sleep_for(50ms);
        // Its window's buffers fill in after the window is there.
        wait_for_settled_memory(child.pid, 3s, 15s);
        const double idle_peak = status_mb(child.pid, "VmHWM");
        const auto started = Clock::now();
        if (!desk.run_to_end(kivo_binary(), {file.string()})) {
            child.stop();
            state.SkipWithError("the picture was not handed to the running Kivo");
            return;
        }
        // Open once its capture is stored and the memory has settled.
        auto stored = [&] {
            for (const auto& entry : fs::directory_iterator(saved, ignored))
                if (entry.path().extension() == ".png" && entry.file_size(ignored) > 1000) return true;
            return false;
        };
        while (!stored() && Clock::now() - started < kTimeout) std::this_thread::sleep_for(20ms);
        wait_for_settled_memory(child.pid, 1500ms, 20s);
        const double open_peak = status_mb(child.pid, "VmHWM");
        child.stop();
        idle.push_back(idle_peak);
        open.push_back(open_peak);
        copies.push_back((open_peak - idle_peak) / kCopyMb);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
    }
    state.counters["idle_peak_mb"] = median(idle);
    state.counters["open_peak_mb"] = median(open);
    state.counters["copies_median"] = median(copies);
    state.counters["copies_min"] = *std::min_element(copies.begin(), copies.end());
}
BENCHMARK(BM_Open4KPictureMemory)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
