/*
 * Draws the scrolling list of steps and turns clicks, menu choices and drags on its rows into
 * changes to the guide. guide_steps_list takes the rows' places from step_rows, adds those in view
 * and collects the click or menu choice they report. These are acted on after the list has ended,
 * so the steps and their places stay put while rows are drawn. A drag lives in reorder_drag from
 * frame to frame, and follow_reorder moves the step on release.
 */
#include "guide/editor/ui/steps_list.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/input.hpp"
#include "theme/fonts_setup.hpp"
#include "theme/gradient_rect.hpp"
#include "theme/palette.hpp"
#include "theme/widgets.hpp"

namespace kivo::guide::editor {

namespace {

constexpr float kRowRadius = 10;
constexpr float kInset = 8;
constexpr float kCaptionIndent = 32;
constexpr float kCaptionRoom = 40;
constexpr float kCaptionSize = 12.5f;
constexpr float kMenuWidth = 170;
constexpr theme::Rgb kRowSelected{36, 41, 52};
constexpr theme::Rgb kRowHovered{28, 32, 40};

const char* action_glyph(const Action& action) {
    return std::holds_alternative<Action::Click>(action.v) ? "\ue323" : "\ue312";
}

// The thumbnail fitted into its box, proportions kept; none before it is decoded.
std::optional<std::pair<ImVec2, ImVec2>> paint_thumbnail(ImDrawList* list, GuideEditor& editor, const GuideStep& step,
                                                         ImVec2 lo, ImVec2 hi) {
    list->AddRectFilled(lo, hi, theme::BG_DEEP.u32(), 6);
    const auto texture = editor.pictures.thumbnail(step.shot);
    if (!texture) return std::nullopt;
    const ImVec2 size = texture->size();
    // The smaller ratio makes the whole picture fit: 320 by 180 in a 200 by 120 box gives
    // min(0.625, 0.667), drawn 200 by 112.5 with 3.75 free above and below. The rectangle returned
    // is the picture's, not the box's, since marker fractions are measured on the picture.
    const float scale = std::min((hi.x - lo.x) / std::max(size.x, 1.0f), (hi.y - lo.y) / std::max(size.y, 1.0f));
    const ImVec2 drawn(size.x * scale, size.y * scale);
    const ImVec2 a((lo.x + hi.x - drawn.x) / 2, (lo.y + hi.y - drawn.y) / 2);
    const ImVec2 b(a.x + drawn.x, a.y + drawn.y);
    list->AddImage(texture->id(), a, b);
    return std::pair{a, b};
}

void paint_marker_dot(ImDrawList* list, const GuideStep& step, const Style& style, ImVec2 a, ImVec2 b) {
    if (!step.marker || step.marker_hidden) return;
    const ImVec2 c(a.x + (*step.marker)[0] * (b.x - a.x), a.y + (*step.marker)[1] * (b.y - a.y));
    list->AddCircleFilled(c, 5, IM_COL32(style.color[0], style.color[1], style.color[2], 255));
    list->AddCircle(c, 5, IM_COL32_WHITE, 0, 1.5f);
}

void paint_badge(shell::Gui& gui, ImDrawList* list, ImVec2 box, std::size_t number) {
    const ImVec2 lo(box.x + 6, box.y + 6), hi(lo.x + 26, lo.y + 20);
    theme::paint_gradient_rect(gui, list, lo, hi, 10, IM_COL32_WHITE);
    theme::text_centred(list, gui.fonts().font(theme::kBold, 11.5f), 11.5f, ImVec2((lo.x + hi.x) / 2, (lo.y + hi.y) / 2),
                        IM_COL32_WHITE, std::to_string(number));
}

void paint_caption(shell::Gui& gui, ImDrawList* list, const GuideStep& step, bool selected, ImVec2 at, float width) {
    ImFont* font = gui.fonts().font(theme::kMedium, kCaptionSize);
    std::string text = caption_line(step);
    ImU32 colour = selected ? theme::TEXT.u32() : theme::TEXT_MUTED.u32();
    const float one_line = font->CalcTextSizeA(kCaptionSize, FLT_MAX, 0, "A").y;
    // Wrapped at the given width, two lines are about twice the height of one, so a limit of 1.5
    // tells them apart with room for rounding.
    if (font->CalcTextSizeA(kCaptionSize, FLT_MAX, width, text.c_str(), text.c_str() + text.size()).y > one_line * 1.5f) {
        text = shortened_caption(text, width);
        colour = theme::TEXT_MUTED.u32();
    }
    const ImVec2 size = font->CalcTextSizeA(kCaptionSize, FLT_MAX, 0, text.c_str(), text.c_str() + text.size());
    list->AddText(font, kCaptionSize, ImVec2(at.x, at.y - size.y / 2), colour, text.c_str(), text.c_str() + text.size());
}

// One row at its place on the screen: allocated and painted; starts a drag or
// opens its menu, and tells whether it was clicked.
bool row(shell::Gui& gui, GuideEditor& editor, std::size_t i, float left, float width, RowSpan span,
         std::optional<std::pair<std::size_t, MenuChoice>>& choice) {
    const GuideStep& step = editor.doc.steps[i];
    // The span covers the thumbnail and a fixed kRowExtra for the insets and caption, so the rest
    // is the thumbnail's height.
    const float thumb = span.bottom - span.top - kRowExtra;
    // Gives each row its own button and menu IDs; OpenPopup and the menu's BeginPopup must both
    // run inside this scope to mean the same popup.
    ImGui::PushID(int(i));
    ImGui::SetCursorScreenPos(ImVec2(left, span.top));
    const ImVec2 lo(left, span.top);
    const ImVec2 hi(lo.x + width, span.bottom);
    // The right button is taken too, so its release also sets pressed; the test below lets just
    // the left one count as a click.
    const bool pressed = ImGui::InvisibleButton("row", ImVec2(width, thumb + kRowExtra),
                                                ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    // A press that became a drag is a reorder, not a click.
    const bool clicked = pressed && ImGui::IsMouseReleased(ImGuiMouseButton_Left) && !editor.reorder_drag;
    // A drag starts with the row as its own target; follow_reorder updates the second index as the
    // pointer moves.
    if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left) && !editor.reorder_drag)
        editor.reorder_drag = std::pair{i, i};
    // Both are read before the menu, whose items would replace the row as the last item these
    // calls ask about.
    const bool hovered = ImGui::IsItemHovered();
    const bool visible = ImGui::IsItemVisible();
    if (hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) ImGui::OpenPopup("step-menu");
    step_context_menu(gui, i, editor.doc.steps.size(), choice);

