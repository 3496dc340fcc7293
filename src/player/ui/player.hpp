#pragma once
// A video open in the main window: the handle of its playback thread (the
// command sender and the frame slot), its texture, the trim range, and a
// running export. Dropping it ends the playback thread; a running export is
// handed to the application's list of running exports and finishes on its own.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "core/channel.hpp"
#include "core/waker.hpp"
#include "player/export.hpp"
#include "player/playback.hpp"
#include "shell/textures.hpp"

namespace kivo::player {

enum class TrimHandle : std::uint8_t { In, Out, None };

struct Player {
    std::optional<double> scrub_seek;                // the last seek sent while the timeline is dragged
    std::optional<std::pair<double, double>> trim;   // (in, out) seconds: trim mode
    Sender<PlayerCommand> commands;
    shell::TextureHandle texture;                    // "video-frame", made with the first picture
    std::optional<ExportHandle> running_export;
    std::filesystem::path path;
    Waker waker;
    std::shared_ptr<FrameSlot> slot;
    double duration = 0;
    // Every picture covers its whole area (an MP4's): drawn without blending,
    // which the software renderer would otherwise do for each pixel.
    bool opaque = false;
    std::shared_ptr<RunningExports> running_exports;
    TrimHandle trim_drag = TrimHandle::None;
    // The picture area in pixels last sent to the playback thread (PlayerCommand::fit).
    std::optional<std::pair<std::uint32_t, std::uint32_t>> fit_sent;
    // Seeks sent and the last one's target: until the thread shows it, the
    // position is the target, so that a key pressed right after a click on
    // the timeline takes the time clicked, not the frame still on screen.
    std::uint64_t seeks_sent = 0;
    double sought = 0;

    Player() = default;
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;
    ~Player();

    // Pauses playback and starts saving (in, out) as a new file.
    void start_export(double trim_in, double trim_out, std::uint8_t gif_quality);
    // Sends a command; a thread already gone is ignored.
    void send(PlayerCommand command);
};

}  // namespace kivo::player
