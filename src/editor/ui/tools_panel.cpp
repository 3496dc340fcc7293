/*
 * Draws the side panel from top to bottom each frame and passes the user's changes to the Editor.
 * panel_contents draws the palette, then asks plan_panel which sections and option rows apply, and
 * option_rows sends each planned row to its function. The row functions let a widget edit a local
 * copy and call an editor function with the result, so the Editor stays the only lasting state.
 * show_tools_panel wraps it all in a disabled, faded scope while the editor is busy.
 */
#include "editor/ui/tools_panel.hpp"

#include <cmath>
#include <string>

#include "border/segmented_control.hpp"
#include "editor/option_rows.hpp"
#include "editor/panel_plan.hpp"
#include "editor/ui/menu_controls.hpp"
#include "editor/ui/painter.hpp"
#include "editor/ui/ui_text.hpp"
#include "theme/fade.hpp"
#include "theme/fonts_setup.hpp"
#include "theme/widgets.hpp"

namespace kivo::editor {

namespace {

using theme::Rgb;

constexpr Rgb kLabel{0x8B, 0x93, 0xA7};
constexpr Rgb kHelp{0x5D, 0x64, 0x76};
constexpr Rgb kAccent{0x7C, 0x5C, 0xFF};
constexpr float kSmall = 12.0f;

void row_label(std::string_view text) { ui::colored_text(text, kLabel); }

// Wraps at the right edge of the content area, which is what a wrap position of 0 means to ImGui.
// The text is passed as begin and end, so the view needs no terminator and a percent sign is
// printed as it stands. The pops mirror the pushes in reverse order.
void small_text(shell::Gui& gui, std::string_view text, Rgb colour, float size = kSmall) {
    ImGui::PushFont(gui.fonts().font(shell::Fonts::kProportional, size));
    ImGui::PushStyleColor(ImGuiCol_Text, colour.u32());
    ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

// The column a tool option's value takes beside its slider.
constexpr float kToolValueWidth = 36;

// A whole-number slider over a copy of `value`; the new value when the user
// moved it.
std::optional<float> slider(const char* id, float value, float min, float max, bool logarithmic) {
    float v = value;
    const bool moved = theme::slider_float(id, v, min, max, "%.0f", -FLT_MIN, kToolValueWidth,
                                           logarithmic ? ImGuiSliderFlags_Logarithmic : 0);
    // Without a move nothing is returned, so callers leave the editor alone and a stored fraction
    // is not rounded just by being displayed.
    if (!moved) return std::nullopt;
    // The callers pass whole-number limits, so rounding after the clamp cannot leave the range;
    // 12.6 becomes 13.
    return std::round(std::clamp(v, min, max));
}

void shape_rows(shell::Gui& gui, Editor& e, const PanelPlan& plan) {
    bool ellipse = e.ellipse;
    if (border::segmented_control<bool>(gui, ellipse, {{false, "Rectangle"}, {true, "Ellipse"}}))
        set_shape_choice(e, ellipse);
    ui::space(6);
    (void)plan;
}

// The label comes from the plan, so one row can serve tools that name their width differently.
void width_row(Editor& e, std::string_view label) {
    row_label(label);
    if (auto v = slider("##width", e.width, 1, 40, false)) set_width(e, *v);
}

void fill_row(shell::Gui& gui, Editor& e) {
    bool filled = e.filled;
    if (theme::toggle_switch(gui, filled, "Fill shape").changed) set_filled(e, filled);
}

void text_rows(shell::Gui& gui, Editor& e) {
    row_label("Text size");
    // The logarithmic scale gives small sizes more of the travel: the middle of 8 to 300 is about
    // 49 instead of 154.
    if (auto v = slider("##text-size", e.text_size, 8, 300, true)) set_text_size(e, *v);
    ui::space(6);
    bool box = e.text_background;
    const theme::Response r = theme::toggle_switch(gui, box, "Callout box");
    if (r.hovered) ui::tooltip("Text on a colored box");
    if (r.changed) set_text_background(e, box);
}

void step_rows(shell::Gui& gui, Editor& e) {
    row_label("Size");
    // The slider shows the same text_size field as the text rows, but reports a change through
    // set_step_size.
    if (auto v = slider("##step-size", e.text_size, 8, 300, true)) set_step_size(e, *v);
    ui::space(6);
    // Kept apart from `start`, which the drag field overwrites, so that continue_at below is asked
    // about the number in force at the start of the row.
    const std::uint32_t shown = shown_step_start(e);
    int start = int(shown);
    row_label("Start at");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(80);
    // At a speed of 0.1 the number moves by one for every ten pixels dragged. AlwaysClamp holds
    // typed numbers to 1 to 999 as well.
    const bool dragged = ImGui::DragInt("##start", &start, 0.1f, 1, 999, "%d", ImGuiSliderFlags_AlwaysClamp);
    if (ImGui::IsItemHovered()) ui::tooltip("The first number on this image. Numbers already placed move with it.");
    if (const auto next = continue_at(e, shown)) {
        ImGui::SameLine();
        const std::string label = "Continue at " + std::to_string(*next);
        const theme::Response r = theme::action_button(gui, "", label, theme::ButtonKind::Ghost);
        if (r.hovered) ui::tooltip("Carry on after the last number you placed on another image");
        if (r.clicked) set_step_start(e, *next);
    }
    // The floor of 0 protects the conversion to unsigned, where -1 would turn into 4294967295.
    if (dragged) set_step_start(e, std::uint32_t(std::max(start, 0)));
    // Reads next_step after the setters above have run, so the line can already reflect a change
    // made in this frame.
    small_text(gui, "Next click places " + std::to_string(e.next_step), kHelp, 11.5f);
}

void stamp_rows(shell::Gui& gui, Editor& e) {
    row_label("Symbol");
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 4));
    // Measured once before the first button, because the cursor moves with every button placed.
    const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    // Remembered here and applied after the loop, so that all buttons of this frame are compared
    // with the same current stamp.
    std::optional<model::StampShape> picked;
    const Premultiplied colour = e.color;
    for (std::size_t i = 0; i < model::kStampShapeCount; ++i) {
        const auto shape = model::StampShape(i);
        ImGui::PushID(int(i));
        if (ImGui::InvisibleButton("##stamp", ImVec2(32, 32))) picked = shape;
        const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        ImDrawList* p = ImGui::GetWindowDrawList();
        // The outline stays inside the button, clear of the panel's edge.
        if (shape == e.stamp)
            p->AddRect(ImVec2(min.x + 1, min.y + 1), ImVec2(max.x - 1, max.y - 1), kAccent.u32(), 8, 0, 2);
        else if (ImGui::IsItemHovered()) p->AddRectFilled(min, max, theme::SURFACE_HOVER.u32(), 9);
        Painter painter{p, &gui.fonts()};
        paint_stamp(painter, ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2), 22, shape, to_straight(colour));
        if (ImGui::IsItemHovered()) ui::tooltip(kStampLabels[i]);
        // The next button stays on this line only if its gap of 4 and width of 32 still fit. In a
        // width of 208 the fifth button ends at 176, and 176 + 36 = 212 is too far, so a row holds
        // five.
        if (max.x + 4 + 32 <= right) ImGui::SameLine();
        ImGui::PopID();
    }
    // The last button may have left a SameLine pending; this ends it, so the size label starts on
    // a line of its own.
    ImGui::NewLine();
    ImGui::PopStyleVar();
    if (picked) set_stamp(e, *picked);
    row_label("Size");
    if (auto v = slider("##stamp-size", e.stamp_size, 16, 600, true)) set_stamp_size(e, *v);
}

