// Speed of the editor's document work on a 4K picture: saving in each
// format, the UI thread's share of starting a background save, undo steps
// with many marks, and copying the whole picture.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "editor/editor_fixtures.hpp"
#include "editor/save.hpp"
#include "editor/save_worker.hpp"
#include "test_support/temp_dir.hpp"

namespace {

using namespace kivo;
using namespace kivo::editor;
using namespace kivo::editor::testing;

constexpr std::uint32_t kW = 3840, kH = 2160;

// Fifty marks of the drawn kinds over the picture.
std::vector<Annotation> fifty_marks() {
    std::vector<Annotation> out;
    for (int i = 0; i < 50; ++i) {
        const float x = float(100 + (i % 10) * 360), y = float(100 + (i / 10) * 400);
        switch (i % 5) {
        case 0: out.push_back(arrow({x, y}, {x + 250, y + 180})); break;
        case 1: out.push_back(rect({x, y}, {x + 300, y + 200})); break;
        case 2: out.push_back(mark(Kind::Text{{x, y}, "Look here", 40, true})); break;
        case 3: out.push_back(mark(Kind::Step{{x + 40, y + 40}, std::uint32_t(i), 30})); break;
        default: out.push_back(mark(Kind::Pen{{{x, y}, {x + 80, y + 120}, {x + 200, y + 30}}})); break;
        }
    }
    return out;
}

void BM_SaveEdit4K(benchmark::State& state) {
    static const char* const kNames[] = {"shot.png", "shot.jpg", "shot.pdf"};
    test_support::TempDir dir;
    const RgbaImage picture = gradient(kW, kH);
    const auto marks = fifty_marks();
    const auto path = dir / kNames[state.range(0)];
    for (auto _ : state) {
        auto saved = save_edit(path, picture, marks, plain_effects(), 1, true);
        if (!saved) state.SkipWithError(saved.error().full().c_str());
    }
}
BENCHMARK(BM_SaveEdit4K)->ArgNames({"png0_jpg1_pdf2"})->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a frame pays to hand a save to the worker (the copy of the marks and
// the thread's start), not the save itself.
void BM_StartBackgroundSave(benchmark::State& state) {
    test_support::TempDir dir;
    Fixture f;
    Editor e = f.make(gradient(kW, kH));
    e.path = dir / "shot.png";
    e.annotations = fifty_marks();
    for (auto _ : state) {
        start_background_save(e, Waker{}, false);
        state.PauseTiming();
        e.save_job->thread.join();
        e.save_job.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartBackgroundSave)->Unit(benchmark::kMicrosecond)->Iterations(5);

void BM_PushUndoAndUndo50Marks(benchmark::State& state) {
    Fixture f;
    Editor e = f.make(gradient(kW, kH));
    e.annotations = fifty_marks();
    for (auto _ : state) {
        e.push_undo();
        e.undo();
    }
}
BENCHMARK(BM_PushUndoAndUndo50Marks)->Unit(benchmark::kMicrosecond);

void BM_CopyPicture4K(benchmark::State& state) {
    Fixture f;
    Editor e = f.make(gradient(kW, kH));
    e.annotations = fifty_marks();
    for (auto _ : state) benchmark::DoNotOptimize(e.copy_picture());
}
BENCHMARK(BM_CopyPicture4K)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
