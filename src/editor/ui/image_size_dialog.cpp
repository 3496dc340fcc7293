/*
 * Draws the form for a new picture's size and background, and reports when the user asks to create
 * it. Presets and number fields write straight into NewImageSettings; the fields also report
 * whether they changed, which lets the other side follow when the ratio is kept. The fields are
 * laid out first because the ratio lock beside them is drawn between their row centres. Half-typed
 * text lives in the gui's store only while its field has focus. A menu and a window share the form
 * and differ in how they pass on the result.
 */
#include "editor/ui/image_size_dialog.hpp"

#include <array>
#include <string>

#include "border/ratio_lock_icon.hpp"
#include "border/segmented_control.hpp"
#include "editor/ui/ui_text.hpp"
#include "shell/input.hpp"
#include "theme/fonts_setup.hpp"
#include "theme/widgets.hpp"

namespace kivo::editor {

namespace {

using theme::Rgb;

constexpr float kColumn = 260;

// Index 0 is the width and 1 the height. `changed` feeds keep_ratio, and `centre`, a screen y,
// tells ratio_lock where to draw.
struct SizeRows {
    std::array<bool, 2> changed{};
    std::array<float, 2> centre{};
};

std::string size_text(std::uint32_t w, std::uint32_t h) { return std::to_string(w) + " × " + std::to_string(h); }

// Lets only the digits 0-9 into a field, typed or pasted: ImGui's decimal
// filter also lets signs, points and operators through.
int digits_filter(ImGuiInputTextCallbackData* data) { return data->EventChar < '0' || data->EventChar > '9'; }

void size_presets(shell::Gui& gui, NewImageSettings& s) {
    // The 2 px gap is counted in the height of the child window that holds this list.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 2));
    ImFont* font = gui.fonts().font(shell::Fonts::kProportional, 14);
    for (const SizePreset& preset : kSizePresets) {
        // Compares the numbers, not the last click, so typing a preset's size by hand highlights
        // it too.
        const bool selected = s.width == preset.width && s.height == preset.height;
        const std::string size = size_text(preset.width, preset.height);
        const std::string label = std::string(preset.name) + " · " + size;
        // The label serves only as the item's id; the name and size are painted separately below.
        const bool clicked = ImGui::InvisibleButton(label.c_str(), ImVec2(ImGui::GetContentRegionAvail().x, 32));
        const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        ImDrawList* p = ImGui::GetWindowDrawList();
        if (selected) p->AddRectFilled(min, max, theme::ACCENT.u32(), 8);
        else if (ImGui::IsItemHovered()) p->AddRectFilled(min, max, theme::SURFACE_HOVER.u32(), 8);
        const float mid = (min.y + max.y) / 2;
        const ImVec2 name_box = ui::text_box(font, 14, preset.name);
        // Passing the end of the text as well means the name needs no closing zero.
        p->AddText(font, 14, ImVec2(min.x + 12, mid - name_box.y / 2), selected ? IM_COL32_WHITE : theme::TEXT.u32(),
                   preset.name.data(), preset.name.data() + preset.name.size());
        const ImVec2 size_box = ui::text_box(font, 14, size);
        p->AddText(font, 14, ImVec2(max.x - 12 - size_box.x, mid - size_box.y / 2),
                   selected ? IM_COL32(255, 255, 255, 210) : theme::TEXT_MUTED.u32(), size.c_str());
        if (clicked) choose_preset(s, preset);
    }
    ImGui::PopStyleVar();
}

// One side's number field; writes whether it changed and its row's centre.
void px_field(shell::Gui& gui, const char* label, std::uint32_t& side, bool& changed, float& centre) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme::TEXT_MUTED.u32());
    const ImVec2 label_min = ImGui::GetCursorScreenPos();
    // Reserves a label column of 52 by 30 px; the text is then painted by hand, centred on the 15
    // px line.
    ImGui::Dummy(ImVec2(52, 30));
    ImGui::GetWindowDrawList()->AddText(ImVec2(label_min.x, label_min.y + 15 - ImGui::GetTextLineHeight() / 2),
                                        theme::TEXT_MUTED.u32(), label);
    ImGui::PopStyleColor();
    ImGui::SameLine();

