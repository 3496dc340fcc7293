/*
 * Draws the recording's bar as one ImGui window that fills the main viewport. The status is
 * painted from the left edge and the buttons are placed from the right edge, both centred on one
 * middle line. State comes in through the view and clicks go back as flags; nothing here acts on
 * the recording, so the caller must apply the clicks.
 */
#include "app/recording_bar_ui.hpp"

#include <cfloat>
#include <cmath>

#include <imgui.h>

#include "shell/gui.hpp"
#include "theme/widgets.hpp"

namespace kivo::app {

namespace {

constexpr ImU32 kFill = IM_COL32(17, 19, 24, 255);
const ImVec2 kPadding{14, 9};
constexpr ImU32 kRecordingLight = IM_COL32(255, 84, 104, 255);
// The light's own colour at about a quarter of its opacity (64 of 255).
constexpr ImU32 kRecordingHalo = IM_COL32(255, 84, 104, 64);
constexpr ImU32 kPausedLight = IM_COL32(255, 196, 0, 255);
constexpr ImU32 kTimeColour = IM_COL32(236, 238, 243, 255);
constexpr ImU32 kWordColour = IM_COL32(139, 147, 167, 255);
// At its widest the halo is 18 points across, so it reaches one point past the cell on each side,
// into the padding and the gap.
constexpr float kLightCell = 16;
constexpr float kLightRadius = 6;
constexpr float kHaloGrowth = 3;  // the halo breathes between 6 and 9 points
constexpr float kTimeSize = 16;

constexpr const char* kDiscardGlyph = "\xEE\x97\x8D";  // U+E5CD
constexpr const char* kStopGlyph = "\xEE\x81\x87";     // U+E047
constexpr const char* kPauseGlyph = "\xEE\x80\xB4";    // U+E034
constexpr const char* kResumeGlyph = "\xEE\x80\xB7";   // U+E037

// The light, the time and the state word from `x` on, centred on `middle`.
void paint_status(shell::Gui& gui, const RecordingBarView& view, float x, float middle) {
    // Painting on the draw list moves no layout cursor and takes no clicks, so the positions are
    // worked out by hand in `x`.
    ImDrawList* painter = ImGui::GetWindowDrawList();
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    const ImVec2 light(x + kLightCell / 2, middle);
    if (view.paused) {
        painter->AddCircleFilled(light, kLightRadius, kPausedLight, 24);
    } else {
        // Brings the sine from -1..1 to 0..1: at a sine of 0 the breath is 0.5 and the halo's
        // radius 6 + 3 * 0.5 = 7.5.
        const float breath = 0.5f + 0.5f * std::sin(3.0f * float(gui.time()));
        // The halo goes first, so that the solid light lies on top of it.
        painter->AddCircleFilled(light, kLightRadius + kHaloGrowth * breath, kRecordingHalo, 24);
        painter->AddCircleFilled(light, kLightRadius, kRecordingLight, 24);
    }
    x += kLightCell + gap;

    const std::string time = elapsed_text(view.elapsed);
    ImFont* mono = gui.fonts().font(shell::Fonts::kMonospace, kTimeSize);
    // Measured without a wrap width; the height centres the text on `middle` and the width tells
    // where the word starts.
    const ImVec2 time_box = mono->CalcTextSizeA(kTimeSize, FLT_MAX, 0, time.c_str());
    painter->AddText(mono, kTimeSize, ImVec2(x, middle - time_box.y / 2), kTimeColour, time.c_str());
    x += time_box.x + gap;

    const char* word = view.paused ? "Paused" : "Recording";
    // The word is in the window's current font and size, not the time's, so it is measured on its
    // own to share the same middle.
    const float word_size = ImGui::GetFontSize();
    const ImVec2 word_box = ImGui::GetFont()->CalcTextSizeA(word_size, FLT_MAX, 0, word);
    painter->AddText(ImGui::GetFont(), word_size, ImVec2(x, middle - word_box.y / 2), kWordColour, word);
}

// The buttons from the right edge leftwards; each reports its click.
RecordingBarClicks buttons(shell::Gui& gui, const RecordingBarView& view, float right, float middle) {
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    // `right` is captured by reference and moves with each call, first by the button's width and
    // then by the gap. The second button's left edge thus lies two widths and one gap from the
    // starting edge.
    auto button = [&](const char* glyph, std::string_view tooltip) {
        right -= kBarButtonSize;
        ImGui::SetCursorScreenPos(ImVec2(right, middle - kBarButtonSize / 2));
        right -= gap;
        return theme::icon_button(gui, glyph, tooltip, kBarButtonSize, true).clicked;
    };
    RecordingBarClicks clicks;
    // The order of the calls is the layout: discard outermost, then stop, then pause. Each is its
    // own statement, so a click on one never keeps another from being drawn.
    clicks.discard = button(kDiscardGlyph, "Discard");
    clicks.stop = button(kStopGlyph, view.stop_tooltip);
    // One of the two is drawn, in the same place, so the button does not shift when the state
    // changes.
    clicks.pause = view.paused ? button(kResumeGlyph, "Resume") : button(kPauseGlyph, "Pause");
    return clicks;
}

}  // namespace

RecordingBarClicks ui_recording_hud(shell::Gui& gui, const RecordingBarView& view) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // Set anew on each call, so the bar follows the viewport when it moves or changes size.
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(viewport->Size);
    // Begin reads these styles, so they are pushed before it and popped right after, which keeps
    // them from windows opened later. The count given to PopStyleVar must match the pushes.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, kPadding);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, kFill);
    ImGui::Begin("##recording-bar", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);

    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 room = ImGui::GetContentRegionAvail();
    // The cursor and the room already exclude the padding: in a window 58 points high they are 9
    // and 40, which puts the middle at 29.
    const float middle = at.y + room.y / 2;
    paint_status(gui, view, at.x, middle);
    const RecordingBarClicks clicks = buttons(gui, view, at.x + room.x, middle);
    // ImGui wants End after every Begin, whatever Begin returned.
    ImGui::End();
    return clicks;
}

}  // namespace kivo::app
