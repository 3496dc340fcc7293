// Speed of the compositor, the pixel effects, flood fill and resampling on
// 4K pictures; the compositor also in memcpy passes and page faults.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "editor/render/effects.hpp"
#include "editor/render/fixtures.hpp"
#include "editor/render/flood_fill.hpp"
#include "editor/render/kept_render.hpp"
#include "editor/render/render_picture.hpp"
#include "minor_faults.hpp"
#include "resize/resize.hpp"

namespace {

using namespace kivo;
using namespace kivo::editor;
using model::Annotation;
using model::Kind;

constexpr std::uint32_t kW = 3840, kH = 2160;

RgbaImage picture() { return render::testing::gradient(kW, kH); }
RgbaImage uniform_picture() { return render::testing::solid(kW, kH, {200, 200, 200, 255}); }

Annotation mark(Kind::Variant v, model::Rgba c = {235, 59, 52, 255}) { return render::testing::mark(std::move(v), c, 6); }

// Twenty marks of every drawn kind spread over the picture.
std::vector<Annotation> twenty_marks() {
    std::vector<Annotation> out;
    for (int i = 0; i < 20; ++i) {
        const float x = float(150 + (i % 5) * 700), y = float(150 + (i / 5) * 480);
        switch (i % 10) {
        case 0: out.push_back(mark(Kind::Arrow{{x, y}, {x + 400, y + 250}})); break;
        case 1: out.push_back(mark(Kind::Rect{{x, y}, {x + 500, y + 300}})); break;
        case 2: out.push_back(mark(Kind::Ellipse{{x, y}, {x + 500, y + 300}})); break;
        case 3: out.push_back(mark(Kind::Pen{{{x, y}, {x + 100, y + 200}, {x + 250, y + 50}, {x + 450, y + 300}}})); break;
        case 4: out.push_back(mark(Kind::Highlight{{{x, y}, {x + 500, y}}}, {255, 214, 0, 255})); break;
        case 5: out.push_back(mark(Kind::Text{{x, y}, "Annotation text", 48, true})); break;
        case 6: out.push_back(mark(Kind::Step{{x + 50, y + 50}, std::uint32_t(i), 40})); break;
        case 7: out.push_back(mark(Kind::Stamp{{x + 80, y + 80}, 160, model::StampShape::Star})); break;
        case 8: out.push_back(mark(Kind::Line{{x, y}, {x + 500, y + 300}})); break;
        default: out.push_back(mark(Kind::Text{{x, y}, "Turned", 60, false})); out.back().rotation = 0.4f; break;
        }
    }
    return out;
}

// One memcpy of a 4K picture between two buffers already in place (`copy`
// kept by the caller, so that its pages are not counted as the render's
// faults): the unit the compositor's cost is measured in, in ms (the fastest of a few).
double memcpy_pass_ms(const RgbaImage& img, RgbaImage& copy) {
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(copy.pixels.data(), img.pixels.data(), img.pixels.size());
        benchmark::DoNotOptimize(copy.pixels.data());
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// Rendering picture after picture into one buffer (arg 1), into a fresh
// picture each time (arg 0), or into the storage kept between the renders
// that saves and exports encode (arg 2). Counters: the render in
// memcpy passes measured in the same run ("passes"), and the minor page
// faults per render after the first ("faults_per_render").
void BM_RenderPicture4K(benchmark::State& state) {
    const RgbaImage img = picture();
    std::vector<Annotation> marks = twenty_marks();
    marks.insert(marks.begin(), mark(Kind::Blur{{0, 0}, {float(kW), float(kH)}, model::BlurStyle::Gaussian, 100}));
    const model::Effects effects{12, {30, 30, 30, 255}, true};
    const std::int64_t reuse = state.range(0);
    RgbaImage out, copy = img;
    // The first render finds no memory in place.
    render::render_picture(img, marks, effects, out);
    if (reuse == 2) {
        const render::KeptRender first(img, marks, effects);
    }
    const std::int64_t faults_before = bench::minor_faults();
    double total_ms = 0, passes_sum = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (reuse == 1) {
            render::render_picture(img, marks, effects, out);
            benchmark::DoNotOptimize(out.pixels.data());
        } else if (reuse == 2) {
            const render::KeptRender kept(img, marks, effects);
            benchmark::DoNotOptimize(kept.image().pixels.data());
        } else {
            benchmark::DoNotOptimize(render::render_picture(img, marks, effects));
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        total_ms += ms;
        // Each render against a memcpy measured beside it, so that both see the same load.
        state.PauseTiming();
        passes_sum += ms / memcpy_pass_ms(img, copy);
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["passes"] = passes_sum / n;
    state.counters["render_ms"] = total_ms / n;
    state.counters["faults_per_render"] = double(bench::minor_faults() - faults_before) / n;
}
BENCHMARK(BM_RenderPicture4K)->ArgNames({"reuse"})->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
// CPU time of every thread: the work done, whatever else the machine runs.
BENCHMARK(BM_RenderPicture4K)->Name("BM_RenderPicture4K_all_threads")->Arg(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The unit the compositor's cost is measured in: one pass over a 4K picture.
void BM_Copy4K(benchmark::State& state) {
    const RgbaImage img = picture();
    RgbaImage copy = img;
    for (auto _ : state) {
        std::memcpy(copy.pixels.data(), img.pixels.data(), img.pixels.size());
        benchmark::DoNotOptimize(copy.pixels.data());
    }
}
BENCHMARK(BM_Copy4K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Copy4K)->Name("BM_Copy4K_all_threads")->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_MarksOnly4K(benchmark::State& state) {
    const RgbaImage img = picture();
    const std::vector<Annotation> marks = twenty_marks();
    for (auto _ : state) benchmark::DoNotOptimize(render::render_picture(img, marks, {0, {0, 0, 0, 255}, false}));
}
BENCHMARK(BM_MarksOnly4K)->Unit(benchmark::kMillisecond);

void BM_Effect4K(benchmark::State& state) {
    const RgbaImage base = state.range(0) == 4 ? uniform_picture() : picture();
    const render::PixelRegion all{0, 0, kW, kH};
    RgbaImage img = base;  // reused, so that no allocation or release is timed
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(base.pixels.begin(), base.pixels.end(), img.pixels.begin());
        state.ResumeTiming();
        switch (state.range(0)) {
        case 0: render::pixelate(img, all, 100); break;
        case 1: render::gaussian(img, all, 100); break;
        case 2: render::spotlight(img, {1000, 500, 2000, 1500}); break;
        case 3: render::magnify(img, 0, 0, float(kW), float(kH), 2); break;
        case 4: render::fill(img, 10, 10, 0, {1, 2, 3, 255}); break;
        }
        benchmark::DoNotOptimize(img.pixels.data());
    }
}
BENCHMARK(BM_Effect4K)->ArgNames({"pixelate0_gaussian1_spotlight2_magnify3_fill4"})->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_GaussianStrength4K(benchmark::State& state) {
    const RgbaImage base = picture();
    RgbaImage img = base;
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(base.pixels.begin(), base.pixels.end(), img.pixels.begin());
        state.ResumeTiming();
        render::gaussian(img, {0, 0, kW, kH}, float(state.range(0)));
        benchmark::DoNotOptimize(img.pixels.data());
    }
}
BENCHMARK(BM_GaussianStrength4K)->Arg(5)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_FloodFillMaskUniform4K(benchmark::State& state) {
    const RgbaImage img = uniform_picture();
    for (auto _ : state) benchmark::DoNotOptimize(render::flood_fill_mask(img, 1920, 1080, 0));
}
BENCHMARK(BM_FloodFillMaskUniform4K)->Unit(benchmark::kMillisecond);

void BM_Resize4KTo1080p(benchmark::State& state) {
    const RgbaImage img = picture();
    resize::Resampler r = resize::make_resampler(kW, kH, 1920, 1080);
    for (auto _ : state) benchmark::DoNotOptimize(resize::resize_rgba(r, img));
}
BENCHMARK(BM_Resize4KTo1080p)->Unit(benchmark::kMillisecond);

void BM_Resize1080pTo4K(benchmark::State& state) {
    RgbaImage img = picture();
    img = resize::resize_frame(img, 1920, 1080);
    resize::Resampler r = resize::make_resampler(1920, 1080, kW, kH);
    for (auto _ : state) benchmark::DoNotOptimize(resize::resize_rgba(r, img));
}
BENCHMARK(BM_Resize1080pTo4K)->Unit(benchmark::kMillisecond);

// Marks far beyond the picture: a million-point pen zig-zagging across it over
// and over, the same pen never going the same way twice (each stroke a
// five-hundredth of a pixel lower), and a step of radius 3e38 over it. Each
// should cost about what the picture's area does.
void BM_OversizedMark4K(benchmark::State& state) {
    const RgbaImage img = uniform_picture();
    std::vector<Annotation> marks;
    if (state.range(0) != 1) {
        const bool repeats = state.range(0) == 0;
        std::vector<model::P> pts(1'000'000);
        for (std::size_t i = 0; i < pts.size(); ++i)
            pts[i] = {i % 2 ? 3000.0f : 500.0f, repeats ? float(i % 2000) : float(i) * 0.002f};
        marks.push_back(mark(Kind::Pen{std::move(pts)}));
    } else {
        marks.push_back(mark(Kind::Step{{1920, 1080}, 1, 3e38f}));
    }
    for (auto _ : state) benchmark::DoNotOptimize(render::render_picture(img, marks, {}));
}
BENCHMARK(BM_OversizedMark4K)->ArgNames({"pen0_step1_finepen2"})->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
