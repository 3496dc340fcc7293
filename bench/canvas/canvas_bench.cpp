// The canvas on a 4K capture: the UI pass of one frame of a move drag with 50
// marks, the tile rebuild after a Blur change (whole against only what the
// change touched), and the texture bands.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "editor/editor_fixtures.hpp"
#include "editor/render/pixel_effects.hpp"
#include "editor/texture_bands.hpp"
#include "editor/ui/canvas_textures.hpp"
#include "editor/ui/canvas.hpp"
#include "shell/headless.hpp"
#include "theme/fonts_setup.hpp"

namespace kivo::editor {
namespace {

using namespace testing;

constexpr std::uint32_t kW = 3840, kH = 2160;

// 50 marks of mixed kinds, with text, 10 of them turned.
std::vector<Annotation> fifty_marks() {
    std::vector<Annotation> out;
    for (int i = 0; i < 50; ++i) {
        const float x = float(100 + (i % 10) * 360), y = float(100 + (i / 10) * 400);
        Annotation a;
        switch (i % 10) {
            case 0: a = arrow({x, y}, {x + 250, y + 120}, 6); break;
            case 1: a = rect({x, y}, {x + 200, y + 150}); break;
            case 2: a = mark(Kind::Ellipse{{x, y}, {x + 200, y + 150}}); break;
            case 3: a = mark(Kind::Text{{x, y}, "Look here: the setting", 40, i % 20 == 3}); break;
            case 4: a = mark(Kind::Step{{x, y}, std::uint32_t(i), 30}); break;
            case 5: a = mark(Kind::Stamp{{x + 50, y + 50}, 80, model::StampShape(i % 24)}); break;
            case 6: {
                std::vector<P> pts;
                for (int k = 0; k < 80; ++k) pts.push_back({x + float(k) * 3, y + 20 * std::sin(float(k) / 5)});
                a = mark(Kind::Pen{pts});
                break;
            }
            case 7: a = mark(Kind::Highlight{{{x, y}, {x + 300, y}}}); break;
            case 8: a = mark(Kind::Line{{x, y}, {x + 300, y + 200}}); break;
            default: a = blur({x, y}, {x + 200, y + 100}); break;
        }
        if (i % 5 == 1) a.rotation = 0.3f;
        out.push_back(std::move(a));
    }
    return out;
}

struct Canvas {
    Canvas() {
        theme::register_fonts(h.gui().fonts());
        e.annotations = fifty_marks();
        e.fit = false;
        e.zoom = 0.5f;
        e.tool = Tool::Select;
        frame();
        frame();
    }
    void frame() {
        h.frame([&](shell::Gui& gui) {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({1920, 1080});
            ImGui::Begin("editor", nullptr, ImGuiWindowFlags_NoDecoration);
            show_canvas(gui, e);
            ImGui::End();
        });
    }
    shell::HeadlessGui h{ImVec2(1920, 1080)};
    Fixture f;
    Editor e = f.make(gradient(kW, kH));
};

void BM_MoveDragFrame(benchmark::State& state) {
    Canvas c;
    // Press on the first arrow and keep dragging it.
    const auto at = [&](P p) { return ImVec2{c.e.canvas_origin.x + p.x * c.e.zoom, c.e.canvas_origin.y + p.y * c.e.zoom}; };
    c.h.io().MousePos = at({150, 124});
    c.h.io().MouseDown[0] = true;
    c.frame();
    float dx = 0;
    for (auto _ : state) {
        dx = dx > 40 ? 0 : dx + 2;
        c.h.io().MousePos = at({160 + dx, 130});
        c.frame();
    }
    state.counters["marks"] = double(c.e.annotations.size());
}
BENCHMARK(BM_MoveDragFrame)->Unit(benchmark::kMillisecond);

// The tiles rebuilt whole after any change of an effect mark, as the canvas
// did before it kept the picture with its effects: every mark applied to a
// fresh copy of the picture, every tile converted and sent whole.
void rebuild_whole(shell::Textures& textures, Editor& e) {
    const RgbaImage shown = render::apply_pixel_effects(*e.picture, e.annotations);
    auto& tiles = canvas_textures(e).tiles;
    const auto rects = tile_rects(shown.width, shown.height, textures.max_side());
    for (std::size_t i = 0; i < rects.size() && i < tiles.size(); ++i)
        tiles[i].texture.set(to_color_image(shown, rects[i].x, rects[i].y, rects[i].w, rects[i].h));
}

double median_of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A Blur change at 4K with 50 marks: the UI thread's time from the change to
// the frame that shows it, the whole rebuild against the new one in turns.
// Scenario 0: the strength of a 600 x 400 blur; 1: that blur moved by 40
// pixels; 2: a new blur added; 3: the strength of a blur over the whole
// picture (worked out off the UI thread; the UI thread's share is counted,
// and the time until the change shows is reported beside it).
void BM_BlurChange4K(benchmark::State& state) {
    Canvas c;
    const int scenario = int(state.range(0));
    const std::size_t last = c.e.annotations.size();
    const P far{kW, kH};
    c.e.annotations.push_back(scenario == 3 ? mark(Kind::Blur{{0, 0}, far, model::BlurStyle::Gaussian, 30})
                                            : mark(Kind::Blur{{1000, 600}, {1600, 1000}, model::BlurStyle::Gaussian, 30}));
    c.e.effects_stale = true;
    c.frame();
    wait_for_tiles(c.e);
    c.frame();
    int step = 0;
    const auto change = [&] {
        ++step;
        Kind::Blur& b = *c.e.annotations[last].kind.get<Kind::Blur>();
        if (scenario == 0 || scenario == 3) b.strength = step % 2 ? 60.0f : 30.0f;
        if (scenario == 1) b.a.x = 1000.0f + float(step % 2 * 40), b.b.x = b.a.x + 600.0f;
        if (scenario == 2) {
            if (c.e.annotations.size() > last + 1) c.e.annotations.pop_back();
            else c.e.annotations.push_back(mark(Kind::Blur{{2000, 1200}, {2500, 1500}, model::BlurStyle::Gaussian, 50}));
        }
        c.e.effects_stale = true;
    };
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::vector<double> whole, touched, shown_after;
    for (auto _ : state) {
        change();
        auto t0 = Clock::now();
        rebuild_whole(c.h.gui().textures(), c.e);
        c.e.effects_stale = false;
        c.frame();
        whole.push_back(ms(Clock::now() - t0));
        // The kept picture catches up with the change the whole rebuild showed.
        c.e.effects_stale = true;
        c.frame();
        wait_for_tiles(c.e);
        c.frame();

        change();
        const auto start = Clock::now();
        c.frame();
        Clock::duration ui = Clock::now() - start;
        if (tiles_busy(c.e)) {
            wait_for_tiles(c.e);
            t0 = Clock::now();
            c.frame();
            ui += Clock::now() - t0;
        }
        touched.push_back(ms(ui));
        shown_after.push_back(ms(Clock::now() - start));
        state.SetIterationTime(std::chrono::duration<double>(ui).count());
    }
    state.counters["whole_min_ms"] = *std::min_element(whole.begin(), whole.end());
    state.counters["whole_median_ms"] = median_of(whole);
    state.counters["new_min_ms"] = *std::min_element(touched.begin(), touched.end());
    state.counters["new_median_ms"] = median_of(touched);
    state.counters["ratio_median"] = median_of(touched) / median_of(whole);
    // From the change to the frame that shows it, the worker's time included.
    state.counters["shown_after_median_ms"] = median_of(shown_after);
}
BENCHMARK(BM_BlurChange4K)->ArgNames({"scenario"})->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_ToColorImage4K(benchmark::State& state) {
    const RgbaImage picture = gradient(kW, kH);
    const auto cores = std::uint32_t(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(to_color_image(picture, 0, 0, kW, kH, cores));
}
BENCHMARK(BM_ToColorImage4K)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kivo::editor
