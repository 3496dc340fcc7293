// Grabbing and cutting a monitor, against a plain copy of the same bytes:
// the frozen frame as the server sent it (BM_GrabFrame), and the grab
// converted to RGBA into a kept buffer (BM_GrabShm, BM_GrabGetImage).
// Needs an X display ($DISPLAY) at least as large as the grab, such as
//   Xvfb :9 -screen 0 3840x2160x24 & DISPLAY=:9 bench_capture

#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "capture/grab.hpp"
#include "platform/screen_grab.hpp"

namespace {

using kivo::platform::GrabMethod;

void grab(benchmark::State& state, GrabMethod method) {
    const auto width = std::uint32_t(state.range(0)), height = std::uint32_t(state.range(1));
    kivo::RgbaImage out;
    if (!kivo::platform::grab_screen(0, 0, width, height, out, method)) return state.SkipWithError("cannot grab");
    for (auto _ : state) {
        auto grabbed = kivo::platform::grab_screen(0, 0, width, height, out, method);
        benchmark::DoNotOptimize(grabbed);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * width * height * 4);
}

// The frozen frame of a capture: the server writes into a kept shared
// segment, which is the frame; dropping it hands the segment to the next grab.
void BM_GrabFrame(benchmark::State& state) {
    const auto width = std::uint32_t(state.range(0)), height = std::uint32_t(state.range(1));
    if (!kivo::platform::grab_frame(0, 0, width, height, GrabMethod::Shm)) return state.SkipWithError("cannot grab");
    for (auto _ : state) {
        auto frame = kivo::platform::grab_frame(0, 0, width, height, GrabMethod::Shm);
        benchmark::DoNotOptimize(frame);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * width * height * 4);
}

void BM_GrabShm(benchmark::State& state) { grab(state, GrabMethod::Shm); }
void BM_GrabGetImage(benchmark::State& state) { grab(state, GrabMethod::GetImage); }

// The floor: copying the picture's bytes once into memory that is already mapped.
void BM_Memcpy(benchmark::State& state) {
    const std::size_t bytes = std::size_t(state.range(0)) * std::size_t(state.range(1)) * 4;
    std::vector<std::uint8_t> from(bytes, 1), to(bytes, 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}

// The whole first grab of a capture: the monitor, its windows beside it.
void BM_GrabMonitor(benchmark::State& state) {
    auto monitors = kivo::platform::screen_monitors();
    if (!monitors || monitors->empty()) return state.SkipWithError("no monitor");
    for (auto _ : state) {
        auto shot = kivo::capture::grab_monitor(monitors->front(), {0, 0});
        if (!shot) return state.SkipWithError(shot.error().full().c_str());
    }
    state.SetLabel(std::to_string(monitors->front().width) + "x" + std::to_string(monitors->front().height));
}

void BM_Crop(benchmark::State& state) {
    kivo::capture::MonitorShot shot;
    shot.image = kivo::BgrxImage::from_rgba(kivo::RgbaImage::filled(3840, 2160, 0xff336699));
    shot.width = 3840;
    shot.height = 2160;
    for (auto _ : state) {
        auto cut = kivo::capture::crop_to_rect(shot, 100, 100, float(state.range(0)), float(state.range(1)));
        benchmark::DoNotOptimize(cut);
    }
}

#define SIZES ->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(BM_GrabFrame) SIZES;
BENCHMARK(BM_GrabShm) SIZES;
BENCHMARK(BM_GrabGetImage) SIZES;
BENCHMARK(BM_Memcpy) SIZES;
BENCHMARK(BM_Crop)->Args({200, 150})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrabMonitor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