void zoom_row(Editor& e) {
    row_label("Zoom");
    float v = e.magnify_zoom;
    // Doubling, rounding and halving snaps to steps of 0.5: 2.3 becomes 4.6, then 5, then 2.5.
    if (theme::slider_float("##zoom", v, 1.5f, 4.0f, "%.1f×", -FLT_MIN, kToolValueWidth))
        set_magnify_zoom(e, std::clamp(std::round(v * 2) / 2, 1.5f, 4.0f));
}

void tolerance_row(Editor& e) {
    row_label("Tolerance");
    int percent = tolerance_percent(e);
    // The slider works in whole percent; tolerance_percent and set_tolerance_percent convert from
    // and to what the editor stores.
    const bool moved = theme::slider_int("##tolerance", percent, 0, 100, "%d%%", -FLT_MIN, kToolValueWidth,
                                         ImGuiSliderFlags_AlwaysClamp);
    if (ImGui::IsItemHovered()) ui::tooltip("How different a color can be and still get filled");
    if (moved) set_tolerance_percent(e, percent);
}

void blur_rows(shell::Gui& gui, Editor& e) {
    auto style = e.blur_style;
    using model::BlurStyle;
    // The control edits the local `style`, and the editor hears of it only when the control
    // reports a change.
    if (border::segmented_control<BlurStyle>(gui, style, {{BlurStyle::Pixelate, "Pixelate"}, {BlurStyle::Gaussian, "Blur"}}))
        set_blur_style(e, style);
    ui::space(6);
    row_label("Strength");
    if (auto v = slider("##strength", e.blur_strength, 1, 100, false)) set_blur_strength(e, *v);
}

