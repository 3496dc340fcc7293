
/*
 * Draws one frame of the guide bar and returns the click it saw, leaving the caller to act on it.
 * The window is opened first because its row gives the positions for both the status and the
 * buttons, and it is closed only after the buttons have drawn their tooltip.
 */
#include <imgui.h>

#include "bar_window.hpp"
#include "guide_recording_bar.hpp"
#include "recording_bar.hpp"
#include "recording_bar_ui.hpp"
#include "shell/gui.hpp"
#include "theme/widgets.hpp"

namespace kivo::app {

namespace {

constexpr ImU32 kLight = IM_COL32(255, 94, 122, 255);
constexpr ImU32 kHalo = IM_COL32(255, 94, 122, 64);  // the light at a quarter

constexpr const char* kDiscardGlyph = "\xEE\x97\x8D";  // U+E5CD
constexpr const char* kStopGlyph = "\xEE\x81\x87";     // U+E047

// Stop is laid out first and so stands rightmost. Discard is tested last, so it would win if both
// reported a click.
GuideBarResult buttons(shell::Gui& gui, const GuideBarView& view, float right, float middle) {
    BarButtons row(right, middle);
    GuideBarResult result = GuideBarResult::None;
    if (row.button(gui, kStopGlyph, view.stop_tooltip)) result = GuideBarResult::Stop;
    if (row.button(gui, kDiscardGlyph, "Discard")) result = GuideBarResult::Discard;
    row.finish();
    return result;
}

}  // namespace

GuideBarResult ui_guide_recording_bar(shell::Gui& gui, const GuideBarView& view) {
    const BarRow row = begin_bar_window("##guide-recording-bar");
    paint_bar_status(gui, {kLight, kHalo, elapsed_text(view.elapsed), step_counter_text(view.steps)}, row.left,
                     row.middle);
    const GuideBarResult result = buttons(gui, view, row.right, row.middle);
    ImGui::End();
    return result;
}

}  // namespace kivo::app
