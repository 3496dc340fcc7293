// The picture editor's side panel in the main window, at the window's first
// size and at its smallest: whatever the tool or the selected mark, nothing
// the panel draws is cut off at its sides or its bottom once scrolled there,
// and the scroll bar keeps clear of the tool buttons.

#include <string_view>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "editor/editor_fixtures.hpp"
#include "fake_shell.hpp"

namespace kivo::app {
namespace {

using namespace editor::testing;
using editor::Annotation;
using editor::P;
using editor::Tool;

// The scrolling area inside the side panel, as drawn in the last frame.
ImGuiWindow* panel_scroller() {
    for (ImGuiWindow* w : GImGui->Windows) {
        const std::string_view name = w->Name;
        if (name.find("##item-side") != std::string_view::npos && name.find("##inner") != std::string_view::npos)
            return w;
    }
    return nullptr;
}

bool inside(const ImVec4& clip, const ImRect& outer) {
    return clip.x >= outer.Min.x - 0.5f && clip.y >= outer.Min.y - 0.5f && clip.z <= outer.Max.x + 0.5f &&
           clip.w <= outer.Max.y + 0.5f;
}

// What one frame of the panel showed: the extent of everything drawn as its
// content (its decorations, the scroll bar, left out) and where it was cut.
struct PanelShot {
    ImRect view;  // the content's clip rectangle
    ImRect drawn{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
    std::optional<ImRect> scrollbar;  // when the panel scrolls
};

PanelShot shoot(ImGuiWindow* w) {
    PanelShot shot;
    shot.view = w->InnerClipRect;
    if (w->ScrollbarY) shot.scrollbar = ImGui::GetWindowScrollbarRect(w, ImGuiAxis_Y);
    const ImDrawList& list = *w->DrawList;
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
        if (cmd.UserCallback || !inside(cmd.ClipRect, shot.view)) continue;
        for (unsigned i = 0; i < cmd.ElemCount; ++i) {
            const ImVec2 q = list.VtxBuffer[int(cmd.VtxOffset + list.IdxBuffer[int(cmd.IdxOffset + i)])].pos;
            shot.drawn.Add(q);
        }
    }
    return shot;
}

struct PanelCase {
    std::string name;
    Tool tool;
    std::optional<Annotation> selected;  // selected with the Select tool
};

Annotation turned(Annotation a, float radians) {
    a.rotation = radians;
    return a;
}

std::vector<PanelCase> panel_cases() {
    std::vector<PanelCase> cases;
    for (std::size_t t = 0; t < editor::kToolCount; ++t)
        cases.push_back({"tool " + std::string(editor::kToolNames[t]), Tool(t), std::nullopt});
    const std::vector<std::pair<std::string, Annotation>> marks = {
        {"arrow", arrow({10, 10}, {200, 120})},
        {"turned arrow", turned(arrow({10, 10}, {200, 120}), 0.5f)},
        {"line", mark(Kind::Line{{10, 10}, {90, 40}})},
        {"rect", rect({10, 10}, {90, 60})},
        {"ellipse", turned(mark(Kind::Ellipse{{10, 10}, {90, 60}}), -1.0f)},
        {"pen", mark(Kind::Pen{{{10, 10}, {30, 40}, {60, 20}}})},
        {"highlight", mark(Kind::Highlight{{{10, 10}, {90, 10}}})},
        {"text", turned(mark(Kind::Text{{20, 20}, "Note", 24, true}), 0.3f)},
        {"step", mark(Kind::Step{{50, 50}, 3, 16})},
        {"stamp", turned(mark(Kind::Stamp{{80, 80}, 50, editor::model::StampShape::Star}), 0.2f)},
        {"magnify", mark(Kind::Magnify{{10, 10}, {90, 90}, 2})},
        {"blur", blur({10, 10}, {90, 90})},
        {"spotlight", mark(Kind::Spotlight{{10, 10}, {90, 90}})},
        {"fill", mark(Kind::Fill{{5, 5}, 12, {P{0, 0}, P{10, 10}}})},
        {"image", turned(image_mark(solid(30, 20, {0, 0, 255, 255}), {40, 40}), 0.4f)},
    };
    for (const auto& [name, a] : marks) cases.push_back({"selected " + name, Tool::Select, a});
    return cases;
}

class EditorPanel : public ::testing::TestWithParam<ImVec2> {};

TEST_P(EditorPanel, NothingIsCutAndTheScrollBarKeepsClearOfTheTools) {
    testing::AppFixture fx(GetParam());
    ASSERT_TRUE(fx.app->import_image(RgbaImage::filled(400, 300, 0xFF336699)));
    editor::Editor* e = fx.app->open_editor();
    ASSERT_TRUE(e);
    // A number placed on another picture offers "Continue at" in the step rows.
    editor::set_last_step_memory(editor::LastStep{"/elsewhere/other.png", 11});

    // One frame that ends by asking the panel to scroll to `y` (clamped to its range) from the next.
    const auto scroll_to = [&](float y) {
        fx.headless.frame([&](shell::Gui& gui) {
            fx.app->logic(gui);
            fx.app->ui(gui);
            if (ImGuiWindow* w = panel_scroller()) ImGui::SetScrollY(w, y);
        });
    };
    bool scrolled_somewhere = false;
    for (const PanelCase& c : panel_cases()) {
        SCOPED_TRACE(c.name);
        e->set_tool(c.tool);
        e->selected.reset();
        e->annotations.clear();
        if (c.selected) {
            e->annotations.push_back(*c.selected);
            e->select_element(0);
        }
        if (c.tool == Tool::Marquee) e->area = std::array<P, 2>{P{20, 20}, P{120, 90}};
        scroll_to(0);
        for (int i = 0; i < 3; ++i) fx.frame();
        ImGuiWindow* w = panel_scroller();
        ASSERT_TRUE(w);
        const PanelShot top = shoot(w);
        // Across: nothing reaches past the content's sides, where it would be cut.
        EXPECT_GE(top.drawn.Min.x, top.view.Min.x - 1.5f);
        EXPECT_LE(top.drawn.Max.x, top.view.Max.x + 1.5f);
        if (top.scrollbar) {
            scrolled_somewhere = true;
            EXPECT_GE(top.scrollbar->Min.x, top.drawn.Max.x - 1.5f) << "the scroll bar covers what the panel draws";
        }
        // The wheel over the panel, notch by notch until it moves no further:
        // the last row shows whole above the panel's bottom.
        const ImVec2 over((w->InnerRect.Min.x + w->InnerRect.Max.x) / 2, (w->InnerRect.Min.y + w->InnerRect.Max.y) / 2);
        float last = -1;
        for (int notch = 0; notch < 100 && w->Scroll.y != last; ++notch) {
            last = w->Scroll.y;
            fx.headless.io().MousePos = over;
            fx.headless.io().MouseWheel = -1;
            fx.frame();
            fx.frame();
        }
        fx.headless.io().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        ASSERT_EQ(panel_scroller(), w);
        const PanelShot end = shoot(w);
        EXPECT_LE(end.drawn.Max.y, end.view.Max.y + 1.5f) << "cut at the bottom";
        EXPECT_LE(end.drawn.Max.x, end.view.Max.x + 1.5f);
    }
    EXPECT_TRUE(scrolled_somewhere) << "no case was tall enough to scroll";
    editor::set_last_step_memory(std::nullopt);
}

// The window's first size on a large monitor, and its smallest.
INSTANTIATE_TEST_SUITE_P(Sizes, EditorPanel, ::testing::Values(ImVec2(1360, 840), ImVec2(1300, 640)),
                         [](const auto& info) {
                             return std::to_string(int(info.param.x)) + "x" + std::to_string(int(info.param.y));
                         });

}  // namespace
}  // namespace kivo::app
