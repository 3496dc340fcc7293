/*
 * Draws the selected step's picture with its marker and navigation row, and lets the pointer move
 * the marker. Each frame fits the picture into the room left, paints it or its thumbnail, asks for
 * the neighbouring pictures, paints the marker and then handles presses, so a moved marker shows
 * from the next frame. While picture_edit is set, the annotation canvas takes the whole area, and
 * finish_picture_edit_outcome ends that mode.
 */
#include "guide/editor/ui/step_view.hpp"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fmt/format.h>

#include "editor/picture_job.hpp"
#include "editor/ui/canvas.hpp"
#include "guide/editor/ui/marker_drawing.hpp"
#include "shell/input.hpp"
#include "theme/fonts_setup.hpp"
#include "theme/palette.hpp"
#include "theme/popups.hpp"
#include "theme/widgets.hpp"

namespace kivo::guide::editor {

namespace {

using namespace std::chrono_literals;

constexpr theme::Shadow kPictureShadow{0, 10, 30, 150};
constexpr float kPictureRadius = 8;
constexpr float kNavButton = 34;
// Wide enough for the two 34-unit buttons and the 140-unit counter, 208 in all; step_nav_bar
// centres them, leaving 16 on either side.
const ImVec2 kNavRow{240, 34};
const ImVec2 kCounterBox{140, 34};
constexpr float kNavBelow = 28;  // from the picture's bottom to the row's centre

ImVec2 lo_of(const ViewRect& r) { return {r.x0, r.y0}; }
ImVec2 hi_of(const ViewRect& r) { return {r.x1, r.y1}; }

// The picture's bands stacked in `r`, the outer corners rounded.
void paint_bands(ImDrawList* list, const StepPicture& picture, const ViewRect& r) {
    // Screen units per picture row, with 1 as the smallest divisor. A 2000-row picture shown 500
    // high gives 0.25, so a band at row 1024 with 976 rows spans 256 to 500 below r.y0 and, ending
    // at 2000, gets the rounded bottom corners. A single band gets both pairs.
    const float scale = r.height() / float(std::max(picture.height, 1u));
    for (const PictureBand& band : picture.bands) {
        const bool first = band.top == 0, last = band.top + band.rows >= picture.height;
        const ImDrawFlags corners = (first ? ImDrawFlags_RoundCornersTop : ImDrawFlags_None) |
                                    (last ? ImDrawFlags_RoundCornersBottom : ImDrawFlags_None);
        const ImVec2 lo(r.x0, r.y0 + float(band.top) * scale), hi(r.x1, r.y0 + float(band.top + band.rows) * scale);
        if (corners == ImDrawFlags_None) list->AddImage(band.texture.id(), lo, hi);
        else list->AddImageRounded(band.texture.id(), lo, hi, ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE,
                                   kPictureRadius, corners);
    }
}

// The full picture, or the placeholder while it decodes. A picture that
// cannot be decoded says so and stops asking for frames: it never arrives.
void paint_picture(shell::Gui& gui, ImDrawList* list, GuideEditor& editor, const GuideStep& step, const ViewRect& r) {
    if (const StepPicture* picture = editor.pictures.picture(step.shot->hash)) {
        paint_bands(list, *picture, r);
        return;
    }
    editor.pictures.request_picture(step.shot);
    list->AddRectFilled(lo_of(r), hi_of(r), theme::BG.u32(), kPictureRadius);
    const bool failed = editor.pictures.failed(step.shot->hash);
    if (auto thumb = editor.pictures.thumbnail(step.shot)) {
        list->AddImageRounded(thumb->id(), lo_of(r), hi_of(r), ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE,
                              kPictureRadius);
    } else {
        ImFont* font = gui.fonts().font(shell::Fonts::kProportional, 13);
        theme::text_centred(list, font, 13, ImVec2((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2), theme::TEXT_FAINT.u32(),
                            failed ? kUnreadablePictureText : kLoadingText);
    }
    if (!failed) gui.request_repaint_after(50ms);
}

// Steps 10 to 13 of a frame: the picture's pointer work moves the marker.
void picture_pointer(GuideEditor& editor, std::size_t i, const ViewRect& r) {
    // Dear ImGui asserts on an invisible button with a zero side; the negated form also catches
    // NaN.
    if (!(r.width() > 0) || !(r.height() > 0)) return;  // nothing to press on
    ImGui::SetCursorScreenPos(lo_of(r));
    const bool clicked = ImGui::InvisibleButton("picture", ImVec2(r.width(), r.height()));
    if (ImGui::IsItemHovered() || ImGui::IsItemActive()) shell::set_pointer_shape(shell::PointerShape::Crosshair);
    const auto pointer = shell::pointer_position();
    const auto marker = pointer ? marker_at(r, pointer->x, pointer->y) : std::nullopt;
    const bool dragging = ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left);
    // A click sets the marker on release. A drag begins with a press flagged true and, once
    // marker_drag is set, goes on through drag_marker. The button also reports a click when a drag
    // ends over it, which the marker_drag test keeps from counting as another press.
    if (clicked && !editor.marker_drag) {
        if (marker) press_marker(editor, i, *marker, false);
    } else if (dragging && !editor.marker_drag) {
        if (marker) press_marker(editor, i, *marker, true);
    } else if (dragging && marker) {
        drag_marker(editor, i, *marker);
    }
    // Cleared last: the release that ends a drag is seen in this same frame, and clearing the flag
    // sooner would let it pass as a click.
    if (ImGui::IsItemDeactivated()) editor.marker_drag = false;
}

}  // namespace

void guide_step_canvas(shell::Gui& gui, GuideEditor& editor, bool animate_marker) {
    if (editor.picture_edit) {
        ::kivo::editor::Editor& picture = *editor.picture_edit->editor;
        // The picture shows while a resize or turn is at work; drawing on it waits.
        ImGui::BeginDisabled(picture.busy());
        ::kivo::editor::show_canvas(gui, picture);
        ImGui::EndDisabled();
        return;
    }
    const std::size_t count = editor.doc.steps.size();
    const std::size_t i = editor.selection();

    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 room = ImGui::GetContentRegionAvail();
    // Needs at least one step and a shot that is not null, as neither is tested here.
    const GuideStep& step = editor.doc.steps[i];
    const ViewRect r = fit_picture(picture_area({at.x, at.y, at.x + room.x, at.y + room.y}), step.shot->width,
                                   step.shot->height);

    ImDrawList* list = ImGui::GetWindowDrawList();
    const float radius = std::round(std::min(10.0f, std::min(r.width(), r.height()) / 2));
    theme::paint_shadow(list, lo_of(r), hi_of(r), radius, kPictureShadow);
    paint_picture(gui, list, editor, step, r);
    // The neighbours are decoded after the step shown, ready for the next step either way.
    if (i + 1 < count) editor.pictures.request_picture(editor.doc.steps[i + 1].shot);
    // The first step has none before it and asks for itself again, which keeps i - 1 from
    // wrapping.
    editor.pictures.request_picture(editor.doc.steps[i > 0 ? i - 1 : 0].shot);
    if (step.marker && !step.marker_hidden) {
        // Marker coordinates are fractions of the picture, so they hold at any size: (0.5, 0.25)
        // on an 800 by 400 picture at (100, 50) lands at (500, 150).
        const ImVec2 point(r.x0 + (*step.marker)[0] * r.width(), r.y0 + (*step.marker)[1] * r.height());
        // Without a phase the marker is drawn still and asks for no further frames; a running
        // pulse is redrawn about 30 times a second.
        std::optional<float> phase;
        if (animate_marker) phase = marker_pulse_phase(editor.marker_pulse, i, *step.marker, gui.time());
        if (phase) gui.request_repaint_after(33ms);
        draw_marker(list, gui, lo_of(r), hi_of(r), point, editor.doc.style, std::uint32_t(i + 1), phase);
    }
    picture_pointer(editor, i, r);

    // Centred under the picture: with the picture's bottom at 500, the row's centre is at 528 and
    // its top at 511.
    const ImVec2 nav((r.x0 + r.x1) / 2 - kNavRow.x / 2, r.y1 + kNavBelow - kNavRow.y / 2);
    ImGui::SetCursorScreenPos(nav);
    ImGui::BeginChild("step-nav", kNavRow, false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground);
    const auto picked = step_nav_bar(gui, i, count);
    ImGui::EndChild();
    if (picked) {
        editor.selected = std::min(count - 1, *picked);
        editor.scroll_to_selection = true;
        editor.snapshot_field.reset();
    }
}

std::optional<std::size_t> step_nav_bar(shell::Gui& gui, std::size_t shown, std::size_t count) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    const float used = kNavButton * 2 + kCounterBox.x;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (ImGui::GetContentRegionAvail().x - used) / 2));
    std::optional<std::size_t> picked;
    if (theme::icon_button(gui, "\ue5cb", "Previous step (\u2190)", kNavButton, shown > 0).clicked) picked = shown - 1;
    ImGui::SameLine();
    const ImVec2 box = ImGui::GetCursorScreenPos();
    // The text goes straight to the draw list, which takes no room in the layout, so the dummy
    // holds its place for the button that follows.
    ImGui::Dummy(kCounterBox);
    theme::text_centred(ImGui::GetWindowDrawList(), gui.fonts().font(theme::kMedium, 13), 13,
                        ImVec2(box.x + kCounterBox.x / 2, box.y + kCounterBox.y / 2), theme::TEXT_MUTED.u32(),
                        fmt::format("Step {} of {}", shown + 1, count));
    ImGui::SameLine();
    if (theme::icon_button(gui, "\ue5cc", "Next step (\u2192)", kNavButton, shown + 1 < count).clicked)
        picked = shown + 1;
    ImGui::PopStyleVar();
    return picked;
}