// Needs a selected mark whose index is in range, since the selection is dereferenced without a
// check; panel_contents tests this before the call. The drag field, the two turn buttons and Reset
// all fill one RotationInput, which goes to apply_rotation once per frame, even when nothing was
// touched.
void rotation_row(shell::Gui& gui, Editor& e) {
    ui::space(6);
    row_label("Rotation");
    RotationInput in;
    // The mark stores radians; 57.29578 is 180/π, so 0.5236 is shown as 30°.
    in.shown_degrees = e.annotations[*e.selected].rotation * 57.29578f;
    float degrees = in.shown_degrees;
    ImGui::SetNextItemWidth(80);
    const bool moved =
        ImGui::DragFloat("##rotation", &degrees, 1.0f, -180, 180, "%.0f°", ImGuiSliderFlags_AlwaysClamp);
    // An untouched field passes the shown angle on unrounded, so `degrees` differs from
    // `shown_degrees` only after a move. Rounding here regardless would make a mark at 12.4° look
    // as if it had been set to 12°.
    in.degrees = moved ? std::round(degrees) : in.shown_degrees;
    if (ImGui::IsItemHovered()) ui::tooltip("Or drag the round handle above it; hold Shift for 15° steps");
    ImGui::SameLine();
    if (turn_button(gui, false, "Turn 90° left").clicked) in.turn = -90;
    ImGui::SameLine();
    if (turn_button(gui, true, "Turn 90° right").clicked) in.turn = 90;
    // Reset is offered only while the mark is turned; otherwise `reset` keeps its initial value.
    if (in.shown_degrees != 0) {
        ImGui::SameLine();
        const theme::Response r = theme::action_button(gui, "", "Reset", theme::ButtonKind::Ghost);
        if (r.hovered) ui::tooltip("Stand it upright again");
        in.reset = r.clicked;
    }
    apply_rotation(e, in);
}

