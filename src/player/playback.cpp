#include "player/playback.hpp"

#include <algorithm>
#include <vector>

#include "player/playback_loop.hpp"

namespace kivo::player {

namespace {

// A wait far in the future is taken in steps of this, so that the
// condition variable's deadline never leaves the clock's range.
constexpr std::chrono::nanoseconds kLongestWait = std::chrono::hours(1);

}  // namespace

void playback_thread(Receiver<PlayerCommand> commands, std::unique_ptr<PlaybackFrames> frames,
                     std::shared_ptr<FrameSlot> slot, Waker waker, const Clock& clock) {
    PlaybackLoop loop(std::move(frames), std::move(slot), std::move(waker), clock.now());
    std::vector<PlayerCommand> batch;
    for (;;) {
        const PlaybackWait wait = loop.next_wait(clock.now());
        std::expected<PlayerCommand, RecvTimeoutError> first = std::unexpected(RecvTimeoutError::Disconnected);
        if (wait) {
            first = commands.recv_timeout(std::min(*wait, kLongestWait));
        } else if (auto command = commands.recv()) {
            first = *command;
        }
        if (!first) {
            if (first.error() == RecvTimeoutError::Disconnected) return;
            loop.on_timeout(clock.now());
            continue;
        }
        batch.assign(1, *first);
        while (auto more = commands.try_recv()) batch.push_back(*more);
        loop.on_commands(batch, clock.now());
    }
}

}  // namespace kivo::player
