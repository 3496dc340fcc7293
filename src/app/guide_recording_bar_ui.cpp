
/*
 * Draws the bar shown while a guide is recorded, once per call: the light, the elapsed time and
 * the step count from the left, two buttons against the right edge. A click is only returned, and
 * the caller acts on it.
 */
#include <imgui.h>

#include "app/bar_window.hpp"
#include "app/guide_recording_bar.hpp"
#include "app/recording_bar.hpp"
#include "app/recording_bar_ui.hpp"
#include "shell/gui.hpp"
#include "theme/widgets.hpp"

namespace kivo::app {

namespace {

constexpr ImU32 kLight = IM_COL32(255, 94, 122, 255);
constexpr ImU32 kHalo = IM_COL32(255, 94, 122, 64);  // the light at a quarter

constexpr const char* kDiscardGlyph = "\xEE\x97\x8D";  // U+E5CD
constexpr const char* kStopGlyph = "\xEE\x81\x87";     // U+E047

GuideBarResult buttons(shell::Gui& gui, const GuideBarView& view, float right, float middle) {
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    // Laid out backwards from the right edge: with right at 400, buttons of 28 and a gap of 8,
    // Discard starts at 336 and Stop at 372, ending at 400.
    const float left = right - 2 * kBarButtonSize - gap;
    GuideBarResult result = GuideBarResult::None;
    // The cursor is a button's top left corner, so half its size is taken off to centre it on the
    // middle line.
    ImGui::SetCursorScreenPos(ImVec2(left, middle - kBarButtonSize / 2));
    if (theme::icon_button(gui, kDiscardGlyph, "Discard", kBarButtonSize, true).clicked)
        result = GuideBarResult::Discard;
    ImGui::SetCursorScreenPos(ImVec2(left + kBarButtonSize + gap, middle - kBarButtonSize / 2));
    if (theme::icon_button(gui, kStopGlyph, view.stop_tooltip, kBarButtonSize, true).clicked)
        result = GuideBarResult::Stop;
    return result;
}

}  // namespace

GuideBarResult ui_guide_recording_bar(shell::Gui& gui, const GuideBarView& view) {
    const BarRow row = begin_bar_window("##guide-recording-bar");
    paint_bar_status(gui, {kLight, kHalo, elapsed_text(view.elapsed), step_counter_text(view.steps)}, row.left,
                     row.middle);
    const GuideBarResult result = buttons(gui, view, row.right, row.middle);
    // Closes the window begun above; everything drawn in the bar has to come before it.
    ImGui::End();
    return result;
}

}  // namespace kivo::app
