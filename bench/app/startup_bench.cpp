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
// shortcut to the overlay on screen, beside a later capture of the same run.

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "private_desk.hpp"

namespace {

using namespace kivo::bench;

// One iteration starts the bare window, then Kivo; the iteration's time is
// Kivo's, and the counters hold both medians and their ratio.
void BM_StartToFirstFrame(benchmark::State& state) {
    Desk desk;
    if (!desk.ready()) {
        state.SkipWithError("no private X server or session bus");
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
}
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

// CPU time (user and system, in clock ticks) a process has used so far.
long cpu_ticks(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The fields after the command's closing bracket; utime and stime are the 12th and 13th.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i) {
        if (i == 12) utime = std::stol(field);
        if (i == 13) stime = std::stol(field);
    }
    return utime + stime;
}

// An idle Kivo waits for events: the CPU ticks it uses over 3 s once it is
// up (1 s after its first frame), shown as the counter "idle_cpu_ticks".
void BM_IdleCpu(benchmark::State& state) {
    Desk desk;
    if (!desk.ready()) {
        state.SkipWithError("no private X server or session bus");
        return;
    }
    long ticks = 0;
    for (auto _ : state) {
        Child child;
        if (!desk.start(kivo_binary(), "Kivo", child)) {
            child.stop();
            state.SkipWithError("Kivo did not show a painted frame in time");
            return;
        }
        std::this_thread::sleep_for(1s);
        const long before = cpu_ticks(child.pid);
        std::this_thread::sleep_for(3s);
        ticks += cpu_ticks(child.pid) - before;
        child.stop();
    }
    state.counters["idle_cpu_ticks"] = benchmark::Counter(double(ticks), benchmark::Counter::kAvgIterations);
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
        state.SkipWithError("no private X server or session bus");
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

}  // namespace
