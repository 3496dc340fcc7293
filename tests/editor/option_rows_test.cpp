// What the tools panel's controls do to the editor, without the toolkit.

#include <gtest/gtest.h>

#include <numbers>

#include "editor/editor_fixtures.hpp"
#include "editor/hsv.hpp"
#include "editor/option_rows.hpp"
#include "editor/panel_plan.hpp"
#include "editor/zoom_bar.hpp"

namespace kivo::editor {
namespace {

using namespace testing;
using R = OptionRow;

// The tests on editor state take an Editor from Fixture, set its marks, selection and settings by
// hand, call the functions behind the controls and read the editor back. plan_panel and tool_hint
// turn that state into what is to be shown, while the set, pick and type functions write a setting
// and, where the selected mark is of a fitting kind, the mark too. The size of undo_stack tells
// whether a run of calls made one step, several or none. The Hsv tests cover the colour
// conversions by themselves.
TEST(PanelPlan, ByTool) {
    struct Case {
        Tool tool;
        bool colour;
        std::string heading;
        std::optional<std::string_view> help;
        std::vector<R> rows;
        // Left empty where the tool has no R::Width row; the loop then skips the label, so the
        // table makes no promise about what plan_panel puts there.
        std::string_view width_label;
    };
    const std::vector<Case> cases = {
        {Tool::Select, false, "Select & move", "Click a mark to see and change its properties.", {}, {}},
        {Tool::Marquee, false, "Select area",
         "Drag over part of the picture, then drag it somewhere else, or cut, copy or delete it.", {}, {}},
        {Tool::Arrow, true, "Arrow", std::nullopt, {R::Width}, "Line width"},
        {Tool::Pen, true, "Pen", std::nullopt, {R::Width}, "Line width"},
        {Tool::Shape, true, "Shape", std::nullopt, {R::ShapeChoice, R::Width, R::FillShape}, "Line width"},
        {Tool::Highlight, true, "Highlighter", std::nullopt, {R::Width}, "Thickness"},
        {Tool::Text, true, "Text & callout", std::nullopt, {R::Text}, {}},
        {Tool::Step, true, "Step number", std::nullopt, {R::Step}, {}},
        {Tool::Stamp, true, "Stamp", std::nullopt, {R::Stamp}, {}},
        {Tool::Magnify, true, "Magnifier", std::nullopt, {R::Width, R::Zoom}, "Ring width"},
        {Tool::Blur, false, "Blur", "Drag over anything private to pixelate it.", {R::Blur}, {}},
        {Tool::Spotlight, false, "Spotlight", "Drag around what matters; the rest is dimmed.", {}, {}},
        {Tool::Fill, true, "Fill", "Click an area to flood it with the color.", {R::Tolerance}, {}},
        {Tool::Eraser, false, "Eraser", "Click or drag over marks to remove them.", {R::Width}, "Eraser size"},
        {Tool::Crop, false, "Crop", "Drag over the area to keep.", {}, {}},
    };
    Fixture f;
    // One editor serves the whole table and only its tool changes. The pixelate help and the
    // R::Width row under Shape therefore rest on the blur_style and filled values the fixture
    // starts with.
    Editor e = f.make();
    for (const Case& c : cases) {
        e.tool = c.tool;
        const PanelPlan plan = plan_panel(e);
        SCOPED_TRACE(c.heading);
        EXPECT_FALSE(plan.selection);
        EXPECT_EQ(plan.colour, c.colour);
        EXPECT_EQ(plan.heading, c.heading);
        EXPECT_EQ(plan.help, c.help);
        EXPECT_EQ(plan.rows, c.rows);
        if (!c.width_label.empty()) {
            EXPECT_EQ(plan.width_label, c.width_label);
        }
        EXPECT_FALSE(plan.rotation);
        EXPECT_EQ(plan.area_section, c.tool == Tool::Marquee);
    }
    // The help text follows blur_style, not the tool alone.
    e.tool = Tool::Blur;
    e.blur_style = model::BlurStyle::Gaussian;
    EXPECT_EQ(plan_panel(e).help, "Drag over anything private to blur it.");
    e.tool = Tool::Shape;
    e.filled = true;
    // With filled on, the Shape rows lose R::Width and the other two keep their order.
    EXPECT_EQ(plan_panel(e).rows, (std::vector<R>{R::ShapeChoice, R::FillShape}));
}

TEST(PanelPlan, BySelectedKind) {
    struct Case {
        Annotation mark;
        bool colour;
        std::string heading;
        std::vector<R> rows;
        bool rotation;
    };
    // The heading and rows come from the mark's kind: an Ellipse goes under "Shape", just as the
    // Shape tool does. Image has no rows at all but can still be rotated.
    const std::vector<Case> cases = {
        {arrow({1, 1}, {50, 50}), true, "Arrow · selection", {R::Width}, true},
        {mark(Kind::Ellipse{{1, 1}, {9, 9}}), true, "Shape · selection", {R::ShapeChoice, R::Width, R::FillShape}, true},
        {mark(Kind::Text{{1, 1}, "hi", 20, false}), true, "Text & callout · selection", {R::Text}, true},
        {mark(Kind::Step{{5, 5}, 1, 10}), true, "Step number · selection", {R::Step}, false},
        {blur({1, 1}, {20, 20}), false, "Blur · selection", {R::Blur}, false},
        {mark(Kind::Spotlight{{1, 1}, {20, 20}}), false, "Spotlight · selection", {}, false},
        {mark(Kind::Magnify{{1, 1}, {20, 20}, 2}), true, "Magnifier · selection", {R::Width, R::Zoom}, false},
        {mark(Kind::Stamp{{5, 5}, 20, model::StampShape::Star}), true, "Stamp · selection", {R::Stamp}, true},
        {mark(Kind::Fill{{5, 5}, 12, {}}), true, "Fill · selection", {R::Tolerance}, false},
        {image_mark(solid(4, 4, {0, 0, 255, 255}), {2, 2}), false, "Image · selection", {}, true},
    };
    Fixture f;
    for (const Case& c : cases) {
        Editor e = f.make();
        // The Select tool brings no rows or colour of its own, as ByTool shows, so whatever the
        // plan holds here comes from the mark.
        e.tool = Tool::Select;
        e.annotations.push_back(c.mark);
        e.selected = 0;
        const PanelPlan plan = plan_panel(e);
        SCOPED_TRACE(c.heading);
        EXPECT_TRUE(plan.selection);
        EXPECT_EQ(plan.colour, c.colour);
        EXPECT_EQ(plan.heading, c.heading);
        EXPECT_EQ(plan.rows, c.rows);
        EXPECT_EQ(plan.rotation, c.rotation);
        EXPECT_FALSE(plan.area_section);
    }
    // An index out of range is no selection.
    Editor e = f.make();
    // This editor has no marks, so 3 lies past the end of the list. plan_panel has to compare the
    // index with the list, not just see that selected holds a value, and falls back to the tool's
    // heading.
    e.tool = Tool::Select;
    e.selected = 3;
    EXPECT_FALSE(plan_panel(e).selection);
    EXPECT_EQ(plan_panel(e).heading, "Select & move");
}

TEST(Hsv, ConversionsKeepHuesAndWrap) {
    const Hsv red = to_hsv({255, 0, 0, 255});
    EXPECT_FLOAT_EQ(red.h, 0.0f);
    // Hue is a fraction of a full turn: blue sits at 240 of 360 degrees, so 2/3, and yellow at 60,
    // so 1/6.
    EXPECT_NEAR(to_hsv({0, 0, 255, 255}).h, 2.0f / 3.0f, 1e-6);
    EXPECT_NEAR(to_hsv({255, 255, 0, 255}).h, 1.0f / 6.0f, 1e-6);
    EXPECT_NEAR(to_hsv({128, 128, 128, 255}).v, 128.0f / 255.0f, 1e-3);
    // Greys and black carry no hue of their own. Callers need to tell this apart from red, whose
    // hue is a genuine 0.
    EXPECT_FALSE(has_hue(to_hsv({128, 128, 128, 255})));
    EXPECT_FALSE(has_hue(to_hsv({0, 0, 0, 255})));
    for (const Straight c : kSwatchColors) {
        const Straight back = from_hsv(to_hsv(c));
        // Rounding back to whole bytes may move a channel by one.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], c[i], 1);
        EXPECT_EQ(back[3], 255);
    }
    // Hue wraps around: 1.0 is the same red as 0, and -0.5 is one turn below 0.5. Value 0 gives
    // black whatever the hue and saturation.
    EXPECT_EQ(from_hsv({1.0f, 1, 1}), (Straight{255, 0, 0, 255}));
    EXPECT_EQ(from_hsv({-0.5f, 1, 1}), from_hsv({0.5f, 1, 1}));
    EXPECT_EQ(from_hsv({0.3f, 0.7f, 0}), (Straight{0, 0, 0, 255}));
}

TEST(Hsv, HexTexts) {
    // Alpha, here 7, is left out, and 0x0C keeps its leading zero so that the text has six digits.
    EXPECT_EQ(hex_text({0xAB, 0x0C, 0xFF, 7}), "#AB0CFF");
    const std::vector<std::pair<std::string_view, std::optional<Straight>>> cases = {
        {"#abc", Straight{0xAA, 0xBB, 0xCC, 255}}, {"ff0000", Straight{255, 0, 0, 255}},
        {"##f80", Straight{0xFF, 0x88, 0, 255}},  {"  #123456 ", Straight{0x12, 0x34, 0x56, 255}},
        {"#12345", std::nullopt},                 {"#1234567", std::nullopt},
        {"#12345g", std::nullopt},                {"", std::nullopt},
    };
    // Exactly three or six hex digits parse, after spaces and any number of leading # signs are
    // dropped. Three are doubled one by one, so "f80" reads as FF8800.
    for (const auto& [text, want] : cases) {
        const auto got = parse_hex_color(text);
        EXPECT_EQ(got ? std::optional(got->color) : std::nullopt, want) << text;
    }
}

TEST(ColorControls, TypingSixDigitsAppliesWhileTypingThreeOnFinishOneUndoStep) {
    Fixture f;
    Editor e = f.make();
    e.annotations.push_back(arrow({1, 1}, {20, 20}));
    e.selected = 0;
    // Typing "#FF0000" a character at a time: no half-typed colours.
    const Premultiplied before = e.color;
    // "#FF0" is the telling one: parse_hex_color would accept three digits as FFFF00, but the
    // false argument says typing goes on, so the colour has to stay put.
    for (std::string_view t : {"#", "#F", "#FF", "#FF0", "#FF00", "#FF000"}) {
        type_color_text(e, std::string(t), false);
        EXPECT_EQ(e.color, before) << t;
    }
    // The sixth digit completes the colour, which goes to the editor's setting and the selected
    // arrow alike.
    type_color_text(e, "#FF0000", false);
    EXPECT_EQ(e.color, (Premultiplied{255, 0, 0, 255}));
    EXPECT_EQ(e.annotations[0].color, (model::Rgba{255, 0, 0, 255}));
    type_color_text(e, "#FF00FF", false);
    // Two colours have been applied by now, yet they belong to one stretch of typing and share its
    // undo step.
    EXPECT_EQ(e.undo_stack.size(), 1u);
    // Three digits wait for Enter or leaving the field.
    type_color_text(e, "#0F0", false);
    EXPECT_EQ(e.color, (Premultiplied{255, 0, 255, 255}));
    type_color_text(e, "#0F0", true);
    EXPECT_EQ(e.color, (Premultiplied{0, 255, 0, 255}));
    EXPECT_EQ(e.undo_stack.size(), 1u);
    // Leaving the field ends the stretch and clears color_text; the next typed colour then adds an
    // undo step again.
    leave_color_text(e);
    EXPECT_FALSE(e.color_text);
    // A new stretch of typing is a new step; a grey keeps the hue.
    const float hue = e.hue;
    type_color_text(e, "#808080", false);
    EXPECT_EQ(e.undo_stack.size(), 2u);
    EXPECT_FLOAT_EQ(e.hue, hue);
    // Undo takes back the grey alone and lands on the green that ended the first stretch, not on
    // the arrow's first colour.
    e.undo();
    EXPECT_EQ(e.annotations[0].color, (model::Rgba{0, 255, 0, 255}));
}

TEST(ColorControls, SwatchesAndPicker) {
    Fixture f;
    Editor e = f.make();
    e.annotations.push_back(arrow({1, 1}, {20, 20}));
    e.selected = 0;
    pick_swatch(e, to_straight(e.color));  // the colour in use: nothing
    EXPECT_TRUE(e.undo_stack.empty());
    // Unlike typing, each swatch click that changes the colour is a step of its own, which is why
    // the count reaches 2 after black.
    pick_swatch(e, kSwatchColors[4]);
    EXPECT_EQ(e.undo_stack.size(), 1u);
    EXPECT_NEAR(e.hue, to_hsv(kSwatchColors[4]).h, 1e-6);
    const float hue = e.hue;
    pick_swatch(e, kSwatchColors[6]);  // black keeps the hue
    EXPECT_FLOAT_EQ(e.hue, hue);
    EXPECT_EQ(e.undo_stack.size(), 2u);

    // The picker on a grey: moving along the value axis keeps the hue.
    e.gesture_undo_pushed = false;
    // Clearing gesture_undo_pushed stands for a new press, so the first pick adds a step and the
    // second joins it. Saturation 0 makes both picks greys, from which no hue could be read back;
    // e.hue has to be kept apart from e.color.
    pick_saturation_value(e, 0, 0.5f);
    pick_saturation_value(e, 0, 0.2f);
    EXPECT_EQ(e.undo_stack.size(), 3u);  // one per gesture
    EXPECT_FLOAT_EQ(e.hue, hue);
    // Hue drag on a dark grey: value 0.6, full saturation; the right end stops at 0.999.
    e.color = {40, 40, 40, 255};
    // A grey of 40 has a value of about 0.16 and no saturation, so a new hue alone would not show
    // on it. Positions past either end of the bar are clamped, not wrapped: 2.0 stops at 0.999 and
    // -1.0 at 0.
    pick_hue(e, 2.0f);
    EXPECT_FLOAT_EQ(e.hue, 0.999f);
    const Hsv got = to_hsv(to_straight(e.color));
    EXPECT_NEAR(got.v, 0.6f, 0.01f);
    EXPECT_NEAR(got.s, 1.0f, 0.01f);
    pick_hue(e, -1.0f);
    EXPECT_FLOAT_EQ(e.hue, 0.0f);
}

TEST(OptionRows, WidthDragIsOneUndoStepAndToleranceOnlyOnMove) {
    Fixture f;
    Editor e = f.make();
    e.annotations.push_back(arrow({1, 1}, {20, 20}, 3));
    e.selected = 0;
    // Nine calls, widths 4 to 12, stand for one drag. Undo must go back to the 3 from before the
    // drag, not to 11.
    for (float w = 4; w <= 12; ++w) set_width(e, w);
    EXPECT_EQ(e.annotations[0].width, 12);
    EXPECT_EQ(e.undo_stack.size(), 1u);
    e.undo();
    EXPECT_EQ(e.annotations[0].width, 3);

    Editor g = f.make();
    g.annotations.push_back(mark(Kind::Fill{{5, 5}, 12, {P{0, 0}, P{10, 10}}}));
    g.selected = 0;
    g.fill_tolerance = 12;
    // Tolerance is stored on a scale of 0 to 255 and shown as a whole percentage: 12 / 255 is
    // 4.7%, shown as 5, and 10% is stored as 25.5. Reading the percentage must not write the
    // rounded figure back.
    EXPECT_EQ(tolerance_percent(g), 5);
    set_tolerance_percent(g, 10);
    EXPECT_FLOAT_EQ(g.fill_tolerance, 25.5f);
    EXPECT_FLOAT_EQ(g.annotations[0].kind.get<Kind::Fill>()->tolerance, 25.5f);
    EXPECT_EQ(g.undo_stack.size(), 1u);
    // A new tolerance changes what the fill covers, so the effects drawn earlier no longer match.
    EXPECT_TRUE(g.effects_stale);
}

TEST(OptionRows, KindFieldsAndDiscreteSteps) {
    Fixture f;
    Editor e = f.make();
    auto r = rect({1, 2}, {30, 40});
    r.rotation = 0.5f;
    e.annotations.push_back(r);
    e.selected = 0;
    // Choosing the ellipse swaps the kind within the same mark; corners and rotation carry over,
    // and undo brings the Rect back.
    set_shape_choice(e, true);
    ASSERT_TRUE(e.annotations[0].kind.get<Kind::Ellipse>());
    EXPECT_EQ(e.annotations[0].kind.get<Kind::Ellipse>()->b, (P{30, 40}));
    EXPECT_FLOAT_EQ(e.annotations[0].rotation, 0.5f);
    e.undo();
    EXPECT_TRUE(e.annotations[0].kind.get<Kind::Rect>());

    // A stamp row writes only into a Stamp; the same symbol again still takes a step.
    Editor s = f.make();
    s.annotations.push_back(mark(Kind::Stamp{{5, 5}, 20, model::StampShape::Check}));
    s.selected = 0;
    set_stamp(s, model::StampShape::Heart);
    set_stamp(s, model::StampShape::Heart);
    EXPECT_EQ(s.undo_stack.size(), 2u);
    EXPECT_EQ(s.annotations[0].kind.get<Kind::Stamp>()->stamp, model::StampShape::Heart);
    set_text_size(s, 40);  // not a Text: only the setting
    EXPECT_EQ(s.text_size, 40);
    EXPECT_EQ(s.annotations[0].kind.get<Kind::Stamp>()->size, 20);

    // No selection: settings only, no history.
    Editor n = f.make();
    set_blur_style(n, model::BlurStyle::Gaussian);
    set_magnify_zoom(n, 3);
    set_filled(n, true);
    EXPECT_TRUE(n.undo_stack.empty());
    EXPECT_FALSE(n.dirty);
}

TEST(OptionRows, StepStartRenumbers) {
    Fixture f;
    Editor e = f.make();
    for (std::uint32_t n : {3u, 4u, 5u}) e.annotations.push_back(mark(Kind::Step{{5, 5}, n, 10}));
    e.next_step = 6;
    // With marks numbered 3, 4 and 5 the start shown is 3, taken from the marks and not from
    // next_step.
    EXPECT_EQ(shown_step_start(e), 3u);
    // Moving the start from 3 to 1 shifts every number by -2: the marks become 1, 2 and 3, and
    // next_step goes from 6 to 4, all in one undo step.
    set_step_start(e, 1);
    EXPECT_EQ(e.annotations[2].kind.get<Kind::Step>()->n, 3u);
    EXPECT_EQ(e.next_step, 4u);
    EXPECT_EQ(e.undo_stack.size(), 1u);

    Editor b = f.make();
    b.path = "/other/b.png";
    set_last_step_memory(LastStep{"/other/a.png", 7});
    // The other picture ended at 7, so 8 is offered here. The offer goes away once the start is
    // already 8, and is not made for the very picture the memory came from.
    EXPECT_EQ(continue_at(b, shown_step_start(b)), 8u);
    set_step_start(b, 8);
    EXPECT_EQ(b.next_step, 8u);
    EXPECT_EQ(continue_at(b, shown_step_start(b)), std::nullopt);
    b.path = "/other/a.png";
    b.next_step = 1;
    EXPECT_EQ(continue_at(b, 1), std::nullopt);
    // The memory belongs to no editor and would outlive this test, so it is cleared for the tests
    // that follow.
    set_last_step_memory(std::nullopt);
}

TEST(OptionRows, Rotation) {
    constexpr float pi = std::numbers::pi_v<float>;
    // Angles are brought into the range above -pi up to and including pi: 3pi/2 becomes -pi/2, and
    // -pi becomes pi. A tiny remainder after a full turn snaps to exactly 0.
    EXPECT_NEAR(wrap_rotation(3 * pi / 2), -pi / 2, 1e-5);
    EXPECT_NEAR(wrap_rotation(-pi), pi, 1e-5);
    EXPECT_EQ(wrap_rotation(2 * pi + 0.00001f), 0.0f);
    Fixture f;
    Editor e = f.make();
    auto a = arrow({1, 1}, {20, 20});
    a.rotation = 135 * pi / 180;
    e.annotations.push_back(a);
    e.selected = 0;
    // Equal angles and no turn leave nothing to apply: the result is false and no undo step is
    // made, so the count ends at 2 after three calls.
    EXPECT_FALSE(apply_rotation(e, {135, 135, 0, false}));
    EXPECT_TRUE(apply_rotation(e, {135, 135, 90, false}));
    // 135 + 90 = 225 degrees, which wraps to -135, or -3pi/4.
    EXPECT_NEAR(e.annotations[0].rotation, -3 * pi / 4, 1e-5);
    EXPECT_TRUE(apply_rotation(e, {0, -135, 0, true}));
    EXPECT_EQ(e.annotations[0].rotation, 0.0f);
    EXPECT_EQ(e.undo_stack.size(), 2u);
}

TEST(OptionRows, DeleteSelected) {
    Fixture f;
    Editor e = f.make();
    e.annotations.push_back(mark(Kind::Fill{{5, 5}, 12, {}}));
    e.selected = 0;
    // Cleared first, so that the flag found set below can only come from the deletion.
    e.effects_stale = false;
    delete_selected(e);
    EXPECT_TRUE(e.annotations.empty());
    EXPECT_EQ(e.undo_stack.size(), 1u);
    EXPECT_TRUE(e.effects_stale);
    // A selection left at 0 would point past the end of the now empty list.
    EXPECT_FALSE(e.selected);
}

TEST(ZoomBar, ClampsPercentagesAndHints) {
    Fixture f;
    Editor e = f.make(640, 480);
    e.zoom = 0.024f;
    zoom_out(e);
    // One step down from 0.024 is held at the lower limit of 0.02, and zooming by hand switches
    // fit off. At the other end, steps from 14 and from 12.8 both reach 16, the upper limit.
    EXPECT_FLOAT_EQ(e.zoom, 0.02f);
    EXPECT_FALSE(e.fit);
    e.zoom = 14;
    zoom_in(e);
    EXPECT_FLOAT_EQ(e.zoom, 16);
    e.zoom = 12.8f;
    zoom_in(e);
    EXPECT_FLOAT_EQ(e.zoom, 16);
    EXPECT_EQ(zoom_percent(1.0f, 1.5f), "150%");
    actual_size(e, 1.5f);
    // At a display scale of 1.5, actual size is a zoom of 1 / 1.5 = 0.6667. The percentage
    // multiplies the scale back in, so this reads as 100% and a zoom of 1 as 150%.
    EXPECT_NEAR(e.zoom, 0.6667f, 1e-4);
    EXPECT_EQ(zoom_percent(e.zoom, 1.5f), "100%");

    e.tool = Tool::Marquee;
    EXPECT_EQ(tool_hint(e), "Drag over the part to select");
    // Only 1 wide, though 290 high: too thin to count as an area, so the hint still asks for one.
    // A large enough area changes the hint once area_dragging is off.
    e.area = {P{10, 10}, P{11, 300}};
    EXPECT_EQ(tool_hint(e), "Drag over the part to select");
    e.area = {P{10, 10}, P{100, 300}};
    e.area_dragging = true;
    EXPECT_EQ(tool_hint(e), "Drag over the part to select");
    e.area_dragging = false;
    EXPECT_EQ(tool_hint(e), "Drag the area to move it · Alt drag moves a copy · Ctrl+X cuts · Del deletes");
    e.tool = Tool::Select;
    EXPECT_EQ(tool_hint(e), "Click to select · drag to move · ⌫ deletes");
}

}  // namespace
}  // namespace kivo::editor
