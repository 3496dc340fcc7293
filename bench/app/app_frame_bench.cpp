// One frame of the application object with an idle main window: its logic
// pass and UI pass on the UI thread, drawn headless (no renderer), so that
// later work on the frame shows here as added CPU time. With an empty
// library, and with 1,000 and 10,000 captures listed.

#include <benchmark/benchmark.h>

#include <fstream>

#include "app/fake_shell.hpp"

namespace kivo::app {
namespace {

void BM_IdleFrame(benchmark::State& state) {
    testing::AppFixture fixture;
    for (int i = 0; i < state.range(0); ++i)
        std::ofstream(fixture.folder / "Kivo" / ("capture " + std::to_string(i) + ".png")) << "x";
    fixture.app->refresh_library();
    // The fonts a frame asks for are built by the first frames, and the
    // previews asked for come back (as failures: the files are no pictures).
    for (int i = 0; i < 10; ++i) fixture.frame();
    for (auto _ : state) fixture.frame();
}
BENCHMARK(BM_IdleFrame)->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kivo::app
