/*
 * Draws one row of controls each frame and applies what is clicked straight to the Player.
 * player_controls first measures the buttons, then draws them so that they end beside a timeline
 * whose left edge comes from the widest possible row, and draws the timeline last. Playback is
 * changed by commands sent through the player, while trimming and exports change its fields. The
 * trim, the grabbed handle and the last scrub position live in the Player, because nothing here
 * survives from one frame to the next. The measured widths must match the items drawn, so a button
 * or text changed in one place has to change in the other.
 */
#include "player/ui/player_controls.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>

#include <imgui.h>

#include "player/ui/player_logic.hpp"
#include "player/ui/row_layout.hpp"
#include "player/video_source.hpp"
#include "recorder/gif_quality.hpp"
#include "shell/gui.hpp"
#include "theme/gradient_rect.hpp"
#include "theme/palette.hpp"
#include "theme/popups.hpp"
#include "theme/spinner.hpp"
#include "theme/widgets.hpp"

namespace kivo::player {

namespace {

constexpr const char* kSaveGlyph = "\xEE\x85\xA1";    // U+E161
constexpr const char* kFolderGlyph = "\xEE\x8B\x88";  // U+E2C8
constexpr const char* kOpenGlyph = "\xEE\x9A\xB8";    // U+E6B8
constexpr const char* kTrimGlyph = "\xEE\x8E\xBE";    // U+E3BE

constexpr float kButtonHeight = 34;
constexpr float kIconButtonSize = 34;
// The trim handles reach 11 pixels to either side of the middle, 22 in all, so a smaller height
// would let them stick out of the area that takes the mouse.
constexpr float kTimelineHeight = 24;
constexpr float kTimelineGap = 8;
constexpr float kGifMenuWidth = 240;
constexpr float kSpinnerSize = 16;

constexpr ImU32 kTrackColour = IM_COL32(36, 41, 52, 255);
constexpr ImU32 kInHandleColour = IM_COL32(255, 94, 98, 255);
constexpr ImU32 kOutHandleColour = IM_COL32(124, 77, 255, 255);
constexpr ImU32 kWhite = IM_COL32(255, 255, 255, 255);

bool icon_button(shell::Gui& gui, const char* glyph, const char* tooltip) {
    centre_next(kIconButtonSize);
    const bool clicked = theme::icon_button(gui, glyph, tooltip, kIconButtonSize, true).clicked;
    then_right();
    return clicked;
}

bool action_button(shell::Gui& gui, const char* glyph, const char* label, theme::ButtonKind kind) {
    centre_next(kButtonHeight);
    const bool clicked = theme::action_button(gui, glyph, label, kind).clicked;
    then_right();
    return clicked;
}

void label(theme::Rgb colour, const std::string& text) {
    centre_next(ImGui::GetTextLineHeight());
    // The text goes through "%s" so that a percent sign in it is printed and not read as a format.
    ImGui::TextColored(colour.vec4(), "%s", text.c_str());
    then_right();
}

void spinner(shell::Gui& gui) {
    centre_next(kSpinnerSize);
    theme::spinner(gui, kSpinnerSize);
    then_right();
}

// A seek to `s` while scrubbing: sent unless it is next to the last one.
void seek_to(Player& player, double s) {
    if (seek_needed(player.scrub_seek, s)) player.send(PlayerCommand::seek(s));
    player.scrub_seek = s;
}

// Screen coordinates of the bar, built once a frame and given to both input and painting, so that
// a press is turned into a time over the same span that is drawn.
struct TimelineGeometry {
    float x0 = 0, width = 0, top = 0, bottom = 0, cy = 0;
};

void paint_timeline(shell::Gui& gui, const Player& player, double position, const TimelineGeometry& g, bool lively) {
    ImDrawList* painter = ImGui::GetWindowDrawList();
    const float x1 = g.x0 + g.width;
    painter->AddRectFilled(ImVec2(g.x0, g.cy - 2), ImVec2(x1, g.cy + 2), kTrackColour, 2);
    if (!player.trim) {
        // At 3 of 12 seconds on a bar 400 wide the fraction is 0.25 and the knob sits 100 pixels
        // in; 15 of 12 is held at 1. A zero or NaN duration gives 0. A NaN position passes through
        // clamp unchanged, so the next line catches it before it becomes a coordinate.
        const float f = player.duration > 0 ? float(std::clamp(position / player.duration, 0.0, 1.0)) : 0.0f;
        const float x = g.x0 + g.width * (std::isnan(f) ? 0 : f);
        theme::paint_gradient_rect(gui, painter, ImVec2(g.x0, g.cy - 2), ImVec2(x, g.cy + 2), 2, kWhite);
        painter->AddCircleFilled(ImVec2(x, g.cy), lively ? 7.0f : 5.0f, kWhite, 24);
        return;
    }
    const auto [in, out] = *player.trim;
    const float in_x = timeline_x(in, g.x0, g.width, player.duration);
    const float out_x = timeline_x(out, g.x0, g.width, player.duration);
    theme::paint_gradient_rect(gui, painter, ImVec2(in_x, g.cy - 2), ImVec2(out_x, g.cy + 2), 2, kWhite);
    // The out handle comes second, so it covers the in handle where the two overlap.
    for (const auto& [x, colour] : {std::pair{in_x, kInHandleColour}, std::pair{out_x, kOutHandleColour}}) {
        painter->AddRectFilled(ImVec2(x - 3, g.cy - 11), ImVec2(x + 3, g.cy + 11), colour, 3);
        painter->AddRect(ImVec2(x - 3, g.cy - 11), ImVec2(x + 3, g.cy + 11), kWhite, 3, 0, 1.5f);
    }
    // Drawn after the handles, so the playhead stays visible when it stands on one of them.
    const float head = timeline_x(position, g.x0, g.width, player.duration);
    painter->AddLine(ImVec2(head, g.top), ImVec2(head, g.bottom), kWhite, 2);
}

// Presses and drags on the timeline: handles in trim mode, seeks otherwise.
void timeline_input(Player& player, const TimelineGeometry& g) {
    // These calls ask about the item submitted last, so this function must run right after the
    // timeline's InvisibleButton, with no other item between them.
    const bool pressed_now = ImGui::IsItemActivated();
    const bool released = ImGui::IsItemDeactivated();
    // On the frame of the release the item is no longer active, yet that frame must still get
    // through: it applies the last pointer position and clears the drag state below.
    if (!ImGui::IsItemActive() && !released) return;
    const float px = ImGui::GetIO().MousePos.x;
    if (player.trim && pressed_now) {
        // The handle is picked on the press and kept until the release, so a drag goes on with the
        // same one wherever the pointer moves. If the answer is None, the press becomes an
        // ordinary seek, even in trim mode.
        player.trim_drag = grab_handle(px, timeline_x(player.trim->first, g.x0, g.width, player.duration),
                                       timeline_x(player.trim->second, g.x0, g.width, player.duration));
    }
    const double t = timeline_time(px, g.x0, g.width, player.duration);
    if (player.trim && player.trim_drag != TrimHandle::None) {
        player.trim = move_handle(*player.trim, player.trim_drag, t, player.duration);
        // Seeks to the time move_handle gave the handle, not to the pointer's time, so the picture
        // follows the edge of the trim range itself.
        seek_to(player, player.trim_drag == TrimHandle::In ? player.trim->first : player.trim->second);
        if (released) {
            player.trim_drag = TrimHandle::None;
            player.scrub_seek.reset();
        }
        return;
    }
    seek_to(player, t);
    // Forgotten at the end of the drag, so that the next press is not compared with a position
    // from this one.
    if (released) player.scrub_seek.reset();
}

// The timeline starts at `left` on the screen and runs to the row's end.
void timeline(shell::Gui& gui, Player& player, double position, float left) {
    ImGui::SameLine();
    // Only the horizontal place is forced; the height on the screen is still that of the row
    // SameLine returned to.
    ImGui::SetCursorScreenPos(ImVec2(left, ImGui::GetCursorScreenPos().y));
    centre_next(kTimelineHeight);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    // In a narrow window the controls can use up the whole row. InvisibleButton does not accept a
    // width of zero, so at least one pixel is kept.
    const float width = std::max(right - at.x, 1.0f);
    ImGui::InvisibleButton("timeline", ImVec2(width, kTimelineHeight));
    const TimelineGeometry g{at.x, width, at.y, at.y + kTimelineHeight, at.y + kTimelineHeight / 2};
    // Input comes before painting, so a handle dragged in this frame is drawn at its new place.
    // The position was passed in by the caller, so a seek sent here does not move the playhead
    // until a later frame.
    timeline_input(player, g);
    // An active item counts as well, so the knob stays large when a drag leaves the bar.
    const bool lively = ImGui::IsItemHovered() || ImGui::IsItemActive();
    paint_timeline(gui, player, position, g, lively);
}

// The whole video, or the trim range, as a GIF of the picked quality.
void offer_gif(shell::Gui& gui, Player& player, double in, double out) {
    // controls_width gives the button no width under the same condition; the two tests must stay
    // alike or the row would be placed wrongly.
    if (opens_as_gif(player.path)) return;
    if (const auto quality = gif_menu(gui)) player.start_export(in, out, *quality);
}

void trim_mode_controls(shell::Gui& gui, Player& player) {
    // A copy, not a reference into the player: Cancel below resets the trim while these values are
    // still in use.
    const auto [in, out] = *player.trim;
    if (player.running_export) {
        export_progress_row(gui, player, "Saving\u2026");
    } else {
        // kSameFormat takes the place of the quality that offer_gif passes for a GIF. The export
        // starts at once, but this frame goes on drawing the buttons; the progress row replaces
        // them in the next.
        if (action_button(gui, kSaveGlyph, "Save trimmed copy", theme::ButtonKind::Primary))
            player.start_export(in, out, kSameFormat);
        offer_gif(gui, player, in, out);
        if (action_button(gui, "", "Cancel", theme::ButtonKind::Secondary)) player.trim.reset();
    }
    // Tested again because Cancel may have ended the trim a moment ago.
    if (player.trim) label(theme::TEXT, range_text(in, out));
}

std::optional<DesktopRequest> normal_mode_controls(shell::Gui& gui, Player& player) {
    if (player.running_export) {
        export_progress_row(gui, player, "Saving GIF\u2026");
        return std::nullopt;
    }
    std::optional<DesktopRequest> asked;
    // Without a trim the range is the whole video, from 0 to its duration.
    offer_gif(gui, player, 0.0, player.duration);
    if (icon_button(gui, kFolderGlyph, "Show in folder")) asked = DesktopRequest::ShowInFolder;
    if (icon_button(gui, kOpenGlyph, "Open in default player")) {
        player.send(PlayerCommand::pause());
        asked = DesktopRequest::OpenWithDefaultApp;
    }
    // Starts with the whole video selected. The timeline drawn later in this frame already shows
    // both handles, while the trim buttons appear from the next frame on.
    if (icon_button(gui, kTrimGlyph, "Trim   I / O")) player.trim = TrimRange{0.0, player.duration};
    return asked;
}

// Items side by side, with the row's spacing between them; an item of no width is not there.
float row_width(std::initializer_list<float> items) {
    float width = 0;
    int count = 0;
    for (const float item : items) {
        if (item <= 0) continue;
        width += item;
        ++count;
    }
    // Three items of 34 with a spacing of 8 make 102 + 16 = 118. The max keeps an empty row at 0
    // instead of one spacing below it.
    return width + float(std::max(count - 1, 0)) * ImGui::GetStyle().ItemSpacing.x;
}

// A label's width whatever its digits: each counted as the widest digit, so
// that the room kept for a changing time fits every time of its length.
float label_width(std::string_view text) {
    float digit = 0;
    // The end pointer is needed because a single character has no terminating zero after it.
    for (const char d : std::string_view("0123456789")) digit = std::max(digit, ImGui::CalcTextSize(&d, &d + 1).x);
    std::string rest;
    float digits = 0;
    for (const char c : text) {
        if (c >= '0' && c <= '9') digits += digit;
        else rest += c;
    }
    // Only ASCII digits were taken out, so characters of several bytes, such as the ellipsis, are
    // still whole here. A text like "12:05" counts as the colon plus four of the widest digit.
    return ImGui::CalcTextSize(rest.c_str()).x + digits;
}

struct ControlsWidth {
    float now = 0;   // as they show in this frame
    float most = 0;  // in the widest of the ways they can show
};

// The controls before the timeline: the export buttons, trimming, or an
// export running. The timeline keeps the room of the widest, so that it keeps
// its place and length when a trim starts or ends and a click on it lands on
// the time under the pointer.
ControlsWidth controls_width(shell::Gui& gui, const Player& player) {
    const float gif = opens_as_gif(player.path) ? 0 : theme::action_button_width(gui, "", "Save as GIF");
    const float cancel = theme::action_button_width(gui, "", "Cancel");
    const float save = theme::action_button_width(gui, kSaveGlyph, "Save trimmed copy");
    // The start of a trim can move up to the duration and may then need more digits than 0 does,
    // so the range is also measured with the duration at both ends.
    const float widest_range = std::max(label_width(range_text(0, player.duration)),
                                        label_width(range_text(player.duration, player.duration)));
    float widest_progress = 0;
    for (const char* text : {"Saving\u2026", "Saving GIF\u2026", "Cancelling\u2026"})
        widest_progress = std::max(widest_progress, label_width(text));
    ControlsWidth width;
    // One entry for each way the row can look: normal, trimming, exporting. None depends on which
    // of them is showing, so the result holds still while the user switches between them. A new
    // button belongs both here and in the matching row below.
    width.most = std::max({row_width({gif, kIconButtonSize, kIconButtonSize, kIconButtonSize}),
                           row_width({save, gif, cancel, widest_range}),
                           row_width({cancel, kSpinnerSize, widest_progress, widest_range})});
    // Measured as it will be drawn, without the widest-digit allowance, because this width decides
    // where the controls start. Without a trim it is 0, which row_width leaves out together with
    // its spacing.
    const float range = player.trim ? ImGui::CalcTextSize(range_text(player.trim->first, player.trim->second).c_str()).x
                                    : 0;
    if (player.running_export) {
        // Read once, so that the text and the room for the Cancel button agree: the button
        // disappears as soon as cancelling begins.
        const bool cancelling = *player.running_export->cancel;
        const char* progress = cancelling ? "Cancelling\u2026" : player.trim ? "Saving\u2026" : "Saving GIF\u2026";
        width.now = row_width({cancelling ? 0 : cancel, kSpinnerSize, ImGui::CalcTextSize(progress).x, range});
    } else if (player.trim) {
        width.now = row_width({save, gif, cancel, range});
    } else {
        width.now = row_width({gif, kIconButtonSize, kIconButtonSize, kIconButtonSize});
    }
    return width;
}

}  // namespace

std::optional<std::uint8_t> gif_menu(shell::Gui& gui) {
    centre_next(kButtonHeight);
    const theme::Response button = theme::action_button(gui, "", "Save as GIF", theme::ButtonKind::Secondary);
    std::optional<std::uint8_t> picked;
    theme::toggled_popup(gui, "save-as-gif", button, ImVec2(button.min.x, button.max.y + 4), [&] {
        // Takes no height, but gives the popup its minimum width.
        ImGui::Dummy(ImVec2(kGifMenuWidth, 0));
        for (std::uint8_t q = 0; q < recorder::kGifQualityRows.size(); ++q) {
            // ImGui derives a row's identity from its text, so the texts must differ. The row's
            // index is itself the quality returned.
            if (ImGui::Selectable(gif_row_text(q).c_str())) {
                picked = q;
                ImGui::CloseCurrentPopup();
            }
        }
    });
    then_right();
    return picked;
}

void export_progress_row(shell::Gui& gui, Player& player, const char* label_text) {
    if (!player.running_export) return;
    std::atomic<bool>& cancel = *player.running_export->cancel;
    // The order matters: once cancelled, the button is not even drawn, and the time is checked
    // only after a click. The button therefore shows from the start, but an early click does
    // nothing.
    if (!cancel && action_button(gui, "", "Cancel", theme::ButtonKind::Secondary) &&
        cancel_allowed(player.running_export->started, kivo::clock().now()))
        cancel = true;
    spinner(gui);
    // Reads the flag again, so the text changes in the very frame of the click. Setting it leaves
    // running_export in place, and the row stays as long as that does.
    label(theme::TEXT_MUTED, cancel ? "Cancelling\u2026" : label_text);
}

std::optional<DesktopRequest> player_controls(shell::Gui& gui, Player& player, double position) {
    // The controls end next to the timeline, wherever they start.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Measured before anything is drawn, since the starting point depends on the full width of the
    // row.
    const ControlsWidth width = controls_width(gui, player);
    // Rounded down so that the timeline starts on a whole pixel.
    const float left = std::floor(at.x + width.most + kTimelineGap);
    // With the row at 20, most = 400 and now = 150, the timeline starts at 428 and the controls at
    // 270, ending at 420, one gap before it.
    ImGui::SetCursorScreenPos(ImVec2(std::floor(left - kTimelineGap - width.now), at.y));
    std::optional<DesktopRequest> asked;
    if (player.trim) trim_mode_controls(gui, player);
    else asked = normal_mode_controls(gui, player);
    // Comes after the controls, so a trim just started or cancelled already decides how it is
    // painted. It is drawn and takes input during an export too.
    timeline(gui, player, position, left);
    return asked;
}

}  // namespace kivo::player
