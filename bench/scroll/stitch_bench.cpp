// A scrolling capture of a 1920 x 1080 region over twenty screens of a page,
// the waits taking no time: the frame matching and stitching alone.

#include <benchmark/benchmark.h>

#include "scroll/fake_page.hpp"

namespace {

using namespace kivo;
using namespace kivo::scroll;

void BM_StitchTwentyScreens(benchmark::State& state) {
    const RgbaImage page = noise_page(1920, 1080 * 20, 1);
    const RgbaImage header = noise_page(1920, 60, 2), footer = noise_page(1920, 40, 3);
    for (auto _ : state) {
        state.PauseTiming();
        FakePage fake;
        fake.page = page;
        fake.header = header;
        fake.footer = footer;
        state.ResumeTiming();
        auto [sender, receiver] = channel<ScrollMessage>();
        scroll_capture_thread(ScrollJob{std::move(sender), {}, 0, 0, 0, 0, 1920, 1080}, fake);
        std::optional<ScrollMessage> last;
        while (auto m = receiver.recv()) last = std::move(m);
        auto& done = std::get<Done>(*last);
        if (!done.result || done.result->height != 1080 * 20 + 100) state.SkipWithError("wrong stitch");
        state.counters["grabs"] = double(fake.grabs.size());
    }
}
BENCHMARK(BM_StitchTwentyScreens)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
