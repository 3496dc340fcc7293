/*
 * Works out the picture's place and turns presses, drags and keys into changes of a GuideEditor.
 * picture_area feeds fit_picture, whose rectangle marker_at uses to express a press as fractions
 * of the picture. press_marker must come before drag_marker, since it records the undo step and
 * sets the flag that the drag checks.
 */
#include "guide/editor/ui/view_logic.hpp"

#include <algorithm>
#include <cmath>

#include "core/clock.hpp"

namespace kivo::guide::editor {

namespace {

constexpr float kNavigationRoom = 40;
constexpr float kPictureMargin = 24;

// The step must exist; both callers check it. Placing a marker also shows one that was hidden.
void marker_changed(GuideEditor& editor, std::size_t step, const Marker& marker) {
    GuideStep& s = editor.doc.steps[step];
    s.marker = marker;
    s.marker_hidden = false;
    editor.dirty = true;
    editor.last_edit = clock().now();
}

void change_selection(GuideEditor& editor, std::size_t index) {
    editor.selected = index;
    editor.scroll_to_selection = true;
    editor.snapshot_field.reset();
}

}  // namespace

ViewRect picture_area(const ViewRect& available) {
    // An area of 800 × 600 from the origin gives (24, 24) to (776, 536), as 600 - 40 - 24 = 536.
    return {available.x0 + kPictureMargin, available.y0 + kPictureMargin, available.x1 - kPictureMargin,
            available.y1 - kNavigationRoom - kPictureMargin};
}

ViewRect fit_picture(const ViewRect& area, std::uint32_t w, std::uint32_t h) {
    // The smaller ratio fits both sides: 1600 × 900 in 752 × 512 scales by 0.47 to 752 × 423. The
    // floor of 1 avoids dividing by zero.
    const float s = std::min(area.width() / float(std::max(w, 1u)), area.height() / float(std::max(h, 1u)));
    const float cx = (area.x0 + area.x1) / 2, cy = (area.y0 + area.y1) / 2;
    const float half_w = s * float(w) / 2, half_h = s * float(h) / 2;
    return {cx - half_w, cy - half_h, cx + half_w, cy + half_h};
}

std::optional<Marker> marker_at(const ViewRect& picture, float px, float py) {
    // A rectangle without area (a window shrunk to nothing) has no point to
    // mark, and dividing by its size would store NaN.
    if (!(picture.width() > 0) || !(picture.height() > 0) || !std::isfinite(px) || !std::isfinite(py))
        return std::nullopt;
    return Marker{std::clamp((px - picture.x0) / picture.width(), 0.0f, 1.0f),
                  std::clamp((py - picture.y0) / picture.height(), 0.0f, 1.0f)};
}

void press_marker(GuideEditor& editor, std::size_t step, const Marker& marker, bool starts_drag) {
    if (step >= editor.doc.steps.size()) return;
    // Taken before the change, so one undo brings back the marker from before the whole drag.
    editor.push_undo();
    marker_changed(editor, step, marker);
    editor.marker_drag = starts_drag;
}

void drag_marker(GuideEditor& editor, std::size_t step, const Marker& marker) {
    if (step >= editor.doc.steps.size() || !editor.marker_drag) return;
    marker_changed(editor, step, marker);
}

PanelOutcome apply_guide_keys(GuideEditor& editor, const GuideKeys& keys) {
    if (keys.save) editor.start_save();
    if (keys.redo)
        editor.redo();
    else if (keys.undo)
        editor.undo();

    // Read after undo or redo, which may change the steps and the selection.
    const std::size_t count = editor.doc.steps.size();
    const std::size_t i = editor.selected;
    if (keys.previous && i > 0) {
        change_selection(editor, std::min(i - 1, count - 1));
    } else if (keys.next) {
        change_selection(editor, std::min(i + 1, count - 1));
    } else if (keys.move_up && i > 0) {
        editor.move_step(i, i - 1);
    } else if (keys.move_down) {
        editor.move_step(i, i + 1);
    } else if (keys.erase) {
        return editor.delete_step(std::min(i, count - 1));
    }
    return {};
}

std::optional<float> marker_pulse_phase(std::optional<MarkerPulse>& pulse, std::size_t step, const Marker& marker,
                                        double now) {
    // A time before the start also restarts the pulse, so the age is never negative.
    if (!pulse || pulse->step != step || pulse->marker != marker || now < pulse->since)
        pulse = MarkerPulse{step, marker, now};
    const double age = now - pulse->since;
    // Three periods last 4.8 seconds; at an age of 2.0 the phase is 0.4 / 1.6 = 0.25.
    if (age >= double(kPulsePeriod) * kPulses) return std::nullopt;
    return float(std::fmod(age, double(kPulsePeriod)) / double(kPulsePeriod));
}

}  // namespace kivo::guide::editor
