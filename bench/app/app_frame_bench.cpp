// One frame of the application object with an idle main window: its logic
// pass and UI pass on the UI thread, drawn headless (no renderer), so that
// later work on the frame shows here as added CPU time.

#include <benchmark/benchmark.h>

#include "app/fake_shell.hpp"

namespace kivo::app {
namespace {

void BM_IdleFrame(benchmark::State& state) {
    testing::AppFixture fixture;
    // The fonts a frame asks for are built by the first frames.
    for (int i = 0; i < 3; ++i) fixture.frame();
    for (auto _ : state) fixture.frame();
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kivo::app
