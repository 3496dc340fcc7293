/*
 * Passes a player's commands on to its playback thread and starts exports that can outlive it.
 */
#include "player/ui/player.hpp"

namespace kivo::player {

Player::~Player() {
    // The export outlives the player: the application keeps polling it.
    if (running_export && running_exports) running_exports->add(std::move(*running_export));
}

void Player::start_export(double trim_in, double trim_out, std::uint8_t gif_quality) {
    send(PlayerCommand::pause());
    running_export = player::start_export(ExportRequest{path, trim_in, trim_out, gif_quality}, waker);
}

void Player::send(PlayerCommand command) {
    // The playback loop counts the seeks it receives in the same way, so no other kind may raise
    // this count.
    if (command.kind == PlayerCommand::Kind::Seek) {
        ++seeks_sent;
        sought = command.seconds;
    }
    (void)commands.send(command);
}

}  // namespace kivo::player