    ImGui::PushID("px-field");
    // Both fields use the same inner names, so the label keeps their ids and stored texts apart.
    ImGui::PushID(label);
    const shell::Id text_id = shell::Id::from_raw(ImGui::GetID("text"));
    // While the field has focus its own text is shown, even an empty one, rather than the number
    // in `side`.
    const std::string* typed = gui.store().get<std::string>(text_id);
    // Four digits and the closing zero, so 9999 is the largest number that can be typed.
    std::array<char, 5> buffer{};
    const std::string shown = typed ? *typed : std::to_string(side);
    std::copy_n(shown.begin(), std::min<std::size_t>(shown.size(), 4), buffer.begin());

    ImDrawList* p = ImGui::GetWindowDrawList();
    // The background depends on the field's rectangle and state, known only after the field is
    // drawn. The text goes to channel 1 and the background later to channel 0, which the merge
    // puts underneath.
    p->ChannelsSplit(2);
    p->ChannelsSetCurrent(1);
    // Hides the toolkit's own frame. It is popped before the background is painted, so that
    // GetColorU32 finds the theme's colour there again.
    ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
    // Makes the field 30 px high at any font size: a 14 px font gets 8 px above and below.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(10, (30 - ImGui::GetFontSize()) / 2));
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    const bool edited = ImGui::InputTextWithHint("##px", label, buffer.data(), buffer.size(),
                                                 ImGuiInputTextFlags_CallbackCharFilter, digits_filter);
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    const bool active = ImGui::IsItemActive(), hovered = ImGui::IsItemHovered();
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    p->ChannelsSetCurrent(0);
    p->AddRectFilled(min, max, ImGui::GetColorU32(ImGuiCol_FrameBg), 8);
    p->AddRect(min, max, active ? theme::ACCENT.u32() : hovered ? theme::TEXT_FAINT.u32() : theme::BORDER_STRONG.u32(), 8);
    p->ChannelsMerge();
    ImFont* suffix_font = gui.fonts().font(shell::Fonts::kProportional, 13);
    const ImVec2 px_box = ui::text_box(suffix_font, 13, "px");
    p->AddText(suffix_font, 13, ImVec2(max.x - 10 - px_box.x, (min.y + max.y) / 2 - px_box.y / 2),
               theme::TEXT_FAINT.u32(), "px");

    const std::uint32_t before = side;
    const std::string text = digits_only(buffer.data());
    // Text that gives no valid side leaves the last value standing, so a half-typed number does
    // not disturb the settings.
    if (edited)
        if (const auto v = typed_side(text)) side = *v;
    // Losing focus settles the value through left_side. `side` is compared with `before` only
    // after this, so a correction made here counts as a change too.
    if (ImGui::IsItemDeactivated()) side = left_side(text, side);
    // Dropping the text once focus is gone makes the next frame show the number in `side`.
    if (active) gui.store().insert(text_id, text);
    else gui.store().remove(text_id);
    ImGui::PopID();
    ImGui::PopID();
    changed = side != before;
    // The middle of label and field together; with both 30 px high at the same top, it is 15 px
    // below it.
    centre = (std::min(label_min.y, min.y) + std::max(label_min.y + 30, max.y)) / 2;
}

SizeRows size_row_block(shell::Gui& gui, NewImageSettings& s) {
    SizeRows rows;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    // Leaves 30 px free on the left, where ratio_lock later draws.
    ImGui::SetCursorScreenPos(ImVec2(start.x + 30, start.y));
    ImGui::BeginGroup();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 10));
    ImGui::PushItemWidth(kColumn - 30);
    ImGui::BeginGroup();
    px_field(gui, "Width", s.width, rows.changed[0], rows.centre[0]);
    ImGui::EndGroup();
    ImGui::BeginGroup();
    px_field(gui, "Height", s.height, rows.changed[1], rows.centre[1]);
    ImGui::EndGroup();
    ImGui::PopItemWidth();
    ImGui::PopStyleVar();
    ImGui::EndGroup();
    return rows;
}