void area_section(shell::Gui& gui, Editor& e) {
    ui::space(4);
    row_label("What it leaves behind");
    // The control writes straight into e.auto_fill, so its result is not needed.
    border::segmented_control<bool>(gui, e.auto_fill, {{true, "Auto-fill"}, {false, "Transparent"}});
    ui::space(6);
    const auto rect = e.area_rect();
    // Without an area there is nothing to measure, cut, copy or delete, so the section ends after
    // the fill choice.
    if (!rect) return;
    row_label(std::to_string(rect->w) + " × " + std::to_string(rect->h) + " px");
    ui::space(4);
    const theme::Response cut = theme::action_button(gui, "", "Cut", theme::ButtonKind::Secondary);
    if (cut.hovered) ui::tooltip("Onto the clipboard, leaving a hole (Ctrl+X)");
    ImGui::SameLine();
    const theme::Response copy = theme::action_button(gui, ui::glyph(0xE14D), "Copy", theme::ButtonKind::Secondary);
    if (copy.hovered) ui::tooltip("Onto the clipboard (Ctrl+C)");
    // The actions wait until both buttons are drawn, and at most one of them runs per frame. A
    // returned message replaces the editor's notice; an empty result leaves the earlier notice
    // standing.
    if (cut.clicked) {
        if (auto n = e.cut_area()) e.notice = std::move(n);
    } else if (copy.clicked) {
        if (auto n = e.copy_area()) e.notice = std::move(n);
    }
    ui::space(6);
    const theme::Response del = theme::action_button(gui, ui::glyph(0xE92E), "Delete", theme::ButtonKind::Danger);
    if (del.hovered) ui::tooltip("Leave a hole (⌫)");
    if (del.clicked) e.delete_area();
}

void option_rows(shell::Gui& gui, Editor& e, const PanelPlan& plan) {
    // Rows appear in the order the plan lists them. With no default case, a compiler that warns
    // about unhandled enum values will point here when an OptionRow is added.
    for (const OptionRow row : plan.rows) switch (row) {
            case OptionRow::ShapeChoice: shape_rows(gui, e, plan); break;
            case OptionRow::Width: width_row(e, plan.width_label); break;
            case OptionRow::FillShape: fill_row(gui, e); break;
            case OptionRow::Text: text_rows(gui, e); break;
            case OptionRow::Step: step_rows(gui, e); break;
            case OptionRow::Stamp: stamp_rows(gui, e); break;
            case OptionRow::Zoom: zoom_row(e); break;
            case OptionRow::Tolerance: tolerance_row(e); break;
            case OptionRow::Blur: blur_rows(gui, e); break;
        }
}

void panel_contents(shell::Gui& gui, Editor& e) {
    theme::section_label(gui, "Tools");
    tool_palette(gui, e);
    ui::space(4);
    ui::font_text(gui, theme::kMedium, 13, tool_label(e.tool), kLabel);

    // Planned after the palette has run, so a tool clicked in this frame already decides the
    // sections below it.
    const PanelPlan plan = plan_panel(e);
    ui::space(14);
    if (plan.colour) {
        theme::section_label(gui, plan.selection ? "Color · selection" : "Color");
        // Measured once, so the swatches and the popup work with the same width.
        const float width = ImGui::GetContentRegionAvail().x;
        color_swatches(gui, width, e);
        ui::space(4);
        color_popup(gui, e, width);
        if (e.eyedropper) small_text(gui, "Click anywhere on the image to pick its color", kAccent);
        ui::space(14);
    }
    theme::section_label(gui, plan.heading);
    if (plan.help) {
        small_text(gui, *plan.help, kHelp);
        ui::space(4);
    }
    if (plan.area_section) area_section(gui, e);
    option_rows(gui, e, plan);
    // The rows drawn since the plan was made may have changed the marks, so the selection is
    // tested again right before rotation_row dereferences it.
    if (plan.rotation && e.selected_in_range()) rotation_row(gui, e);
    if (plan.selection) {
        ui::space(14);
        const theme::Response del = theme::action_button(gui, ui::glyph(0xE92E), "Delete", theme::ButtonKind::Danger);
        if (del.hovered) ui::tooltip("⌫");
        // Deleting comes last, so nothing later in this frame relies on the mark that was removed.
        if (del.clicked) delete_selected(e);
    }
}

}  // namespace

void show_tools_panel(shell::Gui& gui, Editor& e) {
    // A tool or a row used while a picture change is at work would change
    // marks of a picture about to be replaced.
    ImGui::BeginDisabled(e.busy());
    {
        // The inner braces end the fade before EndDisabled, which keeps the two scopes properly
        // nested.
        const theme::FadeScope faded(e.busy(), 0.5f);
        panel_contents(gui, e);
    }
    ImGui::EndDisabled();
}

}  // namespace kivo::editor
