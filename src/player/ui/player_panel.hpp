#pragma once
// The main window's view of an open video: the picture, the player's keys,
// the stop at the end of a trim range and the transport row with the
// controls. Drawn once a frame; it keeps nothing between frames beyond the
// Player.

#include <optional>

#include "player/export.hpp"
#include "player/ui/player.hpp"
#include "player/ui/player_controls.hpp"
#include "player/ui/player_logic.hpp"

namespace kivo::shell {
class Gui;
}

namespace kivo::player {

struct PanelOutcome {
    // An export that finished this frame: Saved or Failed (a cancelled one
    // reports nothing).
    std::optional<ExportStatus> finished;
    // What the desktop is asked to do with the video.
    std::optional<DesktopRequest> desktop;
};

// How far the transport row reaches above the bottom edge of the player's
// area: what floats over the window keeps above it.
inline constexpr float kTransportReach = 64;

// Draws the player into `area` (screen coordinates) of the current window.
PanelOutcome player_panel(shell::Gui& gui, Player& player, const Box& area);

}  // namespace kivo::player
