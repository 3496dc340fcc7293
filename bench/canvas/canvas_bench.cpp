// The canvas on a 4K capture: the UI pass of one frame of a move drag with 50
// marks, the tile rebuild after a Blur change, and the texture bands.

#include <benchmark/benchmark.h>

#include <cmath>

#include "editor/editor_fixtures.hpp"
#include "editor/texture_bands.hpp"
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

void BM_TileRebuildAfterBlurChange(benchmark::State& state) {
    Canvas c;
    for (auto _ : state) {
        c.e.effects_stale = true;
        c.frame();
    }
}
BENCHMARK(BM_TileRebuildAfterBlurChange)->Unit(benchmark::kMillisecond);

void BM_ToColorImage4K(benchmark::State& state) {
    const RgbaImage picture = gradient(kW, kH);
    const auto cores = std::uint32_t(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(to_color_image(picture, 0, 0, kW, kH, cores));
}
BENCHMARK(BM_ToColorImage4K)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kivo::editor
