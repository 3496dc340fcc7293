// The editor's panels and menus per frame, and resizing a 4K picture: on the
// UI thread, against what the UI thread spends starting the resize on its
// worker and landing its result.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "editor/editor_fixtures.hpp"
#include "editor/image_menus.hpp"
#include "editor/picture_gate.hpp"
#include "editor/picture_job.hpp"
#include "editor/ui/menus.hpp"
#include "editor/ui/tools_panel.hpp"
#include "theme/widget_harness.hpp"

namespace kivo::editor {
namespace {

using namespace testing;

// One frame of the side panel (Shape tool with a selected Rect), the status
// row and the top bar, as the main window draws them.
void BM_PanelsAndMenusFrame(benchmark::State& state) {
    test::WidgetHarness h(true, ImVec2(1360, 840));
    Fixture f;
    Editor e = f.make(1920, 1080);
    e.annotations.push_back(rect({10, 10}, {300, 200}));
    e.tool = Tool::Shape;
    e.selected = 0;
    const auto ui = [&](shell::Gui& gui) {
        show_menus(gui, e);
        show_tools_panel(gui, e);
        show_status_bar(gui, e);
    };
    h.frame(ui);
    for (auto _ : state) benchmark::DoNotOptimize(h.frame(ui));
}
BENCHMARK(BM_PanelsAndMenusFrame)->Unit(benchmark::kMicrosecond);

void BM_Resize4kTo150Percent(benchmark::State& state) {
    Fixture f;
    const RgbaImage picture = gradient(3840, 2160);
    std::optional<Editor> e;
    for (auto _ : state) {
        state.PauseTiming();
        e.reset();  // freeing the last pictures is not the resize's
        e.emplace(f.make(picture));
        state.ResumeTiming();
        benchmark::DoNotOptimize(resize_image(*e, 1.5f));
    }
}

double min_of(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// The resize whole on the UI thread, as the menu did it before.
BENCHMARK(BM_Resize4kTo150Percent)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5)
    ->ComputeStatistics("min", min_of);

// What the menu's click costs the UI thread now: handing the resize to its worker.
void BM_StartResize4kTo150Percent(benchmark::State& state) {
    Fixture f;
    const RgbaImage picture = gradient(3840, 2160);
    std::optional<Editor> e;
    for (auto _ : state) {
        state.PauseTiming();
        e.reset();
        e.emplace(f.make(picture));
        auto change = resize_change(*e, 1.5f);
        state.ResumeTiming();
        start_picture_job(*e, std::move(*change), Waker{});
        state.PauseTiming();
        benchmark::DoNotOptimize(finish_picture_job(*e));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartResize4kTo150Percent)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5)
    ->ComputeStatistics("min", min_of);

// The frame that lands the finished resize: the undo step, the new picture, the marks.
void BM_LandResize4kTo150Percent(benchmark::State& state) {
    Fixture f;
    const RgbaImage picture = gradient(3840, 2160);
    std::optional<Editor> e;
    for (auto _ : state) {
        state.PauseTiming();
        e.reset();
        e.emplace(f.make(picture));
        for (int i = 0; i < 50; ++i) e->annotations.push_back(rect({10.0f + i, 10}, {300, 200.0f + i}));
        PictureGate gate;
        start_picture_job(*e, gate.hold(*resize_change(*e, 1.5f)), gate.waker());
        gate.release();
        gate.wait_woken();
        state.ResumeTiming();
        benchmark::DoNotOptimize(picture_job_upkeep(*e));
    }
}
BENCHMARK(BM_LandResize4kTo150Percent)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5)
    ->ComputeStatistics("min", min_of);

}  // namespace
}  // namespace kivo::editor
