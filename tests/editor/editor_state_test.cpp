/*
 * Pins down the editor's state apart from its history: defaults, tool switches, what a selection
 * loads, colour conversion, the marquee area and the remembered last step. Tests set public fields
 * such as area, selected and annotations directly, then call a method and check which fields it
 * changed and which it left alone. Colours take two forms here, premultiplied in the editor's
 * current colour and straight in the marks, so expected values differ between the two.
 */
#include <gtest/gtest.h>

#include "editor/color.hpp"
#include "editor/tool.hpp"
#include "editor_fixtures.hpp"

namespace kivo::editor {
namespace {

using namespace testing;

TEST(EditorState, SizesFollowThePicture) {
    struct Case {
        std::uint32_t w, h;
        float width, text, stamp;
    };
    // In each case the text size is 7 times the width and the stamp size twice the text size, such
    // as 3, 21 and 42.
    for (const Case c : {Case{100, 100, 3, 21, 42}, Case{5000, 2000, 10, 70, 140}, Case{1000, 10, 4, 28, 56}}) {
        Fixture f;
        // The pixel buffer is empty on purpose: the sizes must come from the width and height
        // alone.
        const Editor e = f.make(RgbaImage{c.w, c.h, {}});
        EXPECT_EQ(e.width, c.width) << c.w;
        EXPECT_EQ(e.text_size, c.text) << c.w;
        EXPECT_EQ(e.stamp_size, c.stamp) << c.w;
    }
}

TEST(EditorState, NewEditorDefaults) {
    Fixture f;
    model::Project project;
    // A project that stores 0 must still open with step 1 as the next number.
    project.next_step = 0;
    const Editor from_project = f.make(gradient(10, 10), project);
    EXPECT_EQ(from_project.next_step, 1u);

    const Editor plain = f.make();
    EXPECT_EQ(plain.next_step, 1u);
    EXPECT_EQ(plain.effects, (model::Effects{0.0f, {0x28, 0x28, 0x28, 255}, false}));
    EXPECT_TRUE(plain.base_changed);
    EXPECT_EQ(plain.tool, Tool::Arrow);
    EXPECT_TRUE(plain.fit && plain.effects_stale && plain.auto_fill);
    EXPECT_FALSE(plain.dirty);

    // Built directly because Fixture::make passes false for the fourth argument, and true is what
    // leaves base_changed unset.
    const Editor kept("/x.png", gradient(4, 4), std::nullopt, true, f.clipboard);
    EXPECT_FALSE(kept.base_changed);
}

TEST(EditorState, ToolNames) {
    // Rect and Ellipse are both accepted as names for the one Shape tool. Matching is
    // case-sensitive, so "blur" finds nothing.
    EXPECT_EQ(tool_from_name("Rect"), Tool::Shape);
    EXPECT_EQ(tool_from_name("Ellipse"), Tool::Shape);
    EXPECT_EQ(tool_from_name("Blur"), Tool::Blur);
    EXPECT_EQ(tool_from_name("blur"), std::nullopt);
    EXPECT_EQ(tool_from_name(""), std::nullopt);
    for (std::size_t t = 0; t < kToolCount; ++t) EXPECT_EQ(tool_from_name(tool_name(Tool(t))), Tool(t));
}

TEST(EditorState, HighlightSwapsColourAndWidthOnce) {
    Fixture f;
    Editor e = f.make();
    const auto ordinary = e.color;
    const float ordinary_width = e.width;
    e.set_tool(Tool::Highlight);
    EXPECT_EQ(e.color, (Premultiplied{0xFF, 0xD6, 0x00, 255}));
    EXPECT_EQ(e.width, 8.0f);
    // Choosing Highlight again must not save the highlighter's own colour and width as the
    // ordinary ones, or Pen would get yellow and 8 below.
    e.set_tool(Tool::Highlight);
    EXPECT_EQ(e.width, 8.0f);
    e.set_tool(Tool::Pen);
    EXPECT_EQ(e.color, ordinary);
    EXPECT_EQ(e.width, ordinary_width);
}

TEST(EditorState, ToolChoiceAndSelection) {
    Fixture f;
    Editor e = f.make();
    e.area = {P{1, 1}, P{50, 50}};
    e.set_tool(Tool::Marquee);
    EXPECT_TRUE(e.area);
    e.set_tool(Tool::Pen);
    EXPECT_FALSE(e.area);

    e.annotations = {rect({1, 1}, {20, 20}), image_mark(gradient(5, 5), {30, 30})};
    e.selected = 0;
    // Shape keeps a selected rectangle, while Pen drops it.
    e.set_tool(Tool::Shape);
    EXPECT_EQ(e.selected, 0u);
    e.set_tool(Tool::Pen);
    EXPECT_FALSE(e.selected);

    e.selected = 1;
    e.set_tool(Tool::Select);
    EXPECT_EQ(e.selected, 1u);
    e.set_tool(Tool::Arrow);
    EXPECT_FALSE(e.selected);
}

TEST(EditorState, SelectingAMarkLoadsItsSettings) {
    Fixture f;
    Editor e = f.make();
    e.annotations = {mark(Kind::Step{{10, 10}, 1, 30.0f}, {0, 0, 255, 128})};
    e.select_element(0);
    // The step's radius of 30 loads as a text size of 30 x 4 / 3 = 40.
    EXPECT_EQ(e.text_size, 40.0f);
    EXPECT_EQ(e.color, to_premultiplied({0, 0, 255, 128}));

    e.annotations = {mark(Kind::Blur{{0, 0}, {5, 5}, model::BlurStyle::Gaussian, 70.0f}, {1, 2, 3, 255})};
    const auto before = e.color;
    e.select_element(0);
    EXPECT_EQ(e.blur_style, model::BlurStyle::Gaussian);
    EXPECT_EQ(e.blur_strength, 70.0f);
    // Selecting a blur loads its style and strength but leaves the current colour alone.
    EXPECT_EQ(e.color, before);
}

TEST(EditorState, ColourConversions) {
    // 100 x 255 / 128 = 199.2, so 199. With alpha 0 there is nothing to divide by, and the next
    // line expects the channels back unchanged.
    EXPECT_EQ(to_straight({100, 0, 0, 128}), (Straight{199, 0, 0, 128}));
    EXPECT_EQ(to_straight({10, 20, 30, 0}), (Straight{10, 20, 30, 0}));
    // 128 x 128 / 255 = 64.25, so 64. Going this way with alpha 0 loses the colour altogether.
    EXPECT_EQ(to_premultiplied({255, 128, 0, 128}), (Premultiplied{128, 64, 0, 128}));
    EXPECT_EQ(to_premultiplied({10, 20, 30, 0}), (Premultiplied{0, 0, 0, 0}));
    EXPECT_EQ(to_premultiplied({1, 2, 3, 255}), (Premultiplied{1, 2, 3, 255}));
}

TEST(EditorState, SetColourWritesStraightColourWithOneUndoPerDrag) {
    Fixture f;
    Editor e = f.make();
    e.annotations = {rect({1, 1}, {20, 20})};
    e.selected = 0;
    // With false, calls in a row share one history step; the call with true below gets its own.
    e.set_color({100, 0, 0, 128}, false);
    e.set_color({90, 0, 0, 128}, false);
    EXPECT_EQ(e.undo_stack.size(), 1u);
    e.set_color({100, 0, 0, 128}, true);
    EXPECT_EQ(e.undo_stack.size(), 2u);
    EXPECT_EQ(e.annotations[0].color, (model::Rgba{199, 0, 0, 128}));
}

TEST(EditorState, AreaRectangle) {
    Fixture f;
    Editor e = f.make(200, 100);
    // The corners come in either order and may lie outside. x runs from -10, clipped to 0, to
    // 50.4, rounded to 50; y runs from 10 to 60.6, rounded to 61, which gives a height of 51.
    e.area = {P{50.4f, 60.6f}, P{-10, 10}};
    EXPECT_EQ(e.area_rect(), (AreaRect{0, 10, 50, 51}));
    // The far edge counts as inside: 50 is in, 51 is not.
    EXPECT_TRUE(e.area_contains({50, 61}));
    EXPECT_FALSE(e.area_contains({51, 61}));
    e.area_dragging = true;
    EXPECT_FALSE(e.area_contains({5, 15}));
    e.area_dragging = false;
    e.area = {P{10, 10}, P{11.4f, 60}};  // 1 x 50
    EXPECT_FALSE(e.area_rect());
    EXPECT_FALSE(e.area_contains({10, 20}));
}

TEST(EditorState, LastStepMemory) {
    Fixture f;
    Editor e = f.make();
    // This memory is shared by editors and outlives them, so the test clears it at the end.
    set_last_step_memory(LastStep{"/other.png", 4});
    // Without a step mark in the editor, the memory of the other picture must stay.
    e.remember_last_step();
    EXPECT_EQ(last_step_memory()->path, "/other.png");
    e.annotations = {mark(Kind::Step{{10, 10}, 6, 10.0f})};
    e.next_step = 7;
    e.remember_last_step();
    EXPECT_EQ(last_step_memory()->path, e.path);
    // The number of the step already placed, not the 7 that comes next.
    EXPECT_EQ(last_step_memory()->n, 6u);
    set_last_step_memory(std::nullopt);
}

TEST(EditorState, NewMarkForTool) {
    Fixture f;
    Editor e = f.make();
    e.tool = Tool::Shape;
    e.ellipse = true;
    e.filled = true;
    const auto m = e.new_annotation_for_tool({3, 4});
    ASSERT_TRUE(m);
    EXPECT_EQ(m->kind.tag(), Kind::Tag::Ellipse);
    EXPECT_TRUE(m->filled);
    EXPECT_EQ(m->color, (model::Rgba{0xEB, 0x3B, 0x34, 255}));
    e.tool = Tool::Text;
    EXPECT_FALSE(e.new_annotation_for_tool({3, 4}));
}

}  // namespace
}  // namespace kivo::editor
