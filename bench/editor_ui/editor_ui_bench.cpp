// The editor's panels and menus per frame, and resizing a 4K picture.

#include <benchmark/benchmark.h>

#include "editor/editor_fixtures.hpp"
#include "editor/image_menus.hpp"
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
    const SaveDialog never = [](std::string, std::string, std::string) {
        return std::optional<std::filesystem::path>();
    };
    const auto ui = [&](shell::Gui& gui) {
        show_menus(gui, e, never);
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
    for (auto _ : state) {
        state.PauseTiming();
        Editor e = f.make(picture);
        state.ResumeTiming();
        benchmark::DoNotOptimize(resize_image(e, 1.5f));
    }
}
BENCHMARK(BM_Resize4kTo150Percent)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace kivo::editor
