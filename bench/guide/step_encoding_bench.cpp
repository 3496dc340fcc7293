// Encoding a recorded step's picture on the encoder thread: shrink to the
// guide's quality, PNG, attach. A user clicking five times a second gives it
// 200 ms a picture.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "desktop_picture.hpp"
#include "guide/recorder/shot_encoder.hpp"

namespace {

using namespace kivo;
using namespace kivo::guide;

void BM_StepEncoding(benchmark::State& state) {
    const auto width = std::uint32_t(state.range(0)), height = std::uint32_t(state.range(1));
    const auto quality = GuideQuality(state.range(2));
    const RgbaImage picture = bench::desktop_picture(width, height);
    StepList steps;
    steps.steps.push_back(RecordedStep{Action{}, 1, nullptr, std::nullopt});
    for (auto _ : state) {
        state.PauseTiming();
        ShotJob job{{1}, picture};  // the copy is the recorder's grab, not the encoder's work
        state.ResumeTiming();
        encode_shot_job(std::move(job), largest_side(quality), steps);
    }
    state.counters["png_KB"] = double(steps.steps[0].shot->png.size()) / 1e3;
    state.counters["out_w"] = double(steps.steps[0].shot->width);
}
BENCHMARK(BM_StepEncoding)
    ->ArgNames({"w", "h", "quality"})
    ->Args({1920, 1080, int(GuideQuality::Balanced)})
    ->Args({3840, 2160, int(GuideQuality::Balanced)})
    ->Args({3840, 2160, int(GuideQuality::Sharp)})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(5)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::ranges::min_element(v); })
    ->ReportAggregatesOnly(true);

}  // namespace