std::optional<bool> picture_edit_bar(shell::Gui& gui) {
    // Stays empty in frames where neither button is pressed, so the caller can tell that from
    // Cancel, which gives false.
    std::optional<bool> keep;
    const theme::Response cancel = theme::toolbar_button(gui, "\ue5cd", "Cancel", false, true);
    if (cancel.hovered) ImGui::SetTooltip("Back to the guide, leaving the picture as it was");
    if (cancel.clicked) keep = false;
    ImGui::SameLine();
    const theme::Response done = theme::toolbar_button(gui, "\ue5ca", "Done", true, true);
    if (done.hovered) ImGui::SetTooltip("Use this picture in the step (Ctrl+S)");
    if (done.clicked) keep = true;
    return keep;
}

PanelOutcome finish_picture_edit_outcome(GuideEditor& editor, bool keep) {
    // A resize or turn still at work lands first, so that keeping keeps it too.
    std::optional<Notice> landed;
    // Only keeping waits for the job. Its notice is held back until the edit has ended, and a
    // failure there is reported instead of it.
    if (keep && editor.picture_edit) landed = ::kivo::editor::finish_picture_job(*editor.picture_edit->editor);
    if (auto done = editor.finish_picture_edit(keep); !done)
        return PanelOutcome::failed("Couldn't keep the picture: " + done.error().full());
    if (landed) return PanelOutcome::said(std::move(*landed));
    return {};
}

}  // namespace kivo::guide::editor
