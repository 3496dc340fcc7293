// One frame of the application object with an idle main window: its logic
// pass and UI pass on the UI thread, drawn headless (no renderer), so that
// later work on the frame shows here as added CPU time. With an empty
// library, and with 1,000 and 10,000 captures listed. And the UI thread's
// share of storing a new 4K capture, against the whole save it used to wait for.

#include <benchmark/benchmark.h>

#include <fstream>

#include "app/fake_shell.hpp"
#include "stripes_4k.hpp"
#include "test_support/process.hpp"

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

// The UI thread's time in finish_capture: the editor opens while the save
// worker writes the file; each save is waited for outside the timing.
void BM_FinishCapture4K(benchmark::State& state) {
    testing::AppFixture fixture;
    fixture.app->settings.copy_after_capture = false;
    const RgbaImage picture = bench::stripes_4k();
    for (auto _ : state) {
        state.PauseTiming();
        RgbaImage copy = picture;
        state.ResumeTiming();
        fixture.app->finish_capture(fixture.headless.gui(), std::move(copy));
        state.PauseTiming();
        test_support::wait_until([&] {
            fixture.frame();
            const editor::Editor* e = fixture.app->open_editor();
            return e && !e->save_job;
        }, std::chrono::minutes(2));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FinishCapture4K)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same picture saved on the UI thread, as a capture was stored before.
void BM_SaveCaptureOnUiThread4K(benchmark::State& state) {
    test_support::TempDir dir;
    const RgbaImage picture = bench::stripes_4k();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        editor::Editor e(dir.path() / ("capture " + std::to_string(n++) + ".png"), picture, std::nullopt, false);
        state.ResumeTiming();
        if (!e.save()) state.SkipWithError("the save failed");
    }
}
BENCHMARK(BM_SaveCaptureOnUiThread4K)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kivo::app
