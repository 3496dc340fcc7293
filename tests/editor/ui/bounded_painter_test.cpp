// Marks far beyond the view cost the live canvas no more than the view shows:
// no mark's whole point list or text goes to the toolkit in one call, points
// closer than the zoom can show are dropped, and what lies outside the clip
// rectangle adds nothing to the draw list.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "editor/child_peak.hpp"
#include "editor/editor_fixtures.hpp"
#include "editor/ui/painter.hpp"
#include "shell/headless.hpp"
#include "theme/fonts_setup.hpp"

namespace kivo::editor {
namespace {

using namespace testing;
using editor::testing::run_in_child;
using model::Kind;

constexpr long kMemoryBudgetMib = 1024;

std::vector<P> points(std::size_t n, const std::function<P(std::size_t)>& at) {
    std::vector<P> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = at(i);
    return out;
}

Annotation zig_zag(std::size_t n) {
    return mark(Kind::Pen{points(n, [](std::size_t i) { return P{i % 2 ? 300.0f : 100.0f, 100 + float(i % 500)}; })});
}

struct Case {
    std::string name;
    std::function<void(Painter&)> paint;
    int most_vertices;  // what the draw list may gain at most
};

void paint_mark(Painter& p, const Annotation& a, float zoom = 1.0f) {
    static const LayerTextures none;
    paint_annotation(p, a, Mapping{{0, 0}, zoom}, false, none);
}

std::vector<Case> cases() {
    const std::size_t million = 1'000'000;
    return {
        // One zig-zag of 500 turns gone over 2,000 times: what shows is drawn once.
        {"pen of a million points back and forth in view", [=](Painter& p) { paint_mark(p, zig_zag(million)); },
         40'000},
        {"the same pen seen at a quarter of its size", [=](Painter& p) { paint_mark(p, zig_zag(million), 0.25f); },
         40'000},
        {"pen of a million points far outside the view",
         [=](Painter& p) {
             paint_mark(p, mark(Kind::Pen{points(million, [](std::size_t i) {
                            return P{1e30f + float(i % 2) * 1e29f, -1e30f};
                        })}));
         },
         200},
        {"pen of a million points within a tenth of a point",
         [=](Painter& p) {
             paint_mark(p, mark(Kind::Pen{points(million, [](std::size_t i) {
                            return P{200 + 0.1f * float(i % 7) / 7, 200};
                        })}));
         },
         400},
        {"highlight of a million points zoomed far out",
         [=](Painter& p) {
             paint_mark(p, mark(Kind::Highlight{points(million, [](std::size_t i) { return P{float(i), float(i % 3)}; })}),
                        1e-4f);
         },
         400},
        {"step of radius 3e38", [](Painter& p) { paint_mark(p, mark(Kind::Step{{200, 200}, 7, 3e38f})); }, 200},
        {"step of radius 1e30 off the view",
         [](Painter& p) { paint_mark(p, mark(Kind::Step{{-3e30f, 200}, 7, 1e30f})); }, 200},
        {"text of a hundred thousand letters on one line",
         [](Painter& p) { paint_text_box(p, {10, 10}, std::string(100'000, 'w'), 20, 1.0f, IM_COL32_WHITE, 0, {}); },
         4 * 400},
    };
}

// Test names say what a case is; its bytes say nothing.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class BoundedPainterTest : public ::testing::TestWithParam<Case> {
protected:
    BoundedPainterTest() {
        theme::register_fonts(h.gui().fonts());
        // As the window's OpenGL renderer does: a draw list may pass 65,536 vertices.
        h.io().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    }

    // The vertices the case adds to a 1360 x 840 window's draw list.
    int vertices_added() {
        int added = 0;
        h.frame([&](shell::Gui& gui) {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({1360, 840});
            ImGui::Begin("p");
            ImDrawList* list = ImGui::GetWindowDrawList();
            Painter p{list, &gui.fonts()};
            const int first = list->VtxBuffer.Size;
            GetParam().paint(p);
            added = list->VtxBuffer.Size - first;
            ImGui::End();
        });
        return added;
    }

    shell::HeadlessGui h;
};

TEST_P(BoundedPainterTest, PaintsWithinTheBudgets) {
    const auto run = run_in_child([&] { (void)vertices_added(); });
    ASSERT_TRUE(run.finished) << "painting crashed";
    EXPECT_LT(run.grown_mib, kMemoryBudgetMib);
    EXPECT_LE(vertices_added(), GetParam().most_vertices);
}

INSTANTIATE_TEST_SUITE_P(Marks, BoundedPainterTest, ::testing::ValuesIn(cases()), [](const auto& info) {
    std::string name;
    for (char ch : info.param.name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

}  // namespace
}  // namespace kivo::editor
