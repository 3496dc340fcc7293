// The canvas's still part kept in a texture: a drag draws only the moving
// mark each frame, and the texture is drawn again exactly when something it
// shows changed.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include <imgui_internal.h>

#include "editor/model/geometry.hpp"
#include "editor/ui/canvas_harness.hpp"
#include "editor/ui/canvas_textures.hpp"

namespace kivo::editor {
namespace {

using namespace testing;

// `count` marks of several kinds over a 1600 x 1000 picture; the last one is an arrow at (100, 100)-(300, 200).
std::vector<Annotation> marks(std::size_t count) {
    std::vector<Annotation> out;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        const float x = float(40 + (i % 10) * 150), y = float(300 + (i / 10) * 130);
        switch (i % 5) {
            case 0: out.push_back(mark(Kind::Text{{x, y}, "A label to read", 30, i % 2 == 0})); break;
            case 1: out.push_back(mark(Kind::Ellipse{{x, y}, {x + 120, y + 90}})); break;
            case 2: out.push_back(mark(Kind::Stamp{{x + 50, y + 50}, 80, model::StampShape(i % 24)})); break;
            case 3: out.push_back(mark(Kind::Step{{x + 40, y + 40}, std::uint32_t(i), 30})); break;
            default: out.push_back(arrow({x, y}, {x + 120, y + 100}, 6)); break;
        }
    }
    out.push_back(arrow({100, 100}, {300, 200}, 8));
    return out;
}

std::unique_ptr<CanvasHarness> canvas_with(std::size_t count) {
    auto c = std::make_unique<CanvasHarness>(gradient(1600, 1000), 0.5f, ImVec2(1000, 700));
    c->e.annotations = marks(count);
    c->e.set_tool(Tool::Select);
    c->frame();
    c->frame();
    return c;
}

int vertices(const ImDrawData* data) { return data ? data->TotalVtxCount : 0; }

int redraws(const Editor& e) { return e.canvas_textures->layer.redraws; }

TEST(CanvasStillLayer, ADragDrawsOnlyTheMovingMarkEachFrame) {
    // The same drag of the top arrow over a picture with it alone and with 50 marks.
    int drawn[2] = {0, 0};
    int redrawn[2] = {0, 0};
    const std::size_t counts[2] = {1, 50};
    for (int k = 0; k < 2; ++k) {
        auto c = canvas_with(counts[k]);
        c->move({200, 150});
        c->move({200, 150}, true);
        const int before = redraws(c->e);
        for (int step = 1; step <= 10; ++step) {
            c->h.io().MousePos = c->screen(P{200 + 12.0f * float(step), 150 + 5.0f * float(step)});
            drawn[k] = vertices(c->frame());
        }
        redrawn[k] = redraws(c->e) - before;
        c->move({320, 200}, false);
        ASSERT_EQ(c->e.annotations.size(), counts[k]);
        const auto* moved = c->e.annotations.back().kind.get<Kind::Arrow>();
        ASSERT_NE(moved, nullptr);
        EXPECT_NEAR(moved->a.x, 220, 1) << "the arrow was dragged";
        EXPECT_EQ(c->e.canvas_textures->layer.enabled, true);
    }
    // The 49 marks below cost the window's list nothing while the arrow moves.
    EXPECT_LE(drawn[1], drawn[0] + 8) << "with 1 mark: " << drawn[0] << " vertices, with 50: " << drawn[1];
    EXPECT_LE(redrawn[1], 1) << "ten drag steps draw the still part at most once";
}

// Where each change of the view or the marks must draw the still part again, and where it must not.
TEST(CanvasStillLayer, DrawnAgainExactlyWhenWhatItShowsChanges) {
    struct Case {
        std::string name;
        std::function<void(CanvasHarness&)> change;
        bool redraw;
    };
    const auto canvas_child = [] {
        for (ImGuiWindow* w : GImGui->Windows)
            if (std::strstr(w->Name, "##editor-canvas")) return w;
        return static_cast<ImGuiWindow*>(nullptr);
    };
    const Case cases[] = {
        {"an idle frame", [](CanvasHarness&) {}, false},
        {"a pointer move", [](CanvasHarness& c) { c.h.io().MousePos = {310, 220}; }, false},
        {"selecting the top mark", [](CanvasHarness& c) { c.e.select_element(c.e.annotations.size() - 1); }, true},
        {"selecting a mark below others", [](CanvasHarness& c) { c.e.select_element(3); }, true},
        {"a mark moved", [](CanvasHarness& c) { model::translate(c.e.annotations[2], 5, 0); }, true},
        {"a mark recoloured", [](CanvasHarness& c) { c.e.annotations[0].color = {1, 2, 3, 255}; }, true},
        {"a mark added", [](CanvasHarness& c) { c.e.annotations.push_back(arrow({5, 5}, {50, 50}, 3)); }, true},
        {"an undo", [](CanvasHarness& c) { c.e.push_undo(); c.e.annotations.pop_back(); c.frame(); c.e.undo(); }, true},
        {"the zoom", [](CanvasHarness& c) { c.e.zoom = 0.6f; }, true},
        {"a scroll", [&](CanvasHarness& c) { c.e.zoom = 1.0f; c.frame(); ImGui::SetScrollY(canvas_child(), 120); }, true},
        {"the picture's effects", [](CanvasHarness& c) { c.e.effects_stale = true; }, true},
        {"typing into a text below others", [](CanvasHarness& c) { c.e.editing = 0; }, true},
    };
    for (const Case& k : cases) {
        auto c = canvas_with(20);
        const int before = redraws(c->e);
        k.change(*c);
        c->frame();
        c->frame();
        const int after_change = redraws(c->e);
        c->frame();
        EXPECT_EQ(after_change > before, k.redraw) << k.name;
        EXPECT_EQ(redraws(c->e), after_change) << k.name << ": drawn again with nothing changed";
    }
}

TEST(CanvasStillLayer, TheTextureIsTheVisibleCanvasNotThePicture) {
    auto c = canvas_with(5);
    c->e.zoom = 2.0f;  // 3200 x 2000 points in a 1000 x 700 window
    c->frame();
    c->frame();
    const ImVec2 size = c->e.canvas_textures->layer.texture.size();
    EXPECT_GT(size.x, 0);
    EXPECT_LE(size.x, 1000);
    EXPECT_LE(size.y, 700);
}

}  // namespace
}  // namespace kivo::editor
