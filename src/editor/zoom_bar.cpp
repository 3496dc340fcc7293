/*
 * Changes the editor's zoom and produces the texts of the status row. The three zoom functions
 * also switch `fit` off, so a chosen zoom replaces fitting the picture to the view.
 */
#include "editor/zoom_bar.hpp"

#include <array>
#include <cmath>

namespace kivo::editor {

void zoom_out(Editor& e) {
    // One step divides by 1.25, so 1.0 goes to 0.8; a result below kMinZoom stops at that limit.
    const float z = e.zoom / kZoomStep;
    e.zoom = z > kMinZoom ? z : kMinZoom;
    e.fit = false;
}

void zoom_in(Editor& e) {
    const float z = e.zoom * kZoomStep;
    e.zoom = z < kMaxZoom ? z : kMaxZoom;
    e.fit = false;
}

void actual_size(Editor& e, float pixels_per_point) {
    // At 1.5 pixels per point this gives 0.667, which zoom_percent shows as 100%. The scale must
    // not be zero.
    e.zoom = 1.0f / pixels_per_point;
    e.fit = false;
}

std::string zoom_percent(float zoom, float pixels_per_point) {
    return std::to_string(std::lround(zoom * pixels_per_point * 100.0f)) + "%";
}

std::string_view tool_hint(const Editor& e) {
    // Indexed by the tool's number, so the order must follow Tool.
    static constexpr std::array<std::string_view, kToolCount> kHints = {
        "Click to select · drag to move · ⌫ deletes",
        "Drag over the part to select",
        "Drag to draw · hold Shift to constrain",
        "Drag to draw · hold Shift to constrain",
        "Drag to draw · hold Shift to constrain",
        "Drag to draw · hold Shift to constrain",
        "Drag over text · hold Shift to stay on the line",
        "Click to place text · Esc to finish",
        "Click to drop the next number",
        "Click to place a stamp",
        "Drag a circle over a detail to enlarge it",
        "Drag to draw · hold Shift to constrain",
        "Drag to draw · hold Shift to constrain",
        "Click an area to fill it with the color",
        "Click or drag over marks to erase them",
        "Drag over the area to keep",
    };
    // A running picture change takes precedence over every tool hint.
    if (e.picture_job) return e.picture_job->change.progress;
    if (e.tool == Tool::Marquee && e.area_rect() && !e.area_dragging)
        return "Drag the area to move it · Alt drag moves a copy · Ctrl+X cuts · Del deletes";
    return kHints[std::size_t(e.tool)];
}

}  // namespace kivo::editor
