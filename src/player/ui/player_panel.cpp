/*
 * Draws one frame of the player and acts on the user's input. A finished export is collected and
 * the wanted picture size sent; then a snapshot of what the playback thread published is taken
 * under the slot's lock, and the keys, the trim stop, the picture and the transport row work from
 * that snapshot. Space, the play button and the trim stop change playback by sending commands, so
 * their effect shows in a later snapshot. The texture and the trim range stay in the player
 * between frames.
 */
#include "player/ui/player_panel.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "player/ui/row_layout.hpp"
#include "shell/gui.hpp"
#include "shell/input.hpp"
#include "shell/image_blending.hpp"
#include "theme/fonts_setup.hpp"
#include "theme/palette.hpp"
#include "theme/widgets.hpp"

namespace kivo::player {

namespace {

constexpr const char* kPauseGlyph = "\xEE\x80\xB4";  // U+E034
constexpr const char* kPlayGlyph = "\xEE\x80\xB7";   // U+E037
constexpr float kPlayButtonSize = 34;
constexpr float kMessageSize = 14;
constexpr float kTimeSize = 14;
constexpr float kControlsGap = 8;

// What the playback thread published since the last frame.
struct SlotView {
    std::optional<RgbaImage> picture;
    std::optional<std::string> error;
    double position = 0;
    bool playing = false;
};

// Reads the slot in one short hold of the lock, so that the values belong together and the drawing
// runs without blocking the playback thread.
SlotView take_from_slot(Player& player) {
    std::lock_guard lock(player.slot->mutex);
    player.duration = player.slot->duration;
    SlotView view;
    // Taking the picture empties the slot, so each one is uploaded once; the error below is copied
    // and stays there for the next frames.
    view.picture = std::exchange(player.slot->picture, std::nullopt);
    view.error = player.slot->error;
    // With 3 seeks sent and 2 shown, the slot's position may still predate the last seek. The
    // sought time stands in for it, so the display does not jump back.
    const bool seek_on_its_way = player.slot->seeks_shown < player.seeks_sent;
    view.position = seek_on_its_way ? std::clamp(player.sought, 0.0, player.duration) : player.slot->position;
    view.playing = player.slot->playing;
    return view;
}

// A running export's outcome: the handle goes once it has one.
std::optional<ExportStatus> collect_export(Player& player) {
    if (!player.running_export) return std::nullopt;
    ExportStatus status = poll_export(*player.running_export);
    if (std::holds_alternative<export_status::Running>(status)) return std::nullopt;
    // Dropped whatever the outcome, so that it is reported in one frame only and the trim keys
    // work again.
    player.running_export.reset();
    // A failed or cancelled export keeps the range, ready for another attempt.
    if (std::holds_alternative<export_status::Saved>(status)) player.trim.reset();
    if (std::holds_alternative<export_status::Cancelled>(status)) return std::nullopt;
    return status;
}

// The playback thread sends pictures at the size they are shown, so they are
// read pixel for pixel: filtering would cost the software renderer work on
// every pixel of every frame for no change.
void show_picture(shell::Gui& gui, Player& player, const RgbaImage& picture) {
    const PixelView view(picture);
    if (!player.texture.valid()) {
        player.texture = gui.textures().load("video-frame", view, shell::TextureOptions{.linear = false, .mipmaps = false});
    } else {
        // In place, whatever the size: the handle and its id stay.
        player.texture.set(view);
    }
}

void send_all(Player& player, const std::vector<PlayerCommand>& commands) {
    for (const PlayerCommand& command : commands) player.send(command);
}

void player_keys(Player& player, const SlotView& slot) {
    if (ImGui::GetIO().WantTextInput) return;
    if (shell::key_pressed(shell::Key::Space, true)) send_all(player, space_commands(slot.playing, player.trim, slot.position));
    // Space still works during an export; I, O and Esc stop here, so they leave the trim range
    // alone.
    if (player.running_export) return;
    const TrimKeys keys{shell::key_pressed(shell::Key::I, true), shell::key_pressed(shell::Key::O, true),
                        shell::key_pressed(shell::Key::Escape, true)};
    player.trim = trim_after_keys(player.trim, keys, slot.position, player.duration);
}

void centred_message(shell::Gui& gui, const Box& area, theme::Rgb colour, const std::string& text) {
    ImFont* font = gui.fonts().font(theme::kMedium, kMessageSize);
    theme::text_centred(ImGui::GetWindowDrawList(), font, kMessageSize,
                        ImVec2((area.x0 + area.x1) / 2, (area.y0 + area.y1) / 2), colour.u32(), text);
}

// The 72 points at the bottom hold the transport row, which reaches 64 up, and 8 of space. An 800
// x 600 panel leaves 752 x 504 for the picture.
Box picture_area(const Box& panel) { return {panel.x0 + 24, panel.y0 + 24, panel.x1 - 24, panel.y1 - 72}; }

// The playback thread shrinks the pictures to the area's pixels, so that a
// frame goes to the screen at the size it is shown; told again when the
// area changes.
void send_fit(Player& player, const Box& panel) {
    const Box area = picture_area(panel);
    const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
    // Points times the display scale are pixels: 752 at 1.5 gives 1128. The lower limit of 1
    // covers a panel smaller than its margins, whose negative size must not be cast to unsigned.
    const auto pixels = [](float points, float s) { return std::uint32_t(std::max(1.0f, std::floor(points * s))); };
    const std::pair fit{pixels(area.width(), scale.x), pixels(area.height(), scale.y)};
    if (player.fit_sent == fit) return;
    player.fit_sent = fit;
    player.send(PlayerCommand::fit(fit.first, fit.second));
}

void paint_picture_area(shell::Gui& gui, const Player& player, const Box& panel, const SlotView& slot) {
    const Box area = picture_area(panel);
    ImDrawList* painter = ImGui::GetWindowDrawList();
    painter->PushClipRect(ImVec2(panel.x0, panel.y0), ImVec2(panel.x1, panel.y1), true);
    if (slot.error) {
        centred_message(gui, area, theme::TEXT_MUTED, "Can't play this video: " + *slot.error);
    } else if (!player.texture.valid()) {
        centred_message(gui, area, theme::TEXT_FAINT, "Loading\u2026");
    } else {
        const ImVec2 size = player.texture.size();
        // The texture's pixels are taken as points: one 1504 wide, sent for 752 points at scale 2,
        // is halved here and so meets the screen pixel for pixel.
        const Box fit = fit_picture(area, size.x, size.y);
        painter->AddRect(ImVec2(fit.x0 - 1, fit.y0 - 1), ImVec2(fit.x1 + 1, fit.y1 + 1), IM_COL32(0, 0, 0, 255), 6);
        const ImVec2 min(fit.x0, fit.y0), max(fit.x1, fit.y1);
        if (player.opaque) shell::add_opaque_image(painter, player.texture.id(), min, max);
        else painter->AddImage(player.texture.id(), min, max);
    }
    painter->PopClipRect();
}

std::optional<DesktopRequest> transport(shell::Gui& gui, Player& player, const SlotView& slot) {
    centre_next(kPlayButtonSize);
    const char* glyph = slot.playing ? kPauseGlyph : kPlayGlyph;
    const char* hint = slot.playing ? "Pause   Space" : "Play   Space";
    if (theme::icon_button(gui, glyph, hint, kPlayButtonSize, true).clicked)
        send_all(player, space_commands(slot.playing, player.trim, slot.position));
    then_right();

    const double shown = player.scrub_seek.value_or(slot.position);
    ImFont* mono = gui.fonts().font(shell::Fonts::kMonospace, kTimeSize);
    ImGui::PushFont(mono);
    // Measured after the font is pushed, since the line height is that of the current font.
    centre_next(ImGui::GetTextLineHeight());
    ImGui::TextColored(theme::TEXT_MUTED.vec4(), "%s", time_text(shown, player.duration).c_str());
    ImGui::PopFont();
    // An explicit gap replaces the style's spacing, so the spacing is added back to it.
    then_right(kControlsGap + ImGui::GetStyle().ItemSpacing.x);

    ImGui::PushID("player-controls");
    std::optional<DesktopRequest> asked = player_controls(gui, player, shown);
    ImGui::PopID();
    return asked;
}

}  // namespace

PanelOutcome player_panel(shell::Gui& gui, Player& player, const Box& area) {
    PanelOutcome outcome;
    outcome.finished = collect_export(player);
    send_fit(player, area);
    SlotView slot = take_from_slot(player);
    if (slot.picture) {
        show_picture(gui, player, *slot.picture);
        // On the screen now: the playback thread writes a later picture into its memory.
        player.slot->kept_pictures->give_back(std::move(*slot.picture));
        slot.picture.reset();
    }
    // Before the stop test, so that a range changed or dropped by a key counts in this same frame.
    player_keys(player, slot);
    if (trim_stop_due(slot.playing, player.scrub_seek.has_value(), player.trim, slot.position)) {
        // Pausing first leaves playback at rest on in. The range read below exists, as the test is
        // true only with one.
        player.send(PlayerCommand::pause());
        player.send(PlayerCommand::seek(player.trim->first));
    }
    paint_picture_area(gui, player, area, slot);

    const ImVec2 row_min(area.x0 + 24, area.y1 - kTransportReach);
    const ImVec2 row_size(area.width() - 48, 56);
    ImGui::SetCursorScreenPos(row_min);
    if (ImGui::BeginChild("player-transport", row_size, false,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground))
        outcome.desktop = transport(gui, player, slot);
    // ImGui wants this call whatever BeginChild returned.
    ImGui::EndChild();
    return outcome;
}

}  // namespace kivo::player
