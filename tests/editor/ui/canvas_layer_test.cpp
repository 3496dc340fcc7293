// The canvas's still part kept in a texture: a drag draws only the moving
// mark each frame, and the texture is drawn again exactly when something it
// shows changed.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include <imgui_internal.h>

#include "editor/model/geometry.hpp"
#include "editor/ui/canvas_harness.hpp"
#include "editor/ui/canvas_textures.hpp"

namespace kivo::editor {
namespace {

using namespace testing;

// `count` marks of several kinds over a 1600 x 1000 picture; the one at
// `arrow_at` (the last by default) is an arrow at (100, 100)-(300, 200).
std::vector<Annotation> marks(std::size_t count, std::optional<std::size_t> arrow_at = std::nullopt) {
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
    out.insert(out.begin() + std::ptrdiff_t(arrow_at.value_or(out.size())), arrow({100, 100}, {300, 200}, 8));
    return out;
}

std::unique_ptr<CanvasHarness> canvas_with(std::size_t count, std::optional<std::size_t> arrow_at = std::nullopt) {
    auto c = std::make_unique<CanvasHarness>(gradient(1600, 1000), 0.5f, ImVec2(1000, 700));
    c->e.annotations = marks(count, arrow_at);
    c->e.set_tool(Tool::Select);
    c->frame();
    c->frame();
    return c;
}

int vertices(const ImDrawData* data) { return data ? data->TotalVtxCount : 0; }

int redraws(const Editor& e) { return e.canvas_textures->below.redraws + e.canvas_textures->above.redraws; }

TEST(CanvasStillLayer, ADragDrawsOnlyTheMovingMarkEachFrame) {
    // The same drag of an arrow over a picture with it alone, then with 49
    // more marks under it, and over it.
    struct Case {
        const char* name;
        std::size_t count;
        std::size_t arrow_at;
    } cases[] = {{"alone", 1, 0}, {"top of 50", 50, 49}, {"bottom of 50", 50, 0}, {"middle of 50", 50, 20}};
    int alone = 0;
    for (const Case& k : cases) {
        auto c = canvas_with(k.count, k.arrow_at);
        c->move({200, 150});
        c->move({200, 150}, true);
        const int before = redraws(c->e);
        int drawn = 0;
        for (int step = 1; step <= 10; ++step) {
            c->h.io().MousePos = c->screen(P{200 + 12.0f * float(step), 150 + 5.0f * float(step)});
            drawn = vertices(c->frame());
        }
        const int redrawn = redraws(c->e) - before;
        c->move({320, 200}, false);
        ASSERT_EQ(c->e.annotations.size(), k.count);
        const auto* moved = c->e.annotations[k.arrow_at].kind.get<Kind::Arrow>();
        ASSERT_NE(moved, nullptr) << k.name;
        EXPECT_NEAR(moved->a.x, 220, 1) << k.name << ": the arrow was dragged";
        EXPECT_TRUE(c->e.canvas_textures->layers_enabled) << k.name;
        if (k.count == 1) alone = drawn;
        // The other marks cost the window's list two textured rectangles while the arrow moves.
        EXPECT_LE(drawn, alone + 8) << k.name << ": " << drawn << " vertices, alone " << alone;
        EXPECT_LE(redrawn, 2) << k.name << ": ten drag steps draw the still parts at most once each";
    }
}

// Where each change of the view or the marks must draw the still part again, and where it must not.
TEST(CanvasStillLayer, DrawnAgainExactlyWhenWhatItShowsChanges) {
    struct Case {
        std::string name;
        std::function<void(CanvasHarness&)> change;
        bool redraw;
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
        {"the picture replaced",
         [](CanvasHarness& c) {
             c.e.picture = std::make_shared<const RgbaImage>(solid(1600, 1000, {9, 9, 9, 255}));
             c.e.effects_stale = true;
         },
         true},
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
    const ImVec2 size = c->e.canvas_textures->below.texture.size();
    EXPECT_GT(size.x, 0);
    EXPECT_LE(size.x, 1000);
    EXPECT_LE(size.y, 700);
}

// Each time the picture's area is drawn again on screen (as its texture
// changes, many times while a picture opens), a software renderer fills
// every pixel drawn: the window and the canvas's backdrop, the picture once,
// and the shadow only around the picture, not again under it for each of
// its layers.
TEST(CanvasStillLayer, ThePicturesShadowIsNotFilledUnderThePicture) {
    CanvasHarness c(gradient(1600, 1000), 0.5f, ImVec2(1000, 700));
    const ImDrawData* drawn = c.frame();
    ASSERT_NE(drawn, nullptr);
    constexpr double kWindow = 1000.0 * 700, kPicture = 800.0 * 500;
    // The window's background and the canvas's backdrop each fill the window.
    EXPECT_LT(shell::filled_pixels(*drawn), 2 * kWindow + 3 * kPicture);
    EXPECT_GT(shell::filled_pixels(*drawn), 2 * kWindow + kPicture) << "the measure missed the picture";
}

}  // namespace
}  // namespace kivo::editor
