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
// Also the first capture after start (BM_FirstCapture): from the capture
// shortcut to the overlay on screen, beside a later capture of the same run;
// and the memory a 4K picture open in the editor costs (BM_Open4KPictureMemory).

#include <benchmark/benchmark.h>

#include "core/image.hpp"  // before Xlib, whose macros it must not meet

#include <cmath>
#include <fstream>

#include "private_desk.hpp"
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

// Waits until the start-up work is over: a half second in which the process
// used at most one clock tick (or 30 s passed). The seconds waited.
double wait_for_idle(pid_t pid) {
    const auto start = Clock::now();
    long last = cpu_ticks(pid);
    while (Clock::now() - start < 30s) {
        std::this_thread::sleep_for(500ms);
        const long now = cpu_ticks(pid);
        if (now - last <= 1) break;
        last = now;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// An idle Kivo waits for events: the CPU ticks it uses over 3 s once its
// start-up work is over (see wait_for_idle), shown as the counter
// "idle_cpu_ticks"; "settle_s" is how long that took after its first frame.
void BM_IdleCpu(benchmark::State& state) {
    Desk desk;
    if (!desk.ready()) {
        state.SkipWithError("no private X server, session bus or tray");
        return;
    }
    long ticks = 0;
    double settle_s = 0;
    for (auto _ : state) {
        Child child;
        if (!desk.start(kivo_binary(), "Kivo", child)) {
            child.stop();
            state.SkipWithError("Kivo did not show a painted frame in time");
            return;
        }
        settle_s += wait_for_idle(child.pid);
        const long before = cpu_ticks(child.pid);
        std::this_thread::sleep_for(3s);
        ticks += cpu_ticks(child.pid) - before;
        child.stop();
    }
    state.counters["idle_cpu_ticks"] = benchmark::Counter(double(ticks), benchmark::Counter::kAvgIterations);
    state.counters["settle_s"] = benchmark::Counter(settle_s, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_IdleCpu)->Unit(benchmark::kSecond)->Iterations(1);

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
        wait_for_settled_memory(child.pid, 1s, 10s);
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