    const bool selected = i == editor.selection();
    // A held row scrolled out of view is still an item but isn't painted, nor is its thumbnail
    // asked for.
    if (visible) {
        ImDrawList* list = ImGui::GetWindowDrawList();
        if (selected)
            list->AddRectFilled(lo, hi, kRowSelected.u32(), kRowRadius);
        else if (hovered && !editor.reorder_drag)
            list->AddRectFilled(lo, hi, kRowHovered.u32(), kRowRadius);
        if (selected) list->AddRect(lo, hi, theme::ACCENT.u32(), kRowRadius, 0, 1.5f);
        const ImVec2 box(lo.x + kInset, lo.y + kInset);
        const ImVec2 box_hi(hi.x - kInset, box.y + thumb);
        if (auto drawn = paint_thumbnail(list, editor, step, box, box_hi))
            paint_marker_dot(list, step, editor.doc.style, drawn->first, drawn->second);
        paint_badge(gui, list, box, i + 1);
        const ImVec2 icon(lo.x + 18, box_hi.y + 18);
        theme::text_centred(list, gui.fonts().font(theme::kIcons, 15), 15, icon, theme::TEXT_FAINT.u32(),
                            action_glyph(step.action));
        paint_caption(gui, list, step, selected, ImVec2(lo.x + kCaptionIndent, icon.y), width - kCaptionRoom);
    }
    ImGui::PopID();
    return clicked;
}

// The reorder drag after the rows, whose spans start at `list_top` on the
// screen: the drop line (in the list, so a row scrolled out shows none), the
// list scrolled near its edges, and the move on release.
void follow_reorder(GuideEditor& editor, std::span<const RowSpan> spans, float list_top, float left, float right) {
    // Call this only while a drag is on. The names refer into reorder_drag, so setting the second
    // one stores the target for later frames, and it stays as it was if the pointer has no
    // position.
    auto& [from, to] = *editor.reorder_drag;
    if (auto pointer = shell::pointer_position()) {
        // Spans are measured from the list's top, so screen heights are shifted first: with
        // list_top at -300 after scrolling, a pointer at 200 is at 500 in the list.
        const ReorderTarget target = reorder_target(spans, pointer->y - list_top, from);
        to = target.to;
        const float top = ImGui::GetWindowPos().y, bottom = top + ImGui::GetWindowHeight();
        if (auto y = visible_drop_line_y(spans, from, target, top - list_top, bottom - list_top)) {
            const float at = *y + list_top;
            ImGui::GetWindowDrawList()->AddLine(ImVec2(left + 4, at), ImVec2(right - 4, at), theme::ACCENT.u32(), 3);
        }
        const float by = drag_scroll_by(pointer->y, top, bottom, ImGui::GetIO().DeltaTime);
        if (by != 0) ImGui::SetScrollY(std::clamp(ImGui::GetScrollY() + by, 0.0f, ImGui::GetScrollMaxY()));
    }
    shell::set_pointer_shape(shell::PointerShape::Grabbing);
    const bool released = ImGui::IsMouseReleased(ImGuiMouseButton_Left) ||
                          ImGui::IsMouseReleased(ImGuiMouseButton_Right) ||
                          ImGui::IsMouseReleased(ImGuiMouseButton_Middle);
    const bool held = ImGui::IsMouseDown(ImGuiMouseButton_Left) || ImGui::IsMouseDown(ImGuiMouseButton_Right) ||
                      ImGui::IsMouseDown(ImGuiMouseButton_Middle);
    // Having no button down ends the drag too, in case the release itself was not seen in a frame
    // of this list.
    if (released || !held) {
        // Copied, not referred to, because the reset ends the pair before move_step uses it. The
        // move comes last, as it can change the steps the spans were worked out for.
        const auto [f, t] = *editor.reorder_drag;
        editor.reorder_drag.reset();
        editor.move_step(f, t);
    }
}

}  // namespace

