/*
 * Draws one frame of the video bar from a view of the recording and returns the clicks, changing
 * nothing in the recording itself. The paused flag picks the light, the halo, the word and the
 * button together, so they agree within a frame.
 */
#include "recording_bar_ui.hpp"


#include <imgui.h>

#include "bar_window.hpp"
#include "shell/gui.hpp"
#include "theme/widgets.hpp"

namespace kivo::app {

namespace {

constexpr ImU32 kRecordingLight = IM_COL32(255, 84, 104, 255);
constexpr ImU32 kRecordingHalo = IM_COL32(255, 84, 104, 64);
constexpr ImU32 kPausedLight = IM_COL32(255, 196, 0, 255);

constexpr const char* kDiscardGlyph = "\xEE\x97\x8D";  // U+E5CD
constexpr const char* kStopGlyph = "\xEE\x81\x87";     // U+E047
constexpr const char* kPauseGlyph = "\xEE\x80\xB4";    // U+E034
constexpr const char* kResumeGlyph = "\xEE\x80\xB7";   // U+E037

// The buttons from the right edge leftwards; each reports its click.
RecordingBarClicks buttons(shell::Gui& gui, const RecordingBarView& view, float right, float middle) {
    // Buttons run leftwards in call order, so Discard ends up rightmost. Unlike a single result,
    // the three flags can all be reported from one frame.
    BarButtons row(right, middle);
    RecordingBarClicks clicks;
    clicks.discard = row.button(gui, kDiscardGlyph, "Discard");
    clicks.stop = row.button(gui, kStopGlyph, view.stop_tooltip);
    clicks.pause = view.paused ? row.button(gui, kResumeGlyph, "Resume") : row.button(gui, kPauseGlyph, "Pause");
    row.finish();
    return clicks;
}

}  // namespace

RecordingBarClicks ui_recording_hud(shell::Gui& gui, const RecordingBarView& view) {
    const BarRow row = begin_bar_window("##recording-bar");
    // While paused the halo is 0, which makes paint_bar_status leave it out and the light stand
    // still.
    const BarStatus status{view.paused ? kPausedLight : kRecordingLight, view.paused ? 0 : kRecordingHalo,
                           elapsed_text(view.elapsed), view.paused ? "Paused" : "Recording"};
    paint_bar_status(gui, status, row.left, row.middle);
    const RecordingBarClicks clicks = buttons(gui, view, row.right, row.middle);
    ImGui::End();
    return clicks;
}

}  // namespace kivo::app
