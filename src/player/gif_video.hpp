#pragma once
// An animated GIF opened for playing: its frames kept compressed in a list
// that a reader thread may still be filling, with copies of the canvas at
// intervals so that a seek need not composite from the first frame.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/gif_frames.hpp"
#include "player/gif_canvas.hpp"
#include "player/gif_load.hpp"

namespace kivo::player {

inline constexpr std::size_t kMaxGifFrames = 1'048'576;

// The canvas after frame `frame` was drawn and disposed of: what frame + 1 is drawn on.
struct GifCheckpoint {
    std::size_t frame = 0;
    std::shared_ptr<const GifCanvas> canvas;
};

// Shared between the source's owner and the reader thread; touch only under `mutex`.
struct GifFrameList {
    std::mutex mutex;
    std::vector<std::pair<std::shared_ptr<const GifFrame>, double>> frames;  // with each start in seconds
    std::vector<GifCheckpoint> checkpoints;                                 // in frame order
    double duration = 0;
    bool done = false;  // no frame will be appended any more
};

// The decoder after the last frame it handed out, and where the next frame starts.
struct GifReader {
    GifFrameReader decoder;
    double next_start = 0;
};

struct GifVideo {
    GifHeader header;
    std::shared_ptr<GifFrameList> list;
};

// How many canvases a GIF's reader keeps and how much drawing lies between two.
struct GifCheckpointPlan {
    std::size_t max_checkpoints = 2;
    std::uint64_t budget = 0;  // doubled each time the list is thinned
};
GifCheckpointPlan checkpoint_plan(std::uint16_t width, std::uint16_t height);

// Appends a checkpoint (the caller holds the list's lock); past the plan's
// maximum keeps every second one, the newest included, and doubles the budget.
void add_checkpoint(std::vector<GifCheckpoint>& checkpoints, GifCheckpoint checkpoint, GifCheckpointPlan& plan);

// Reads the next frame and appends it; nothing at the end of the stream.
Result<std::optional<std::pair<std::size_t, std::shared_ptr<const GifFrame>>>> read_next_frame(GifReader& reader,
                                                                                                 GifFrameList& list);

// The GIF branch of opening a video. `name` names the stream in the log.
Result<std::shared_ptr<GifVideo>> open_gif_stream(GifInput input, const std::string& name, GifLoad load);
Result<std::shared_ptr<GifVideo>> open_gif_video(const std::filesystem::path& path, GifLoad load);

// Start of frame i in seconds; 0.0 when there is no such frame.
double gif_time_at(const GifVideo& gif, std::size_t i);

}  // namespace kivo::player
