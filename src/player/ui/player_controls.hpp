#pragma once
// The row under the video after the time: the export buttons (or the
// progress of a running export), the trim buttons and range, and the
// timeline that seeks and carries the trim handles.

#include <cstdint>
#include <optional>

#include "player/ui/player.hpp"

namespace kivo::shell {
class Gui;
}

namespace kivo::player {

// What the player asks of the desktop: the application does it.
enum class DesktopRequest : std::uint8_t { ShowInFolder, OpenWithDefaultApp };

// Draws the controls at the cursor, in a row, and acts on them. `position`
// is the time the panel shows.
std::optional<DesktopRequest> player_controls(shell::Gui& gui, Player& player, double position);

// The "Save as GIF" button with its menu: the quality picked this frame, if any.
std::optional<std::uint8_t> gif_menu(shell::Gui& gui);

// Instead of the export buttons while an export runs: Cancel (ignored in its
// first half second), a spinner and `label`. Draws nothing without an export.
void export_progress_row(shell::Gui& gui, Player& player, const char* label);

}  // namespace kivo::player