void ratio_lock(NewImageSettings& s, float x0, float ya, float yb) {
    // The lock is placed back beside rows already laid out; restoring the cursor lets the next
    // section continue below them.
    const ImVec2 back = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(x0, ya));
    // Spans from one row centre to the other, and at least 1 px because the toolkit refuses a
    // button of zero height.
    ImGui::InvisibleButton("Keep the ratio", ImVec2(30, std::max(yb - ya, 1.0f)));
    const bool hovered = ImGui::IsItemHovered();
    // Reacts to the press, not the release. As it comes before the drawing, tooltip, colour and
    // icon show the new state at once.
    if (ImGui::IsItemClicked()) toggle_ratio(s);
    ImGui::SetCursorScreenPos(back);
    if (hovered) ui::tooltip(s.ratio ? "Keeping the ratio. Click to set each side on its own." : "Keep the ratio");
    const ImU32 colour = s.ratio ? theme::ACCENT.u32() : hovered ? theme::TEXT_MUTED.u32() : theme::TEXT_FAINT.u32();
    ImDrawList* p = ImGui::GetWindowDrawList();
    const float cx = x0 + 15, cy = (ya + yb) / 2;
    // A bracket joining the two rows, open in the middle for the icon: with centres at 15 and 55,
    // cy is 35 and the upright runs from 15 to 23 and from 45 to 55.
    p->AddLine(ImVec2(x0 + 26, ya), ImVec2(cx, ya), colour, 1);
    p->AddLine(ImVec2(cx, ya), ImVec2(cx, cy - 12), colour, 1);
    p->AddLine(ImVec2(cx, cy + 10), ImVec2(cx, yb), colour, 1);
    p->AddLine(ImVec2(cx, yb), ImVec2(x0 + 26, yb), colour, 1);
    border::draw_ratio_lock_icon(p, ImVec2(cx, cy), s.ratio.has_value(), colour);
}

}  // namespace

// Returns true in a frame where Create is clicked or Enter is pressed; the settings are updated in
// place either way.
bool image_size_dialog(shell::Gui& gui, NewImageSettings& s) {
    ImGui::BeginGroup();
    ImGui::PushItemWidth(kColumn);
    ImGui::Dummy(ImVec2(kColumn, 0));
    theme::section_label(gui, "Size");
    // Room for four rows of 32 px and three gaps of 2, 134 px in all, without a scrollbar.
    ImGui::BeginChild("presets", ImVec2(kColumn, 4 * 32 + 3 * 2), false, ImGuiWindowFlags_NoScrollbar);
    size_presets(gui, s);
    ImGui::EndChild();
    theme::section_label(gui, "Custom size");
    // Taken before the rows are indented, so the lock starts at the column's left edge.
    const float x0 = ImGui::GetCursorScreenPos().x;
    const SizeRows rows = size_row_block(gui, s);
    // Runs once both fields are read, and before the lock can be toggled, so this frame's typing
    // follows the ratio that was set when it was typed.
    keep_ratio(s, rows.changed[0], rows.changed[1]);
    ratio_lock(s, x0, rows.centre[0], rows.centre[1]);
    theme::section_label(gui, "Background");
    border::segmented_control<CanvasBackground>(gui, s.background,
                                                {{CanvasBackground::White, "White"},
                                                 {CanvasBackground::Transparent, "Transparent"},
                                                 {CanvasBackground::Dark, "Dark"}});
    ui::space(10);
    bool create = theme::action_button(gui, ui::glyph(0xE89C), "Create", theme::ButtonKind::Primary).clicked;
    // Enter counts whichever field has focus, and so do the repeats of a held key.
    if (shell::key_pressed(shell::Key::Enter, true) || shell::key_pressed(shell::Key::KeypadEnter, true)) create = true;
    ImGui::PopItemWidth();
    ImGui::EndGroup();
    return create;
}

// Only ever sets `create` to true and otherwise leaves it alone; closing the popup is done here
// too.
void new_image_menu_body(shell::Gui& gui, NewImageSettings& settings, bool& create) {
    if (!image_size_dialog(gui, settings)) return;
    create = true;
    ImGui::CloseCurrentPopup();
}

void new_image_window_body(shell::Gui& gui, NewImageSettings& settings, bool& create) {
    ui::font_text(gui, theme::kBold, 17, "New image", theme::TEXT);
    ui::space(4);
    // Unlike the menu, this writes `create` each frame, false included, and leaves closing the
    // window to the caller.
    create = image_size_dialog(gui, settings);
}

}  // namespace kivo::editor
