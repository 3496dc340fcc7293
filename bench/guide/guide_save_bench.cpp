// Saving a guide of 100 full-HD steps made of real screen pictures (the
// folder KIVO_BENCH_SCREENS of bench/make_screens.sh, pictures of at least
// 1920 x 1080; skipped without it): the first save (every picture encoded for
// the page, every picture file written), and a save after a caption edit,
// which must reuse every encoding and write no picture again.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "desktop_picture.hpp"
#include "guide/export/page.hpp"

namespace {

using namespace kivo;
using namespace kivo::guide;

constexpr std::uint32_t kWidth = 1920, kHeight = 1080;
constexpr int kSteps = 100;

// Each step is a different full-HD view of the screens (cut at its own
// place), with a menu-sized region changed as clicking through an
// application does; none without screens.
GuideDoc hundred_steps() {
    const std::vector<RgbaImage> screens = bench::screen_pictures(kWidth, kHeight);
    GuideDoc doc;
    doc.title = "A long guide";
    for (int i = 0; i < kSteps && !screens.empty(); ++i) {
        const RgbaImage& screen = screens[std::size_t(i) % screens.size()];
        const std::uint32_t dx = std::uint32_t(i * 53) % (screen.width - kWidth + 1),
                            dy = std::uint32_t(i * 29) % (screen.height - kHeight + 1);
        RgbaImage p = bench::cut(screen, dx, dy, kWidth, kHeight);
        const std::uint32_t x0 = 320 + std::uint32_t(i * 37) % 1400, y0 = 80 + std::uint32_t(i * 53) % 900;
        for (std::uint32_t y = y0; y < y0 + 90; ++y)
            for (std::uint32_t x = x0; x < x0 + 180; ++x) p.at(x, y)[2] = std::uint8_t(i * 2);
        GuideStep step;
        step.title = "Click here";
        step.shot = *Shot::encode(p);
        step.marker = Marker{0.5f, 0.5f};
        doc.steps.push_back(std::move(step));
    }
    return doc;
}

const GuideDoc& guide() {
    static const GuideDoc doc = hundred_steps();
    return doc;
}

bool skipped_without_screens(benchmark::State& state) {
    if (!guide().steps.empty()) return false;
    state.SkipWithError("no screen pictures: set KIVO_BENCH_SCREENS (see bench/make_screens.sh)");
    return true;
}

std::filesystem::path fresh_folder() {
    std::string pattern = "/tmp/kivo-bench-XXXXXX";
    return ::mkdtemp(pattern.data());
}

void BM_FirstSave(benchmark::State& state) {
    if (skipped_without_screens(state)) return;
    const GuideDoc& doc = guide();
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto folder = fresh_folder();
        page_export::ExportCache cache;
        state.ResumeTiming();
        bytes = *page_export::save_guide(folder / "guide.html", doc, cache);
        state.PauseTiming();
        std::filesystem::remove_all(folder);
        state.ResumeTiming();
    }
    state.counters["page_MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_FirstSave)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SaveAfterCaptionEdit(benchmark::State& state) {
    if (skipped_without_screens(state)) return;
    GuideDoc doc = guide();
    const auto folder = fresh_folder();
    page_export::ExportCache cache;
    (void)page_export::save_guide(folder / "guide.html", doc, cache);
    const std::size_t encoded = cache.images.size();
    std::uint64_t bytes = 0;
    int edit = 0;
    for (auto _ : state) {
        doc.steps[50].title = "Edited " + std::to_string(++edit);
        bytes = *page_export::save_guide(folder / "guide.html", doc, cache);
    }
    state.counters["page_MB"] = double(bytes) / 1e6;
    state.counters["new_encodings"] = double(cache.images.size() - encoded);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SaveAfterCaptionEdit)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