void step_context_menu(shell::Gui&, std::size_t row, std::size_t count,
                       std::optional<std::pair<std::size_t, MenuChoice>>& choice) {
    if (!ImGui::BeginPopup("step-menu")) return;
    for (MenuChoice c : kMenuChoices) {
        const std::string label(menu_label(c));
        if (ImGui::Selectable(label.c_str(), false, menu_enabled(c, row, count) ? 0 : ImGuiSelectableFlags_Disabled,
                              ImVec2(kMenuWidth, 0)))
            choice = std::pair{row, c};
    }
    ImGui::EndPopup();
}

void guide_steps_list(shell::Gui& gui, GuideEditor& editor, std::vector<PanelOutcome>& outcomes) {
    theme::section_label(gui, "Steps");
    ImGui::Dummy(ImVec2(0, 4));
    // Rows take no clicks while a picture is being marked up, so the selection stays on the step
    // that picture belongs to.
    ImGui::BeginDisabled(editor.picture_edit.has_value());
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, kRowGap));
    ImGui::BeginChild("steps", ImVec2(0, 0), false);
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    // Every row has its place, kept between frames; only those in view (and
    // the one held) are rows of the toolkit, so a guide of any length costs a
    // frame its view.
    const std::span<const RowSpan> spans = step_rows(editor, width);
    const auto on_screen = [&](std::size_t i) { return RowSpan{start.y + spans[i].top, start.y + spans[i].bottom}; };
    const std::size_t selection = editor.selection();
    // The scroll takes effect in the next frame; this one still draws the rows at their old place.
    if (editor.scroll_to_selection && selection < spans.size()) {
        const RowSpan s = on_screen(selection);
        ImGui::ScrollToBringRectIntoView(ImGui::GetCurrentWindow(),
                                         ImRect(ImVec2(start.x, s.top), ImVec2(start.x + width, s.bottom)));
    }
    editor.scroll_to_selection = false;
    const ImRect view = ImGui::GetCurrentWindow()->ClipRect;
    const RowRange shown = rows_in_view(spans, view.Min.y - start.y, view.Max.y - start.y);
    std::optional<std::size_t> clicked;
    std::optional<std::pair<std::size_t, MenuChoice>> choice;
    const auto add_row = [&](std::size_t i) {
        if (row(gui, editor, i, start.x, width, on_screen(i), choice)) clicked = i;
    };
    for (std::size_t i = shown.first; i < shown.last; ++i) add_row(i);
    if (editor.reorder_drag) {
        const std::size_t held = editor.reorder_drag->first;
        // Dear ImGui drops an active item that a frame leaves out, so the held row is added even
        // when scrolled away. The range test keeps it from being added twice under one ID.
        if (held < spans.size() && (held < shown.first || held >= shown.last)) add_row(held);
    }
    // The list's full length, for its scroll bar.
    if (!spans.empty()) {
        ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + spans.back().bottom));
        ImGui::Dummy(ImVec2(width, 0));
    }
    if (editor.reorder_drag) {
        follow_reorder(editor, spans, start.y, start.x, start.x + width);
        // Tested again because follow_reorder may just have ended the drag. Asking for the next
        // frame at once keeps the list scrolling while the pointer rests near an edge.
        if (editor.reorder_drag) gui.request_repaint();
    }
    ImGui::EndChild();
    ImGui::PopStyleVar();
    ImGui::EndDisabled();

    if (clicked) select_step(editor, *clicked);
    PanelOutcome outcome;
    if (choice) outcome = apply_menu_choice(editor, choice->first, choice->second);
    // One outcome is added in each call, a default one when nothing was chosen.
    outcomes.push_back(std::move(outcome));
}

}  // namespace kivo::guide::editor
