#pragma once
// The playback thread of a video open in the player: it owns the source and
// its decoder, keeps the video's timeline against a monotonic clock, obeys
// Play, Pause and Seek, and publishes what should be on screen in the frame
// slot, waking the UI after each publication. The UI never decodes.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/channel.hpp"
#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/image.hpp"
#include "core/kept_buffers.hpp"
#include "core/waker.hpp"
#include "player/video_source.hpp"

namespace kivo::player {

struct PlayerCommand {
    // Fit: the pictures are shown at most `width` x `height` pixels from now
    // on (0 x 0: at their own size); the frame on screen is published again
    // at that size.
    enum class Kind : std::uint8_t { Play, Pause, Seek, Fit };
    Kind kind = Kind::Play;
    double seconds = 0;  // Seek's target
    std::uint32_t width = 0, height = 0;  // Fit's box

    static PlayerCommand play() { return {Kind::Play, 0}; }
    static PlayerCommand pause() { return {Kind::Pause, 0}; }
    static PlayerCommand seek(double seconds) { return {Kind::Seek, seconds}; }
    static PlayerCommand fit(std::uint32_t width, std::uint32_t height) { return {Kind::Fit, 0, width, height}; }
};

// Shared by the player and its thread; touch only under `mutex`.
struct FrameSlot {
    std::mutex mutex;
    // The newest picture the UI has not taken yet, already at the size it is
    // shown (see PlayerCommand::fit), so that it goes to the screen as it is.
    std::optional<RgbaImage> picture;
    std::optional<std::string> error;  // the last decode error, with its causes
    double position = 0;               // seconds
    double duration = 0;               // as far as known (a loading GIF's grows)
    bool playing = false;
    // How many seeks the thread has shown: `position` is a seek's only from
    // the one the player sent last on.
    std::uint64_t seeks_shown = 0;
    // The storage of pictures the UI has shown, given back for later
    // pictures to be written into (the thread's, the slot's and the one on
    // its way to the screen). Guarded by its own lock, not by `mutex`.
    std::shared_ptr<KeptPictures> kept_pictures = std::make_shared<KeptPictures>(3);
};

// What the playback thread plays: the frames' times, decoded on demand.
// The video's own (`video_frames`), or a test's.
class PlaybackFrames {
public:
    virtual ~PlaybackFrames() = default;
    virtual std::size_t count() = 0;   // frames known so far
    virtual bool complete() = 0;       // no frame will be added
    virtual double length() = 0;       // seconds, as far as known
    virtual double time(std::size_t j) = 0;  // start of frame j; 0.0 outside
    virtual Result<std::optional<RgbaImage>> decode(std::size_t i) = 0;
    virtual void reset_decoder() = 0;  // after a decode crashed
    // Pictures may come out shrunk to fit inside a `width` x `height` box
    // from now on (0 x 0: their own size); frames that cannot shrink as they
    // decode stay whole.
    virtual void fit_pictures(std::uint32_t width, std::uint32_t height) { (void)width, (void)height; }
    // The last decoded picture again at the current fit, without decoding;
    // none when it is not kept.
    virtual Result<std::optional<RgbaImage>> picture_again() { return std::optional<RgbaImage>(); }
    // Pictures may be written into storage taken from `pictures` from now on.
    virtual void use_kept_pictures(std::shared_ptr<KeptPictures> pictures) { (void)pictures; }
};

std::unique_ptr<PlaybackFrames> video_frames(VideoSource source);

// The thread's body: runs until every sender of `commands` is gone.
void playback_thread(Receiver<PlayerCommand> commands, std::unique_ptr<PlaybackFrames> frames,
                     std::shared_ptr<FrameSlot> slot, Waker waker, const Clock& clock = kivo::clock());

}  // namespace kivo::player
