// One frame of the application with a 100-step guide open in the main
// window at its first size (1360 × 840): the steps list with its 100 rows,
// the side panel, the step view with the shown step's picture and marker,
// the top bar and the status line, drawn headless (no renderer). Every
// thumbnail and the shown picture are decoded into textures before the
// timing, as they are once the guide has been open a moment. The same with a
// guide of 100,000 steps that take the 100 pictures in turn.

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <imgui_internal.h>

#include "app/fake_shell.hpp"
#include "app/guide_window_checks.hpp"
#include "guide/desktop_picture.hpp"
#include "guide/editor/ui/list_logic.hpp"
#include "test_support/process.hpp"

namespace kivo::app {
namespace {

using guide::editor::GuideEditor;

constexpr std::size_t kSteps = 100;
constexpr std::uint32_t kShotWidth = 1920, kShotHeight = 1080;

// The desktop picture with a window of its own per step, so that no two
// steps share a picture (and a thumbnail).
RgbaImage step_picture(const RgbaImage& desktop, std::size_t i) {
    RgbaImage p = desktop;
    const std::uint32_t x0 = 380 + std::uint32_t(i * 37 % 900), y0 = 100 + std::uint32_t(i * 53 % 600);
    for (std::uint32_t y = y0; y < y0 + 360; ++y)
        for (std::uint32_t x = x0; x < x0 + 560; ++x) {
            std::uint8_t* px = p.at(x, y);
            const bool title_bar = y < y0 + 28;
            const bool text = !title_bar && (y / 14) % 2 == 0 && (x / 6) % 7 != 0 && x < x0 + 100 + i * 4;
            px[0] = title_bar ? std::uint8_t(40 + i) : text ? 30 : 250;
            px[1] = title_bar ? std::uint8_t(90 + i) : text ? 30 : 250;
            px[2] = title_bar ? 200 : text ? 30 : 250;
        }
    return p;
}

// Captions as a recorded and edited guide has them: some from the action,
// some typed, some too long for one line of the list.
guide::GuideStep step(guide::ShotRef shot, std::size_t i) {
    static const char* const titles[] = {
        "",           "Open the File menu",
        "",           "Choose \u201cExport as PDF\u201d from the list of formats the dialog offers",
        "Press Save", "",
    };
    static const guide::Action actions[] = {
        {guide::Action::Click{guide::MouseButton::Left, 1}},
        {guide::Action::Type{"quarterly report", "Enter"}},
        {guide::Action::Key{"Ctrl+S"}},
    };
    guide::GuideStep s;
    s.title = titles[i % std::size(titles)];
    s.action = actions[i % std::size(actions)];
    s.shot = std::move(shot);
    s.marker = guide::Marker{0.2f + float(i % 7) / 10, 0.15f + float(i % 5) / 7};
    return s;
}

// The 100 steps, made once: encoding 100 full-HD pictures takes seconds.
const guide::GuideDoc& hundred_steps() {
    static const guide::GuideDoc doc = [] {
        const RgbaImage desktop = bench::desktop_picture(kShotWidth, kShotHeight);
        std::vector<guide::ShotRef> shots(kSteps);
        std::vector<std::thread> workers;
        for (std::size_t w = 0; w < 3; ++w)
            workers.emplace_back([&, w] {
                for (std::size_t i = w; i < kSteps; i += 3) shots[i] = *guide::Shot::encode(step_picture(desktop, i));
            });
        for (std::thread& t : workers) t.join();
        guide::GuideDoc d;
        d.title = "Export the quarterly report";
        for (std::size_t i = 0; i < kSteps; ++i) d.steps.push_back(step(shots[i], i));
        return d;
    }();
    return doc;
}

// A guide of 100,000 steps that take the 100 pictures in turn.
guide::GuideDoc hundred_thousand_steps() {
    const guide::GuideDoc& hundred = hundred_steps();
    guide::GuideDoc d;
    d.title = hundred.title;
    d.steps.reserve(100'000);
    for (std::size_t i = 0; i < 100'000; ++i) d.steps.push_back(step(hundred.steps[i % kSteps].shot, i));
    return d;
}

// The application with the guide open, as the library opens one; step
// `shown` selected and brought into the list's view.
class OpenGuide : public testing::AppFixture {
public:
    explicit OpenGuide(std::size_t shown, guide::GuideDoc doc = hundred_steps()) {
        std::filesystem::create_directories(app->settings.save_dir);
        auto editor = std::make_unique<GuideEditor>(Waker(), app->settings.save_dir / "guide.html", std::move(doc));
        editor->selected = shown;
        editor->scroll_to_selection = true;
        app->open_item = open::GuideEditor{std::move(editor)};
        headless.io().MousePos = ImVec2(-100, -100);
        loaded = test_support::wait_until(
            [&] {
                frame();
                GuideEditor& g = guide();
                for (const guide::GuideStep& s : g.doc.steps)
                    if (!g.pictures.thumbnail(s.shot)) return false;
                return g.pictures.picture(g.doc.steps[shown].shot->hash) != nullptr;
            },
            std::chrono::minutes(2));
        // The fonts asked for by the first frames are built by the next ones.
        for (int i = 0; i < 3; ++i) frame();
    }

    GuideEditor& guide() { return *std::get<open::GuideEditor>(app->open_item).editor; }

    // The middle of the row of step `i`, where the list shows it now (all rows are alike).
    ImVec2 row_centre(std::size_t i) {
        ImGuiWindow* list = testing::panel_window("steps");
        if (!list) return ImVec2(-1, -1);
        const float row = guide::editor::thumbnail_box_height(kShotWidth, kShotHeight, list->Size.x) + 44;
        return ImVec2(list->Pos.x + list->Size.x / 2, list->Pos.y - list->Scroll.y + float(i) * (row + 8) + row / 2);
    }

    // The step thumbnails the list drew in the frame.
    std::size_t thumbnails_drawn(const ImDrawData* data) {
        const std::set<ImTextureID> drawn = testing::drawn_textures(data, "/steps_");
        std::size_t n = 0;
        for (const guide::GuideStep& s : guide().doc.steps)
            if (auto t = guide().pictures.thumbnail(s.shot)) n += drawn.count(t->id());
        return n;
    }

    // Whether the frame drew the shown step's picture in the middle and the side panel beside it.
    bool drew_the_editor(const ImDrawData* data) {
        const auto picture = guide().pictures.picture(guide().doc.steps[guide().selection()].shot->hash);
        if (!picture || picture->bands.empty()) return false;
        if (!testing::drawn_textures(data, "##item-central").contains(picture->bands.front().texture.id())) return false;
        for (int l = 0; l < data->CmdListsCount; ++l)
            if (std::string_view(data->CmdLists[l]->_OwnerName).find("##item-side") != std::string_view::npos &&
                data->CmdLists[l]->VtxBuffer.Size > 0)
                return true;
        return false;
    }

    ImDrawData* timed_frame() {
        return headless.frame([this](shell::Gui& gui) {
            app->logic(gui);
            app->ui(gui);
        });
    }

    bool loaded = false;
};

double min_of(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// Times the frames, `between` moving the pointer before each, and checks
// what the last one drew; counts the thumbnails in view and the vertices.
void run_frames(
    benchmark::State& state, OpenGuide& f, const std::function<void()>& between = [] {}) {
    ImDrawData* data = nullptr;
    for (auto _ : state) {
        between();
        data = f.timed_frame();
    }
    if (!f.drew_the_editor(data)) state.SkipWithError("the frame did not draw the picture and the side panel");
    state.counters["thumbnails_drawn"] = double(f.thumbnails_drawn(data));
    state.counters["vertices"] = double(data->TotalVtxCount);
}

// The first step shown, the list at its top, the pointer resting on a row.
void BM_GuideEditorFrame(benchmark::State& state) {
    OpenGuide f(0);
    if (!f.loaded) return state.SkipWithError("the pictures did not load");
    f.headless.io().MousePos = f.row_centre(1);
    f.frame();
    run_frames(state, f);
}

// Step 50 shown, the list scrolled to bring it into view.
void BM_GuideEditorFrameListMiddle(benchmark::State& state) {
    OpenGuide f(kSteps / 2);
    if (!f.loaded) return state.SkipWithError("the pictures did not load");
    const ImGuiWindow* list = testing::panel_window("steps");
    if (!list || list->Scroll.y <= 0) return state.SkipWithError("the list did not scroll");
    f.headless.io().MousePos = f.row_centre(kSteps / 2 + 1);
    f.frame();
    run_frames(state, f);
}

// The shown row of the middle of the list held and moved: each frame the
// pointer moves a point and the drop line follows it.
void BM_GuideEditorFrameReorderDrag(benchmark::State& state) {
    OpenGuide f(kSteps / 2);
    if (!f.loaded) return state.SkipWithError("the pictures did not load");
    ImGuiIO& io = f.headless.io();
    const ImVec2 at = f.row_centre(kSteps / 2);
    io.MousePos = at;
    f.frame();
    io.MouseDown[0] = true;
    f.frame();
    io.MousePos = ImVec2(at.x, at.y + 90);
    f.frame();
    if (!f.guide().reorder_drag) return state.SkipWithError("the drag did not start");
    float dy = 1;
    run_frames(state, f, [&] {
        io.MousePos.y += dy;
        dy = -dy;
    });
    if (!f.guide().reorder_drag) state.SkipWithError("the drag ended while timed");
    io.MouseDown[0] = false;
    f.frame();
}

// A guide of 100,000 steps, the step in its middle shown and the list
// scrolled there: a frame costs what it shows, not the guide's length.
void BM_GuideEditorFrameHundredThousandSteps(benchmark::State& state) {
    OpenGuide f(50'000, hundred_thousand_steps());
    if (!f.loaded) return state.SkipWithError("the pictures did not load");
    f.headless.io().MousePos = f.row_centre(50'001);
    f.frame();
    run_frames(state, f);
}

#define GUIDE_FRAME(bm)                 \
    BENCHMARK(bm)                       \
        ->Unit(benchmark::kMicrosecond) \
        ->Repetitions(5)                \
        ->ReportAggregatesOnly(true)    \
        ->ComputeStatistics("min", min_of)
GUIDE_FRAME(BM_GuideEditorFrame);
GUIDE_FRAME(BM_GuideEditorFrameListMiddle);
GUIDE_FRAME(BM_GuideEditorFrameReorderDrag);
GUIDE_FRAME(BM_GuideEditorFrameHundredThousandSteps);

}  // namespace
}  // namespace kivo::app
